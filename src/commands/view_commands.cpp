// The view commands of the main loop: the View Size menu, the pan prompts
// and the perspective preview.
#include "commands/commands.h"

#include "panel/panel.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "views/views.h"

#include <array>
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
