// The side panel: the coordinate block, the menu area with the main menu,
// and the small prompt idioms that every command writes into it.
#include "panel/panel.h"

#include "model/model.h"
#include "numbers/number_text.h"
#include "platform/input.h"
#include "platform/text.h"
#include "views/views.h"

#include <array>

namespace {

constexpr std::string_view blankRow = "                   "; // 19 columns

const std::array<MenuRow, 14> mainMenuRows = {{
    {13, "sp/cr ", "Sphere"},
    {16, "    A", "rc  "},
    {17, "    D", "efaults"},
    {18, "    E", "dit"},
    {19, "    F", "ile"},
    {20, "    L", "ine"},
    {21, "    M", "ove all"},
    {22, "    N", "ew Kemb"},
    {23, "    P", "an"},
    {24, "    Q", "uit"},
    {25, "    R", "adius"},
    {26, "    S", "piral"},
    {27, "    U", "ndo last edit"},
    {28, "    V", "iew Size"},
}};

void writeCoordinate(int row, std::string_view label, float value, std::string_view pattern) {
    locate(row, panelColumn);
    setTextColour(15);
    writeText(label);
    setTextColour(5);
    writeLine(formatField(value, pattern));
}

// The label part of a row that carries a second hot key behind it.
void writePair(int row, std::string_view key1, std::string_view label1, std::string_view key2,
               std::string_view label2) {
    locate(row, panelColumn);
    setTextColour(15);
    writeText(key1);
    setTextColour(5);
    writeText(label1);
    setTextColour(15);
    writeText(key2);
    setTextColour(5);
    writeText(label2);
}

} // namespace

// Reads viewTitle, the cursor, currentRadius, nextSlot and currentKemb.
void showCoordinates() {
    locate(5, panelColumn);
    setTextColour(15);
    writeText(view.viewTitle);
    writeCoordinate(6, "X-coord:", view.cursorX, "#####.###");
    writeCoordinate(7, "Y-coord:", view.cursorY, "#####.###");
    writeCoordinate(8, "Z-coord:", view.cursorZ, "#####.###");
    writeCoordinate(9, "Radius: ", model.currentRadius, "#####.###");
    writeCoordinate(10, "Sphere:  ", model.nextSlot, "####");
    writeCoordinate(11, "Kemb:    ", model.currentKemb, "####");
}

void clearMenuArea() {
    for (int row = menuFirstRow; row <= menuLastRow; ++row) {
        locate(row, panelColumn);
        writeLine(blankRow);
    }
}

void showMainMenu() {
    clearMenuArea();
    writeAt(12, "Main Menu:", 15);
    writePair(14, "1", " Front ", "3", " Top");
    writePair(15, "2", " Side  ", "4", " Preview");
    for (const MenuRow& entry : mainMenuRows) {
        if (entry.row == 16) {
            writePair(16, entry.keyText, entry.label, "^A", "rc2");
            continue;
        }
        writeMenuRow(entry);
    }
    setTextColour(5);
}

void writeMenuRow(const MenuRow& entry) {
    locate(entry.row, panelColumn);
    setTextColour(15);
    writeText(entry.keyText);
    setTextColour(5);
    writeText(entry.label);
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
    if (answer.empty()) return old;
    return numericValueOfText(answer);
}
