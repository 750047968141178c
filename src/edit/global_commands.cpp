// The main-loop commands that act on the whole model or on the settings:
// Radius (the radius of newly placed spheres), the Defaults menu (decimals,
// edit snap and mouse snap) and Move all.
#include "edit/edit.h"
#include "edit/edit_internal.h"

#include "model/model.h"
#include "numbers/number_text.h"
#include "panel/panel.h"
#include "platform/input.h"
#include "platform/text.h"
#include "views/views.h"

#include <array>
#include <string>

namespace {

constexpr std::string_view sixteenBlanks = "                ";

// D of the Defaults menu: 0 or 1 gives one decimal, 2 two, 3 three; any
// other answer, and an empty one, changes nothing.
void askDecimals() {
    std::string answer = inputText("# Decimals:");
    if (answer.empty()) return;
    float decimals = numericValueOfText(answer);
    if (decimals == 0.0f || decimals == 1.0f)
        view.decimalsFactor = 10.0f;
    else if (decimals == 2.0f)
        view.decimalsFactor = 100.0f;
    else if (decimals == 3.0f)
        view.decimalsFactor = 1000.0f;
}

// A snap distance; a negative one is 0.
float askSnapDistance() {
    float distance = inputNumber("Snap Dist:");
    return distance < 0.0f ? 0.0f : distance;
}

void askEditSnap() {
    edit.editSnap = askSnapDistance();
}
void askMouseSnap() {
    view.mouseSnap = askSnapDistance();
}

// The Defaults menu, one key at a time; Esc and Q leave it.
const std::array<MenuEntry, 5> defaultsMenuTable = {{
    {"D", {17, "  D", "ecimals"}, askDecimals},
    {"E", {18, "  E", "dit Snap"}, askEditSnap},
    {"M", {19, "  M", "ouse Snap"}, askMouseSnap},
    {"\x1b", {20, "esc", " exit"}, nullptr}, // Esc
    {"Q", {}, nullptr},
}};

} // namespace

// Key R. Reads and writes currentRadius, rounded to the decimals; an answer
// of 0 or less keeps the old radius.
void radiusCommand() {
    clearMenuArea();
    setCurrentRadius(roundToDecimals(model.currentRadius));
    writeAt(20, "Radius :" + formatFree(model.currentRadius), 5);
    endLine();
    float oldRadius = model.currentRadius;
    setTextColour(15);
    float radius = askNumber(21, "New rad:");
    if (radius <= 0.0f) radius = oldRadius;
    setCurrentRadius(roundToDecimals(radius));
    showMainMenu();
}

// Key D. Polls single keys until Esc or Q; writes decimalsFactor, editSnap
// and mouseSnap.
void defaultsMenu() {
    clearMenuArea();
    writeAt(15, "Defaults:", 15);
    drawMenu(defaultsMenuTable);
    bool done = false;
    while (!done) {
        writeAt(22, sixteenBlanks);
        writeAt(23, sixteenBlanks);
        locate(22, panelColumn);
        const MenuEntry* entry = findMenuEntry(defaultsMenuTable, upperCased(pollKey()));
        if (!entry) continue;
        runMenuEntry(*entry);
        done = entry->run == nullptr;
    }
    showMainMenu();
}

MenuTable defaultsMenuEntries() {
    return defaultsMenuTable;
}

// Keys M and Ctrl-S. Shifts every stored sphere by the typed amounts
// (the main menu takes the undo copy first); nothing is redrawn.
void moveAll() {
    clearMenuArea();
    writeAt(15, "Shift all:");
    float shiftX = askNumber(17, "X shift(0):");
    float shiftY = askNumber(18, "Y shift(0):");
    float shiftZ = askNumber(19, "Z shift(0):");
    changeSpheres(1, freeSlot() - 1, [=](Sphere& sphere) {
        sphere.x = nearestFinite(sphere.x + shiftX);
        sphere.y = nearestFinite(sphere.y + shiftY);
        sphere.z = nearestFinite(sphere.z + shiftZ);
    });
    showMainMenu();
}
