// The view commands of the main loop: the View Size menu, the pan prompts
// and the perspective preview.
#include "commands/commands.h"

#include "panel/panel.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "views/views.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace {

struct ViewSizeChoice {
    int row;
    std::string_view key;
    std::string_view label;
    float halfSize;
    float step;
};

constexpr std::array<ViewSizeChoice, 8> viewSizeChoices = {{
    {17, "1", "  -25 to 25", 25.0f, 1.0f},
    {18, "2", "  -15 to 15", 15.0f, 1.0f},
    {19, "3", "  -10 to 10", 10.0f, 1.0f},
    {20, "4", "  -50 to 50", 50.0f, 1.0f},
    {21, "5", "  -75 to 75", 75.0f, 5.0f},
    {22, "6", " -100 to 100", 100.0f, 5.0f},
    {23, "7", " -150 to 150", 150.0f, 5.0f},
    {24, "8", " -200 to 200", 200.0f, 5.0f},
}};

bool isChoice(float answer, int number) {
    return answer == float(number);
}

// World units per viewport pixel step at the current size.
float unitsPerPixel() {
    return 2.0f * view.viewHalfSize / 479.0f;
}

} // namespace

// Key V: writes viewHalfSize and gridStep from the choice, then redraws.
void setViewSize() {
    clearMenuArea();
    writeMenuRow({15, "V", "iew Size:"});
    for (const ViewSizeChoice& choice : viewSizeChoices)
        writeMenuRow({choice.row, choice.key, choice.label});
    setTextColour(5);
    float answer = askNumber(25, "Choice:");
    for (std::size_t i = 0; i < viewSizeChoices.size(); ++i) {
        if (isChoice(answer, int(i) + 1)) {
            view.viewHalfSize = viewSizeChoices[i].halfSize;
            view.gridStep = viewSizeChoices[i].step;
        }
    }
    showMainMenu();
    redrawView();
}

void zoomViewAbout(int steps, int pixelX, int pixelY) {
    // The View Size choices from the smallest half-size to the largest; the
    // current size counts as the choice nearest to it.
    std::array<const ViewSizeChoice*, viewSizeChoices.size()> sizes{};
    for (std::size_t i = 0; i < sizes.size(); ++i) sizes[i] = &viewSizeChoices[i];
    std::sort(sizes.begin(), sizes.end(), [](const ViewSizeChoice* a, const ViewSizeChoice* b) {
        return a->halfSize < b->halfSize;
    });
    int nearest = 0;
    for (int i = 1; i < int(sizes.size()); ++i)
        if (std::fabs(sizes[i]->halfSize - view.viewHalfSize) <
            std::fabs(sizes[nearest]->halfSize - view.viewHalfSize))
            nearest = i;
    const int wanted = std::clamp(nearest - steps, 0, int(sizes.size()) - 1);
    const ViewSizeChoice& size = *sizes[std::size_t(wanted)];
    if (size.halfSize == view.viewHalfSize && size.step == view.gridStep) return;
    const float h = windowH(pixelX), v = windowV(pixelY);
    view.viewHalfSize = size.halfSize;
    view.gridStep = size.step;
    setWindowCentre({h + view.viewHalfSize - float(pixelX) * unitsPerPixel(),
                     v - view.viewHalfSize + float(pixelY) * unitsPerPixel()});
    redrawView();
}

void dragView(int fromX, int fromY, int toX, int toY) {
    if (fromX == toX && fromY == toY) return;
    ViewPoint centre = windowCentre();
    centre.h -= float(toX - fromX) * unitsPerPixel();
    centre.v += float(toY - fromY) * unitsPerPixel();
    setWindowCentre(centre);
    redrawView();
}

// Keys P and C: writes viewCentreX, viewCentreY and viewCentreZ, then
// redraws.
void panView() {
    clearMenuArea();
    writeAt(20, "New X center:", 15);
    setTextColour(5);
    view.viewCentreX = askKeepValue(21, view.viewCentreX);
    writeAt(22, "New Y center:", 15);
    setTextColour(5);
    view.viewCentreY = askKeepValue(23, view.viewCentreY);
    writeAt(24, "New Z center:", 15);
    setTextColour(5);
    view.viewCentreZ = askKeepValue(25, view.viewCentreZ);
    redrawView();
}

// The preview's screen: the cleared viewport with its border, "Preview:"
// and the model. Reads the sphere store and the view centre and size;
// writes previewEyeZ; leaves the pointer hidden.
void drawPreviewScreen() {
    clearMenuArea();
    hidePointer();
    setViewport(0, 0, 479, 479);
    clearViewport();
    setViewport(0, 0, 479, 479, 15);
    writeAt(16, "Preview:", 15);
    drawPreviewModel();
}

// Key 4: the preview's screen; redraws the view when the user presses
// Enter.
void showPreview() {
    drawPreviewScreen();
    setTextColour(5);
    writeAt(18, "Press ENTER");
    askText(19, "  to continue.");
    redrawView();
    showMainMenu();
    showPointer();
}
