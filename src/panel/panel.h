// The side panel: columns 62-80 with the title rows, the coordinate block
// (rows 5-11) and the menu area (rows 12-28), and the prompt idioms every
// command shares.
#pragma once

#include <string_view>

constexpr int panelColumn = 62;
constexpr int menuFirstRow = 12;
constexpr int menuLastRow = 28;

// Rows 5-11 from the view title, the cursor, the radius and the counters.
// Leaves the text colour at 5.
void showCoordinates();
// 19 blanks from column 62 on each of rows 12-28.
void clearMenuArea();
// clearMenuArea, then the main menu. Leaves the text colour at 5.
void showMainMenu();

// One row of a menu: the hot-key part in colour 15, the label part in 5.
struct MenuRow {
    int row;
    std::string_view keyText;
    std::string_view label;
};
void writeMenuRow(const MenuRow& entry);

// Text at (row, column 62) in the given colour; -1 keeps the colour in use.
void writeAt(int row, std::string_view text, int colour = -1);
// A yes/no answer: yes only when the first character is y or Y.
bool answerIsYes(std::string_view answer);
// Line input at (row, 62) with the prompt, read as text / as a number.
std::string askText(int row, std::string_view prompt);
float askNumber(int row, std::string_view prompt);
// A value that keeps its old setting: empty text keeps `old`, other text
// gives its numeric value.
float askKeepValue(int row, float old);
