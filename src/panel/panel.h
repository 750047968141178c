// The side panel: columns 62-80 with the title rows, the coordinate block
// (rows 5-11) and the menu area (rows 12-28), and the prompt idioms every
// command shares.
#pragma once

#include "views/views.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr int panelColumn = 62;
constexpr int menuFirstRow = 12;
constexpr int menuLastRow = 28;

// Rows 5-11 from the view title, the cursor, the radius and the counters.
// Leaves the text colour at 5.
void showCoordinates();
// The same while a point is marked: the X and Y rows show the marked
// point's h and v, whatever the view, and the Z row the cursor's Z.
void showMarkedPoint(ViewPoint marked);
// 19 blanks from column 62 on each of rows 12-28.
void clearMenuArea();
// clearMenuArea, then the main menu. Leaves the text colour at 5.
void showMainMenu();

// Where a menu entry is drawn: the hot-key part in colour 15, then the
// label part in 5, from `column` of `row`; row 0 is not drawn.
struct MenuRow {
    int row = 0;
    std::string_view keyText;
    std::string_view label;
    int column = panelColumn;
};
void writeMenuRow(const MenuRow& entry);

// Whether the menu takes the undo copy before it runs the command, or the
// command takes its own (or changes no sphere).
enum class MenuUndo : std::uint8_t { ByCommand, SnapshotFirst };

// What the menu's loop does around the command; each menu's loop names the
// steps it knows, and the others run the command as `Run` does.
enum class MenuStep : std::uint8_t {
    Run,
    ThenMainMenu,   // main loop: the main menu is shown again afterwards
    SkipLoopTail,   // main loop: back to the loop head (a declined quit)
    OnPickedSphere, // Edit menu: after the pick, only over a sphere
};

// One entry of a menu: the key that chooses it, where it is drawn, what it
// runs. The menu's drawing and its key dispatch both read the same table.
struct MenuEntry {
    std::string_view key; // as the menu reads it, letters upper-cased
    MenuRow shown;        // row 0: chosen by its key but not listed
    void (*run)();        // null: no command (the menu is left)
    MenuUndo undo = MenuUndo::ByCommand;
    MenuStep step = MenuStep::Run;
};
using MenuTable = std::span<const MenuEntry>;

// Every listed entry in table order; leaves the text colour at 5.
void drawMenu(MenuTable menu);
// The first entry chosen by `key`, or null; an empty key chooses none.
const MenuEntry* findMenuEntry(MenuTable menu, std::string_view key);
// The key of a menu answered with a typed line: its first character,
// upper-cased; empty for an empty answer.
std::string menuChoice(std::string_view answer);
// The undo copy when the entry asks for one, then its command.
void runMenuEntry(const MenuEntry& entry);

// The main menu the panel shows: its table belongs to the frame, which
// dispatches the main loop's keys from it, and hands it over at the start.
struct PanelState {
    MenuTable mainMenu;
};
extern PanelState panel;
void resetPanel(MenuTable mainMenu);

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
