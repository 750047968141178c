// The Edit menu: a key loop that follows the pointer and, after every key but
// Esc and Q, picks the sphere under it. The single-sphere commands (Delete,
// Insert, Move, Radius, New Kemb) work on the picked sphere; Delete last
// takes back the last adding command; Box and K select a group and hand it
// to the Box/Kemb menu.
#include "edit/edit.h"
#include "edit/edit_internal.h"

#include "commands/commands.h"
#include "files/files.h"
#include "model/history.h"
#include "model/model.h"
#include "numbers/number_text.h"
#include "panel/marking.h"
#include "panel/panel.h"
#include "platform/input.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "views/views.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

EditState edit;

namespace {

int pickedSlot() {
    return slotIndex(edit.pickedSphere);
}

bool askYesNo(int row, std::string_view question) {
    return answerIsYes(askText(row, question));
}

// On each axis the smaller value into `low`.
void sortCorners(WorldPoint& low, WorldPoint& high) {
    for (Axis axis : {Axis::X, Axis::Y, Axis::Z})
        if (low[axis] > high[axis]) std::swap(low[axis], high[axis]);
}

// The group loop around the Box/Kemb menu; Box draws the selection box
// before every cycle, K leaves that to the menu.
void runGroupLoop(bool drawBoxFirst) {
    edit.groupDone = 0;
    while (edit.groupDone != 1) {
        if (drawBoxFirst && edit.selectionCount > 0.0f) drawSelectionBox();
        clearMenuArea();
        groupMenu();
    }
}

// Ctrl-D. Reads lastAddCount; clears the last run's slots, writes nextSlot
// and the kemb numbers; lastAddCount becomes 1.
void deleteLast() {
    clearMenuArea();
    if (askYesNo(15, "Delete last?(y/N)")) {
        int next = freeSlot();
        int first = std::clamp(slotIndex(model.nextSlot - model.lastAddCount), 1, next);
        // Nothing to take (a last command that added none) leaves the store.
        if (first < next || first == 1) clearFrom(first);
        if (first == 1) view.sphereColour = 9;
        renumberKembs();
    }
    showEditMenu();
    setLastAddCount(1.0f);
}

// D. Removes the picked sphere; the slots above move down with their join
// flags.
void deleteSphere() {
    clearMenuArea();
    if (!askYesNo(18, "Delete? (y/N)")) return;
    removeSlot(pickedSlot());
    showEditMenu();
    renumberKembs();
}

// N. Writes the picked sphere's join flag and the kemb numbers.
void newKemb() {
    clearMenuArea();
    if (askYesNo(18, "New Kemb? (y/N)"))
        changeSpheres(std::array{pickedSlot()}, [](Sphere& sphere) { sphere.joinFlag = 0; });
    renumberKembs();
    showEditMenu();
}

// I. A marked sphere goes in behind the picked one, joined to it, with its
// radius; the slots above (the free slot included) move up one.
void insertSphere() {
    clearMenuArea();
    if (!askYesNo(18, "Insert? (y/N)")) return;
    if (storeIsFull()) {
        beep();
        return;
    }
    writeAt(19, "Mark location");
    ViewPoint mark = markPoint(MouseButton::Left);
    WorldPoint at = viewToWorld(mark.h, mark.v);
    int picked = pickedSlot();
    insertAfter(picked, {at.x, at.y, at.z, model.sphereRadius[picked], 1});
    renumberKembs();
    showEditMenu();
}

// M. The picked sphere goes to the marked point, at the saved cursor's
// depth.
void moveSphere() {
    clearMenuArea();
    if (!askYesNo(18, "Move? (y/N)")) return;
    writeAt(19, "Mark location");
    ViewPoint mark = markPoint(MouseButton::Left);
    WorldPoint at = viewToWorld(mark.h, mark.v);
    changeSpheres(std::array{pickedSlot()}, [at](Sphere& sphere) {
        sphere.x = at.x;
        sphere.y = at.y;
        sphere.z = at.z;
    });
    showEditMenu();
}

// R. Writes the picked sphere's radius; a negative answer beeps.
void sphereRadiusCommand() {
    clearMenuArea();
    int picked = pickedSlot();
    writeAt(18, "Radius:" + formatFree(model.sphereRadius[picked]));
    float radius = askNumber(19, "New Radius:");
    if (radius >= 0.0f)
        changeSpheres(std::array{picked}, [radius](Sphere& sphere) { sphere.radius = radius; });
    else
        beep();
    showEditMenu();
}

// K. Selects the picked sphere's kemb and runs the group loop.
void kembSelection() {
    clearMenuArea();
    writeAt(18, "Sphere:" + formatFree(edit.pickedSphere));
    endLine();
    edit.selectionCount = 0.0f;
    selectKemb(edit.pickedSphere);
    selectionBounds();
    runGroupLoop(false);
    showEditMenu();
}

// B. Reads two marked corners into the box, selects the spheres whose
// centres lie inside it (edges included) and runs the group loop.
void boxSelection() {
    clearMenuArea();
    writeAt(15, "Box", 15);
    setTextColour(5);
    ViewPoint first = markWithPrompt(17, "Mark Corner 1(L)", MouseButton::Left, 0.25f);
    // Corners are kept in world axes: a marked point sets the two of the
    // view and leaves the depth alone.
    setViewPlane(currentView(), edit.boxLow, first);
    ViewPoint second = markWithPrompt(18, "Mark Corner 2(R)", MouseButton::Right, 0.25f);
    setViewPlane(currentView(), edit.boxHigh, second);
    hidePointer();
    drawBox(first.h, first.v, second.h, second.v, 15);
    showPointer();
    sortCorners(edit.boxLow, edit.boxHigh);

    ViewPoint low = toView(currentView(), edit.boxLow);
    ViewPoint high = toView(currentView(), edit.boxHigh);
    edit.selectionCount = 0.0f;
    int last = freeSlot() - 1;
    for (int i = 1; i <= last; ++i) {
        ViewPoint p = worldToView(model.sphereX[i], model.sphereY[i], model.sphereZ[i]);
        if (low.h <= p.h && p.h <= high.h && low.v <= p.v && p.v <= high.v) appendToSelection(i);
    }
    runGroupLoop(true);
}

// Q and Esc. Writes editDone.
void leaveEditMenu() {
    showMainMenu();
    edit.editDone = 1;
}

void panInEditMenu() {
    panView();
    showEditMenu();
}

// The Edit menu. Commands that need no pick run before it; those on the
// picked sphere run after it, and only when it found one.
constexpr MenuUndo snapshot = MenuUndo::SnapshotFirst;
constexpr MenuUndo byCommand = MenuUndo::ByCommand;
constexpr MenuStep onPicked = MenuStep::OnPickedSphere;

const std::array<MenuEntry, 17> editMenuTable = {{
    {"B", {17, "  B", "ox"}, boxSelection},
    {"D", {18, "  D", "elete"}, deleteSphere, byCommand, onPicked},
    {"\x04", {19, " ^D", "elete last"}, deleteLast, snapshot}, // Ctrl-D
    {"I", {20, "  I", "nsert"}, insertSphere, snapshot, onPicked},
    {"M", {21, "  M", "ove"}, moveSphere, snapshot, onPicked},
    {"N", {22, "  N", "ew Kemb"}, newKemb, snapshot, onPicked},
    {"P", {23, "  P", "an"}, panInEditMenu},
    {"R", {24, "  R", "adius"}, sphereRadiusCommand, byCommand, onPicked},
    {"K", {25, "  K", "emb"}, kembSelection, snapshot, onPicked},
    {"\x1b", {26, "esc", " exit"}, leaveEditMenu}, // Esc
    {"Q", {}, leaveEditMenu},
    {"1", {}, selectFrontView},
    {"2", {}, selectSideView},
    {"3", {}, selectTopView},
    {"U", {}, undoLastEdit},
    {"\x1a", {}, stepBackInHistory},    // Ctrl-Z
    {"\x19", {}, stepForwardInHistory}, // Ctrl-Y
}};

// The command of `key` when it runs at this point of the pass: before the
// pick, or after it over a sphere.
void runMatching(std::string_view key, bool onPickedSphere) {
    const MenuEntry* entry = findMenuEntry(editMenuTable, key);
    if (entry && (entry->step == onPicked) == onPickedSphere) runMenuEntry(*entry);
}

// One pass: a key, the commands that need no pick, then the pick and the
// command on the picked sphere.
void editMenuPass() {
    // Each key of the menu is one command, one change of the undo history.
    closeHistoryStep();
    edit.editKey = waitForKeyFollowingPointer();
    std::string key = upperCased(edit.editKey);
    runMatching(key, false);
    if (edit.editDone == 1) return;
    edit.pickedSphere = pickSphere();
    if (edit.pickedSphere == 0.0f) {
        beep();
        return;
    }
    writeAt(26, "Sphere" + formatFree(edit.pickedSphere), 5);
    runMatching(key, true);
}

// The two view-plane coordinates of the pointer and of a sphere each lie
// within editSnap.
bool inPickReach(int slot) {
    ViewPoint pointer = toView(currentView(), edit.pointer);
    ViewPoint sphere = worldToView(model.sphereX[slot], model.sphereY[slot], model.sphereZ[slot]);
    return std::fabs(pointer.h - sphere.h) <= edit.editSnap &&
           std::fabs(pointer.v - sphere.v) <= edit.editSnap;
}

} // namespace

void resetEdit() {
    edit = EditState{};
}

// Reads the pointer and the view; writes the cursor, edit.pointer and the
// coordinate block.
std::string waitForKeyFollowingPointer() {
    return followPointer(std::nullopt,
                         [](ViewPoint point) {
                             // The depth from the cursor saved when the menu opened.
                             const WorldPoint pointer = viewToWorld(point.h, point.v);
                             edit.pointer = pointer;
                             view.cursorX = pointer.x;
                             view.cursorY = pointer.y;
                             view.cursorZ = pointer.z;
                             showCoordinates();
                         })
        .key;
}

std::string upperCased(std::string_view key) {
    std::string upper(key);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Writes the slots from `slot` up to the free slot, nextSlot and, when the
// store is left empty, sphereColour: the next sphere starts a kemb.
void removeSlot(int slot) {
    if (removeRun(slot, 1) && model.nextSlot == 1.0f) view.sphereColour = 9;
}

int selectionEntries() {
    return std::min(slotIndex(edit.selectionCount), maxSelection);
}

int selectedSlot(int entry) {
    int slot = edit.selectionList[static_cast<std::size_t>(entry)];
    return slot >= 1 && slot < freeSlot() ? slot : 0;
}

std::vector<int> selectedSlots() {
    std::vector<int> slots;
    int entries = selectionEntries();
    for (int k = 1; k <= entries; ++k)
        if (int slot = selectedSlot(k); slot != 0) slots.push_back(slot);
    return slots;
}

// Writes selectionList and selectionCount.
bool appendToSelection(int slot) {
    int count = selectionEntries();
    if (count >= maxSelection) return false;
    edit.selectionList[static_cast<std::size_t>(count + 1)] = static_cast<std::int16_t>(slot);
    edit.selectionCount = float(count + 1);
    return true;
}

// Key E. Writes the backup file, saves the cursor and runs menu passes
// until editDone; the cursor comes back as it was.
void editMenu() {
    writeBackupFile();
    view.savedCursorX = view.cursorX;
    view.savedCursorY = view.cursorY;
    view.savedCursorZ = view.cursorZ;
    showEditMenu();
    edit.editDone = 0;
    while (edit.editDone != 1) editMenuPass();
    view.cursorX = view.savedCursorX;
    view.cursorY = view.savedCursorY;
    view.cursorZ = view.savedCursorZ;
}

// Clears the menu area, redraws the view and lists the Edit menu keys;
// leaves the text colour at 5.
void showEditMenu() {
    clearMenuArea();
    redrawView();
    writeAt(15, "Edit Menu:", 15);
    drawMenu(editMenuTable);
}

MenuTable editMenuEntries() {
    return editMenuTable;
}

// Reads edit.pointer, editSnap, the view and the stored spheres: the last
// stored sphere in reach, 0 for none.
float pickSphere() {
    float picked = 0.0f;
    int last = freeSlot() - 1;
    for (int i = 1; i <= last; ++i)
        if (inPickReach(i)) picked = float(i);
    return picked;
}

// Appends every stored sphere of the given slot's kemb, in slot order.
void selectKemb(float slot) {
    std::int16_t wanted = model.kembNumber[static_cast<std::size_t>(slotIndex(slot))];
    int last = freeSlot() - 1;
    for (int i = 1; i <= last; ++i) {
        if (model.kembNumber[static_cast<std::size_t>(i)] != wanted) continue;
        if (!appendToSelection(i)) return;
    }
}

// Reads the box corners and the view; draws the outline in colour 15.
void drawSelectionBox() {
    ViewPoint low = toView(currentView(), edit.boxLow);
    ViewPoint high = toView(currentView(), edit.boxHigh);
    hidePointer();
    drawBox(low.h, low.v, high.h, high.v, 15);
    showPointer();
}
