// What the Edit menu, the Box/Kemb menu and the global commands share inside
// the edit module: the wait for a key that follows the pointer, taking one
// sphere out of the store, and reading the selection list safely.
#pragma once

#include <string>
#include <string_view>

// The selection list holds at most this many entries (1 .. maxSelection).
constexpr int maxSelection = 5000;

// Polls the keyboard until a key comes, following the pointer on every pass:
// the snapped pointer point becomes pointerX/Y/Z and the cursor, the
// coordinate block is rewritten. Mouse buttons are ignored.
void waitForKeyFollowingPointer(std::string& key);

// Letters upper-cased, every other character as it is.
std::string upperCased(std::string_view key);

// Emptied store: the next sphere starts a kemb in the first sphere's colour.
void applyEmptiedStoreRule();
// Removes the sphere in slot `slot` (1 .. nextSlot - 1): the slots above it,
// the free slot included, move down one; nextSlot drops by one. Applies the
// emptied-store rule when no sphere is left; a new first sphere starts the
// first kemb. Other slots are ignored.
void removeSlot(int slot);

// Entries of the selection list in use, limited to the list's size.
int selectionEntries();
// The slot named by entry `entry` of the selection list when it holds a
// stored sphere, else 0: entries are slot numbers and may be left naming
// slots that no longer hold spheres.
int selectedSlot(int entry);
// Appends a slot to the selection list; false when the list is full.
bool appendToSelection(int slot);
