// The Box/Kemb menu: one operation on the selected group per cycle (copy,
// delete, move, radius, scale, turn, the two flips, adding a kemb, the views,
// pan and undo), each cycle ending with the Edit menu's redraw. Scale, Turn
// and the flips work about the bounds of the selected sphere centres.
#include "edit/edit.h"
#include "edit/edit_internal.h"

#include "commands/commands.h"
#include "model/history.h"
#include "model/model.h"
#include "numbers/number_text.h"
#include "panel/panel.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "views/views.h"

#include <array>
#include <cmath>
#include <string>

namespace {

// The turn's pi, as the program has always used it (one unit in the last
// place above the single-precision pi).
constexpr float turnPi = 3.141593f;

// Degrees to radians with the turn's pi. An angle so large that the product
// overflows is first brought into one turn; no other angle is touched.
float turnAngleRad(float angleDeg) {
    float product = angleDeg * turnPi;
    if (!std::isfinite(product)) product = std::fmod(angleDeg, 360.0f) * turnPi;
    return product / 180.0f;
}

// Writes the box corners from the bounds.
void boxFromBounds() {
    edit.boxLow = edit.boundsMin;
    edit.boxHigh = edit.boundsMax;
}

// Calls `change(slot)` for every entry that names a stored sphere, in list
// order.
template <typename Change> void forEachSelected(Change change) {
    int entries = selectionEntries();
    for (int k = 1; k <= entries; ++k)
        if (int slot = selectedSlot(k); slot != 0) change(slot);
}

// A: follows the pointer until a key, then appends the kemb of the sphere
// under it (or of the one picked last) to the selection.
void addKemb() {
    waitForKeyFollowingPointer();
    if (float slot = pickSphere(); slot != 0.0f) edit.pickedSphere = slot;
    selectKemb(edit.pickedSphere);
    selectionBounds();
}

// M and Ctrl-S: shifts the selected spheres and the box corners.
void moveShift() {
    clearMenuArea();
    writeAt(15, "Move/Shift:");
    float shiftX = askNumber(17, "X shift(0):");
    float shiftY = askNumber(18, "Y shift(0):");
    float shiftZ = askNumber(19, "Z shift(0):");
    changeSpheres(selectedSlots(), [=](Sphere& sphere) {
        sphere.x = nearestFinite(sphere.x + shiftX);
        sphere.y = nearestFinite(sphere.y + shiftY);
        sphere.z = nearestFinite(sphere.z + shiftZ);
    });
    edit.boxLow.x += shiftX;
    edit.boxHigh.x += shiftX;
    edit.boxLow.y += shiftY;
    edit.boxHigh.y += shiftY;
    edit.boxLow.z += shiftZ;
    edit.boxHigh.z += shiftZ;
}

// D: removes every selected sphere once, highest slot first, so that the
// slots still to go keep their numbers; the selection is emptied.
void deleteSelection() {
    clearMenuArea();
    if (answerIsYes(askText(15, "Delete? (y/N)"))) {
        std::array<bool, slotCount> chosen{};
        forEachSelected([&](int slot) { chosen[static_cast<std::size_t>(slot)] = true; });
        for (int slot = freeSlot() - 1; slot >= 1; --slot)
            if (chosen[static_cast<std::size_t>(slot)]) removeSlot(slot);
        renumberKembs();
    }
    edit.selectionCount = 0.0f;
}

// R: every selected sphere gets the typed radius, or currentRadius for 0 or
// less.
void radiusSelection() {
    clearMenuArea();
    float radius = askNumber(15, "New Radius: ");
    if (!(radius > 0.0f)) radius = model.currentRadius;
    changeSpheres(selectedSlots(), [radius](Sphere& sphere) { sphere.radius = radius; });
}

// C: appends a shifted copy of every selected sphere, with its join flag,
// behind the last stored sphere. Without room for all the copies it beeps
// and copies nothing.
void copySelection() {
    clearMenuArea();
    writeAt(15, "Copy:");
    float offsetX = askNumber(17, "X offset(0):");
    float offsetY = askNumber(18, "Y offset(0):");
    float offsetZ = askNumber(19, "Z offset(0):");
    // The slots to copy are fixed before the first copy: an entry left
    // naming a slot above the store (after an Undo) must not be taken for a
    // sphere once the copies fill that slot.
    std::array<int, maxSelection> sources{};
    int copies = 0;
    forEachSelected([&](int slot) { sources[static_cast<std::size_t>(copies++)] = slot; });
    if (freeSlot() - 1 + copies > maxSpheres) {
        beep();
        return;
    }
    for (int k = 0; k < copies; ++k) {
        Sphere copy = sphereAt(sources[static_cast<std::size_t>(k)]);
        copy.x = nearestFinite(copy.x + offsetX);
        copy.y = nearestFinite(copy.y + offsetY);
        copy.z = nearestFinite(copy.z + offsetZ);
        appendSphere(copy);
    }
    renumberKembs();
}

// A typed percentage as a factor; 0 or less (an empty answer too) is 1.
float scaleFactor(int row, std::string_view prompt) {
    float factor = numericValueOfText(askText(row, prompt)) / 100.0f;
    return factor > 0.0f ? factor : 1.0f;
}

// S: scales positions about the bounds' centre and radii, per axis.
void scaleSelection() {
    clearMenuArea();
    writeAt(15, "Scale:");
    float factorX = scaleFactor(17, "X scale(%):");
    float factorY = scaleFactor(18, "Y scale(%):");
    float factorZ = scaleFactor(19, "Z scale(%):");
    float factorRadius = scaleFactor(20, "Radius (%):");
    selectionBounds();
    changeSpheres(selectedSlots(), [=](Sphere& sphere) {
        if (factorX != 1.0f)
            sphere.x =
                nearestFinite((sphere.x - edit.boundsCentre.x) * factorX + edit.boundsCentre.x);
        if (factorY != 1.0f)
            sphere.y =
                nearestFinite((sphere.y - edit.boundsCentre.y) * factorY + edit.boundsCentre.y);
        if (factorZ != 1.0f)
            sphere.z =
                nearestFinite((sphere.z - edit.boundsCentre.z) * factorZ + edit.boundsCentre.z);
        if (factorRadius != 1.0f) sphere.radius = nearestFinite(sphere.radius * factorRadius);
    });
    selectionBounds();
    boxFromBounds();
}

// T.
void turnGroup() {
    turnSelection();
    selectionBounds();
    boxFromBounds();
}

// Mirrors the selection along a world axis within its bounds.
void flipAlong(Axis axis) {
    selectionBounds();
    const WorldPoint low = edit.boundsMin, high = edit.boundsMax;
    changeSpheres(selectedSlots(), [&](Sphere& sphere) {
        WorldPoint centre{sphere.x, sphere.y, sphere.z};
        centre[axis] = nearestFinite(high[axis] - (centre[axis] - low[axis]));
        sphere.x = centre.x;
        sphere.y = centre.y;
        sphere.z = centre.z;
    });
}

// H and V: along the view's horizontal and vertical axes.
void flipHorizontal() {
    flipAlong(currentView().across);
}
void flipVertical() {
    flipAlong(currentView().up);
}

void quitGroup() {
    edit.groupDone = 1;
}

// The Box/Kemb menu, chosen by the first character of the answer.
constexpr MenuUndo snapshot = MenuUndo::SnapshotFirst;

const std::array<MenuEntry, 16> groupMenuTable = {{
    {"1", {16, "1/2/3", " View"}, selectFrontView},
    {"2", {}, selectSideView},
    {"3", {}, selectTopView},
    {"C", {17, "  C", "opy"}, copySelection, snapshot},
    {"D", {18, "  D", "elete"}, deleteSelection, snapshot},
    {"H", {19, "  H", "orz Flip"}, flipHorizontal, snapshot},
    {"Q", {20, "  Q", "uit"}, quitGroup},
    {"M", {21, "  M", "ove"}, moveShift, snapshot},
    {"P", {22, "  P", "an"}, panView},
    {"R", {23, "  R", "adius"}, radiusSelection},
    {"S", {24, "  S", "cale"}, scaleSelection, snapshot},
    {"T", {25, "  T", "urn"}, turnGroup, snapshot},
    {"V", {26, "  V", "ert Flip"}, flipVertical, snapshot},
    {"A", {}, addKemb},
    {"U", {}, undoLastEdit},
    {"\x13", {}, moveShift, snapshot}, // Ctrl-S
}};

} // namespace

// Reads the selection and the stored centres; writes the bounds fields.
void selectionBounds() {
    // The bounds start from the first selected sphere, so that a selection
    // anywhere, beyond 9999 too, gets its own; an empty one keeps 9999 and
    // -9999.
    edit.boundsMin = {9999.0f, 9999.0f, 9999.0f};
    edit.boundsMax = {-9999.0f, -9999.0f, -9999.0f};
    constexpr Axis axes[] = {Axis::X, Axis::Y, Axis::Z};
    bool first = true;
    forEachSelected([&](int slot) {
        const WorldPoint centre{model.sphereX[slot], model.sphereY[slot], model.sphereZ[slot]};
        for (Axis axis : axes) {
            if (first || centre[axis] < edit.boundsMin[axis]) edit.boundsMin[axis] = centre[axis];
            if (first || centre[axis] > edit.boundsMax[axis]) edit.boundsMax[axis] = centre[axis];
        }
        first = false;
    });
    for (Axis axis : axes) {
        const float low = edit.boundsMin[axis], high = edit.boundsMax[axis];
        // Halving first gives the same half unless the extent overflows.
        float half = std::fabs(high - low) / 2.0f;
        if (!std::isfinite(half)) half = std::fabs(high / 2.0f - low / 2.0f);
        edit.boundsHalf[axis] = half;
        edit.boundsCentre[axis] = high - half;
    }
}

// One cycle of the Box/Kemb menu: bounds, box, menu, one choice, then the
// Edit menu's redraw; lastAddCount becomes 1.
void groupMenu() {
    // Each cycle is one command, one change of the undo history.
    closeHistoryStep();
    struct OpenWhileHere {
        OpenWhileHere() { edit.groupMenuOpen = true; }
        ~OpenWhileHere() { edit.groupMenuOpen = false; }
    } open;
    clearMenuArea();
    selectionBounds();
    boxFromBounds();
    if (edit.selectionCount > 0.0f) drawSelectionBox();
    writeAt(14, "Box/Kemb:", 15);
    writeAt(15, formatFree(edit.selectionCount) + " Spheres. ", 5);
    drawMenu(groupMenuTable);
    std::string answer = askText(27, "Choice:");
    if (const MenuEntry* entry = findMenuEntry(groupMenuTable, menuChoice(answer)))
        runMenuEntry(*entry);
    showEditMenu();
    setLastAddCount(1.0f);
}

MenuTable groupMenuEntries() {
    return groupMenuTable;
}

// Reads three angles in degrees and turns the selected spheres about the
// bounds' centre; of several non-zero angles the last in X, Y, Z order wins,
// each turn starting from the stored position.
void turnSelection() {
    clearMenuArea();
    writeAt(15, "Turn:", 15);
    setTextColour(5);
    writeAt(17, "Rotation is");
    writeAt(18, "Counter-clockwise.");
    writeAt(20, "Enter angles. . .");
    float angleXRad = turnAngleRad(askNumber(21, "X-axis:"));
    float angleYRad = turnAngleRad(askNumber(22, "Y-axis:"));
    float angleZRad = turnAngleRad(askNumber(23, "Z-axis:"));
    selectionBounds();
    float cx = edit.boundsCentre.x, cy = edit.boundsCentre.y, cz = edit.boundsCentre.z;
    float cosX = std::cos(angleXRad), sinX = std::sin(angleXRad);
    float cosY = std::cos(angleYRad), sinY = std::sin(angleYRad);
    float cosZ = std::cos(angleZRad), sinZ = std::sin(angleZRad);
    changeSpheres(selectedSlots(), [&](Sphere& sphere) {
        float x = sphere.x, y = sphere.y, z = sphere.z;
        float dx = x - cx, dy = y - cy, dz = z - cz;
        WorldPoint turned{x, y, z};
        if (angleXRad != 0.0f) turned = {x, dy * cosX - dz * sinX + cy, dy * sinX + dz * cosX + cz};
        if (angleYRad != 0.0f) turned = {dx * cosY - dz * sinY + cx, y, dx * sinY + dz * cosY + cz};
        if (angleZRad != 0.0f) turned = {dx * cosZ - dy * sinZ + cx, dx * sinZ + dy * cosZ + cy, z};
        sphere.x = nearestFinite(turned.x);
        sphere.y = nearestFinite(turned.y);
        sphere.z = nearestFinite(turned.z);
    });
}
