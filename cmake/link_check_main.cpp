// The program of a layer's link check: it does nothing; linking it with
// every object of one layer and only the layers below proves that the
// layer calls nothing above it.
int main() {
    return 0;
}
