// The sphere store: up to 5000 spheres in numbered slots with their centre,
// radius, join flag and kemb number, and one undo copy of those six fields.
// Slot 0 is never a sphere; one spare slot above the last (join flag 1 at
// start) holds the pending flag once all 5000 slots are used, so that
// reading the flag of slot nextSlot is always safe.
//
// Every layer above reads the store through the constant `model`; only the
// operations below write it. Each one keeps the store's rules (spheres in
// slots 1 .. nextSlot - 1 without gaps, the pending flag in slot nextSlot,
// a room check before anything is added, one kemb-number rule) and moves
// the store's revision on, stamping the slots and counters it wrote: the
// change notice that the undo history, the window title and a 3-D view
// read instead of hearing from each command.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

constexpr int maxSpheres = 5000;
constexpr int spareSlot = maxSpheres + 1;
constexpr int slotCount = maxSpheres + 2; // slots 0 .. 5001

// One sphere as a command hands it to the store; the store gives it its
// kemb number.
struct Sphere {
    float x = 0.0f, y = 0.0f, z = 0.0f, radius = 0.0f;
    std::int16_t joinFlag = 1;
    bool operator==(const Sphere&) const = default;
};

struct ModelState {
    std::array<float, slotCount> sphereX{}, sphereY{}, sphereZ{}, sphereRadius{};
    std::array<std::int16_t, slotCount> joinFlag{}, kembNumber{};
    std::array<float, slotCount> undoX{}, undoY{}, undoZ{}, undoRadius{};
    std::array<std::int16_t, slotCount> undoJoinFlag{}, undoKembNumber{};
    float nextSlot = 1.0f;
    float currentKemb = 1.0f;
    float currentRadius = 0.5f;
    float lastAddCount = 0.0f;
    float undoNextSlot = 1.0f;
    float undoCurrentKemb = 1.0f;
    // The change notice. `revision` moves on with every operation that
    // writes the live store (the six fields of a slot, nextSlot or
    // currentKemb); `slotRevision` and `countersRevision` hold the revision
    // that last wrote each slot and the two counters. The undo copy,
    // currentRadius and lastAddCount are not the live store and move none.
    std::uint64_t revision = 0;
    std::array<std::uint64_t, slotCount> slotRevision{};
    std::uint64_t countersRevision = 0;
};
// The store, read-only: the operations below are its only writers.
extern const ModelState& model;

// Start values: join flags 1 in slots 1-5001, then -99 in slot 0 and 0 in
// slot 1; counters 1, radius 0.5. The revision moves on (it never goes
// back), so that an observer sees the reset as a change of every slot.
void resetModel();

// What the operations wrote after a revision: the lowest and highest slot
// (none when firstSlot > lastSlot) and whether nextSlot or currentKemb.
struct StoreChanges {
    int firstSlot = 1, lastSlot = 0;
    bool counters = false;
    bool any() const { return counters || firstSlot <= lastSlot; }
};
StoreChanges changesSince(std::uint64_t revision);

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
// The kemb number a sphere added to the store takes for a kemb counter: the
// nearest whole number, halves to even, held within 16 bits.
std::int16_t kembNumberFor(float kemb);
// The sphere in a slot (its five fields without the kemb number).
Sphere sphereAt(int slot);

// The nearest finite float: an overflow stops at the largest float of its
// sign and NaN (infinity less infinity) reads as 0. Commands store the
// coordinates and radii they compute through it, so that no typed number,
// however large, leaves a value in the store that is not finite.
float nearestFinite(float value);

// ---- Operations: the only writers of the store.

// The sphere goes into the free slot with the kemb number of currentKemb;
// nextSlot moves on. A full store takes nothing and gives false. A sphere
// placed as it comes passes the pending flag (model.joinFlag[freeSlot()]).
bool appendSphere(const Sphere& sphere);
// The spheres of a model file behind the last sphere: one whose join flag
// is not 1 opens the next kemb (currentKemb + 1) before it takes its kemb
// number. False, and nothing changed, without room for all of them.
bool appendFileSpheres(std::span<const Sphere> spheres);
// The whole store becomes the given spheres (Load): slots 1 .. count with
// their kembs counted from 0 as appendFileSpheres counts them; nextSlot is
// count + 1. Slots above keep what they hold. False, and nothing changed,
// for more than 5000.
bool replaceStore(std::span<const Sphere> spheres);
// The sphere goes in behind slot `slot` (1 .. nextSlot - 1); the slots above
// it, the free slot included, move up one with their five fields (not
// their kemb numbers, which a renumbering gives). False, and nothing
// changed, on a full store or another slot.
bool insertAfter(int slot, const Sphere& sphere);
// Takes the `count` spheres from slot `first` out: the slots above move
// down with their five fields, the free slot's included, whose fields also
// fill the slots freed at the top. When the store is left empty, or its
// first sphere went, slot 1 starts the first kemb. False, and nothing
// changed, unless the whole run holds spheres.
bool removeRun(int first, int count);
// Empties slots first .. nextSlot (the pending flag's slot too: a flag
// announced for a slot that is no longer free goes with it) to 0 with join
// flag 1 and kemb number 0; slot `first` becomes the free slot, slot 1
// starts a kemb when the store is left empty, and currentKemb counts the
// kembs up to the free slot.
void clearFrom(int first);
// Calls `change` on each listed slot's sphere in list order (a slot listed
// twice changes twice) and stores the result; slots outside 1 .. spareSlot
// are passed over. The kemb numbers stay.
using SphereChange = std::function<void(Sphere&)>;
void changeSpheres(std::span<const int> slots, const SphereChange& change);
// The same for slots first .. last.
void changeSpheres(int first, int last, const SphereChange& change);
// Key N: with a sphere stored, the free slot's pending flag becomes 0 and
// currentKemb moves on; true then. An empty store is left as it is.
bool startKembAtFreeSlot();
// kembNumber from the join flags over slots 1 .. nextSlot; currentKemb the
// count up to the free slot.
void renumberKembs();

// Copies the six per-slot fields of slots 1-5000 and the spare slot, and
// the two counters, into the undo copy.
void takeUndoSnapshot();
// Exchanges the six per-slot fields of slots 1-5000 and the spare slot
// with the undo copy; nextSlot and currentKemb come back from the copy.
void exchangeWithUndoCopy();

// The settings beside the store: the radius of the next sphere, and how
// many spheres the last adding command appended (Delete last takes those).
void setCurrentRadius(float radius);
void setLastAddCount(float count);
