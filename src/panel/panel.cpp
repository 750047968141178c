// The side panel: the coordinate block, the menu area with the main menu,
// and the small prompt idioms that every command writes into it.
#include "panel/panel.h"

#include "model/model.h"
#include "numbers/number_text.h"
#include "platform/input.h"
#include "platform/text.h"
#include "views/views.h"

#include <cctype>

namespace {

// Columns 62 to 80 are exactly 19 wide; a shorter literal would leave the ends of old text
// standing, a longer one would run past the panel.
constexpr std::string_view blankRow = "                   "; // 19 columns

// The value goes out last, in colour 5, and this is how the whole block comes to leave that colour
// set.
void writeCoordinate(int row, std::string_view label, float value, std::string_view pattern) {
    locate(row, panelColumn);
    setTextColour(15);
    writeText(label);
    setTextColour(5);
    writeLine(formatField(value, pattern));
}

// Reads viewTitle, currentRadius, nextSlot and currentKemb.
void showCoordinateBlock(float x, float y, float z) {
    locate(5, panelColumn);
    setTextColour(15);
    writeText(view.viewTitle);
    // The 8-character label and the 9-character pattern take 17 of the panel's 19 columns.
    writeCoordinate(6, "X-coord:", x, "#####.###");
    writeCoordinate(7, "Y-coord:", y, "#####.###");
    writeCoordinate(8, "Z-coord:", z, "#####.###");
    writeCoordinate(9, "Radius: ", model.currentRadius, "#####.###");
    // The counters pass through the same float parameter as the coordinates, which holds whole
    // numbers exactly up to 16,777,216.
    writeCoordinate(10, "Sphere:  ", model.nextSlot, "####");
    writeCoordinate(11, "Kemb:    ", model.currentKemb, "####");
}

} // namespace

PanelState panel;

void resetPanel(MenuTable mainMenu) {
    // The table is a span, so its entries must outlive the panel's use of them.
    panel = PanelState{mainMenu};
}

// Reads the cursor.
void showCoordinates() {
    showCoordinateBlock(view.cursorX, view.cursorY, view.cursorZ);
}

// Reads the cursor's Z.
void showMarkedPoint(ViewPoint marked) {
    showCoordinateBlock(marked.h, marked.v, view.cursorZ);
}

void clearMenuArea() {
    for (int row = menuFirstRow; row <= menuLastRow; ++row) {
        locate(row, panelColumn);
        writeLine(blankRow);
    }
}

// Reads panel.mainMenu.
void showMainMenu() {
    clearMenuArea();
    // The heading stands in row 12, the first row that clearing blanks, so it has to be written
    // after the clearing.
    writeAt(12, "Main Menu:", 15);
    drawMenu(panel.mainMenu);
}

void writeMenuRow(const MenuRow& entry) {
    locate(entry.row, entry.column);
    setTextColour(15);
    writeText(entry.keyText);
    setTextColour(5);
    writeText(entry.label);
}

void drawMenu(MenuTable menu) {
    for (const MenuEntry& entry : menu)
        if (entry.shown.row != 0) writeMenuRow(entry.shown);
    // Needed when the table lists nothing: with no row drawn, the caller's colour would otherwise
    // stay in use.
    setTextColour(5);
}

const MenuEntry* findMenuEntry(MenuTable menu, std::string_view key) {
    // Without this test an entry whose own key is empty would match an empty answer.
    if (key.empty()) return nullptr;
    for (const MenuEntry& entry : menu)
        if (entry.key == key) return &entry;
    return nullptr;
}

std::string menuChoice(std::string_view answer) {
    if (answer.empty()) return {};
    // The cast to unsigned char is required because toupper is undefined for negative values other
    // than EOF. The answer "quit" gives "Q".
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0]))));
}

void runMenuEntry(const MenuEntry& entry) {
    // The copy must come before the command, while the model is still unchanged.
    if (entry.undo == MenuUndo::SnapshotFirst) takeUndoSnapshot();
    if (entry.run) entry.run();
}

void writeAt(int row, std::string_view text, int colour) {
    locate(row, panelColumn);
    if (colour >= 0) setTextColour(colour);
    writeText(text);
}

bool answerIsYes(std::string_view answer) {
    return !answer.empty() && (answer.front() == 'y' || answer.front() == 'Y');
}

std::string askText(int row, std::string_view prompt) {
    locate(row, panelColumn);
    return inputText(prompt);
}

float askNumber(int row, std::string_view prompt) {
    locate(row, panelColumn);
    return inputNumber(prompt);
}

float askKeepValue(int row, float old) {
    std::string answer = askText(row, "");
    // Only empty text keeps the old value, so a typed 0 can still replace it.
    if (answer.empty()) return old;
    return numericValueOfText(answer);
}
