// What the Edit menu, the Box/Kemb menu and the global commands share inside
// the edit module: the wait for a key that follows the pointer, taking one
// sphere out of the store, and reading the selection list safely.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Polls the keyboard until a key comes, following the pointer on every pass:
// the snapped pointer point becomes edit.pointer and the cursor, the
// coordinate block is rewritten. Mouse buttons are ignored.
std::string waitForKeyFollowingPointer();

// Letters upper-cased, every other character as it is.
std::string upperCased(std::string_view key);

// Removes the sphere in slot `slot` (1 .. nextSlot - 1) with removeRun; an
// emptied store draws its next sphere in the first sphere's colour. Other
// slots are ignored.
void removeSlot(int slot);

// Entries of the selection list in use, limited to the list's size.
int selectionEntries();
// The slot named by entry `entry` of the selection list when it holds a
// stored sphere, else 0: entries are slot numbers and may be left naming
// slots that no longer hold spheres.
int selectedSlot(int entry);
// Appends a slot to the selection list; false when the list is full.
bool appendToSelection(int slot);
// The stored spheres the selection list names, in list order.
std::vector<int> selectedSlots();
