// The sphere store: up to 5000 spheres in numbered slots with their centre,
// radius, join flag and kemb number, one undo copy of those six fields, and
// the list of slots that a group selection picked. Slot 0 is never a sphere;
// one spare slot above the last (join flag 1 at start) holds the pending
// flag once all 5000 slots are used, so that reading the flag of slot
// nextSlot is always safe.
#pragma once

#include <array>
#include <cstdint>

constexpr int maxSpheres = 5000;
constexpr int spareSlot = maxSpheres + 1;
constexpr int slotCount = maxSpheres + 2; // slots 0 .. 5001

struct ModelState {
    std::array<float, slotCount> sphereX{}, sphereY{}, sphereZ{}, sphereRadius{};
    std::array<std::int16_t, slotCount> joinFlag{}, kembNumber{};
    std::array<std::int16_t, slotCount> selectionList{};
    std::array<float, slotCount> undoX{}, undoY{}, undoZ{}, undoRadius{};
    std::array<std::int16_t, slotCount> undoJoinFlag{}, undoKembNumber{};
    float nextSlot = 1.0f;
    float currentKemb = 1.0f;
    float currentRadius = 0.5f;
    float lastAddCount = 0.0f;
    float undoNextSlot = 1.0f;
    float undoCurrentKemb = 1.0f;
};
extern ModelState model;

// Start values: join flags 1 in slots 1-5001, then -99 in slot 0 and 0 in
// slot 1; counters 1, radius 0.5.
void resetModel();

// A slot number or count as an array index: nearest whole number, halves
// to even, limited to 0 .. spareSlot.
int slotIndex(float slot);
// nextSlot as an index.
int freeSlot();
// True when all 5000 slots hold spheres.
bool storeIsFull();
// Rounds to the nearest whole number with halves to even, saturating at the
// limits of a 32-bit integer (for values far out of range).
std::int32_t roundHalfEven(float value);

// The nearest finite float: an overflow stops at the largest float of its
// sign and NaN (infinity less infinity) reads as 0. Commands store the
// coordinates and radii they compute through it, so that no typed number,
// however large, leaves a value in the store that is not finite.
float nearestFinite(float value);

// Copies the six per-slot fields of slots 1-5000 and the spare slot, and
// the two counters.
void takeUndoSnapshot();
// Exchanges the six per-slot fields of slots 1-5000 and the two counters
// with the undo copy.
void exchangeWithUndoCopy();
// kembNumber from the join flags over slots 1 .. nextSlot; currentKemb the
// count up to the free slot.
void renumberKembs();
// Empties slots first .. nextSlot - 1 the way the editors do when they take
// spheres away: the removed slots read 0 with join flag 1.
void clearSlots(int first, int last);
