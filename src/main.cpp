// Kemb: an interactive modeller for shapes built from chains of spheres.
#include "frame/frame.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return runKemb(arguments);
}
