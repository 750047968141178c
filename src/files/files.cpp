// The File menu and Clear: the menu of the model-file commands and exports,
// and emptying the store back to its start-up state.
#include "files/files.h"

#include "model/model.h"
#include "panel/panel.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "views/views.h"

#include <array>
#include <cctype>

FilesState files;

void resetFiles() {
    files = FilesState{};
}

namespace {

constexpr std::array<MenuRow, 6> filesMenuRows{{
    {15, "A", "ppend file in"},
    {16, "C", "lear"},
    {17, "L", "oad"},
    {18, "Q", "uit"},
    {19, "S", "ave"},
    {20, "V", "ivid Formatter"},
}};

} // namespace

// Reads a choice and runs its command; every path ends on the main menu.
void filesMenu() {
    clearMenuArea();
    writeAt(14, "Files & such:", 15);
    for (const MenuRow& entry : filesMenuRows) writeMenuRow(entry);
    writeAt(22, "Choice:", 5);
    setTextColour(15);
    const std::string answer = askText(23, "");
    const char choice =
        answer.empty() ? '\0'
                       : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
    switch (choice) {
    case 'A':
        appendModel();
        break;
    case 'L':
        loadModel();
        break;
    case 'S':
        saveModel();
        break;
    case 'V':
        exportVivid();
        break;
    case 'C':
        clearModel();
        break;
    default:
        break;
    }
    showMainMenu();
}

// Takes the undo copy, then empties slots 1 .. nextSlot (the pending flag's
// slot too); writes nextSlot, currentKemb and the store, redraws.
void clearModel() {
    takeUndoSnapshot();
    clearMenuArea();
    const int last = freeSlot();
    for (int slot = 1; slot <= last; ++slot) {
        model.sphereX[slot] = 0.0f;
        model.sphereY[slot] = 0.0f;
        model.sphereZ[slot] = 0.0f;
        model.sphereRadius[slot] = 0.0f;
        model.joinFlag[slot] = 1;
        model.kembNumber[slot] = 0;
    }
    model.nextSlot = 1.0f;
    model.currentKemb = 1.0f;
    model.joinFlag[1] = 0;
    clearViewport();
    redrawView();
}
