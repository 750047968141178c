// The File menu and Clear: the menu of the model-file commands and exports,
// and emptying the store back to its start-up state.
#include "files/files.h"

#include "model/model.h"
#include "panel/panel.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "views/views.h"

#include <array>

FilesState files;

void resetFiles() {
    files = FilesState{};
}

namespace {

// The File menu, chosen by the first character of the answer; Q, like any
// other answer, runs nothing.
constexpr std::array<MenuEntry, 6> filesMenuTable{{
    {"A", {15, "A", "ppend file in"}, appendModel},
    {"C", {16, "C", "lear"}, clearModel, MenuUndo::SnapshotFirst},
    {"L", {17, "L", "oad"}, loadModel},
    {"Q", {18, "Q", "uit"}, nullptr},
    {"S", {19, "S", "ave"}, saveModel},
    {"V", {20, "V", "ivid Formatter"}, exportVivid},
}};

} // namespace

// Reads a choice and runs its command; every path ends on the main menu.
void filesMenu() {
    clearMenuArea();
    writeAt(14, "Files & such:", 15);
    drawMenu(filesMenuTable);
    writeAt(22, "Choice:", 5);
    setTextColour(15);
    const std::string answer = askText(23, "");
    if (const MenuEntry* entry = findMenuEntry(filesMenuTable, menuChoice(answer)))
        runMenuEntry(*entry);
    showMainMenu();
}

MenuTable filesMenuEntries() {
    return filesMenuTable;
}

// Empties the store back to its start-up state (the File menu takes the
// undo copy first); redraws.
void clearModel() {
    clearMenuArea();
    clearFrom(1);
    clearViewport();
    redrawView();
}
