// The sphere store, its operations, the undo copy and kemb renumbering.
#include "model/model.h"

#include "model/live_store.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// The one sphere store: `model` and liveStore() both refer to this object. An operation checks its
// arguments first, then moves the revision on with beginChange, then writes and stamps what it
// wrote. changesSince and the undo history find changes from those stamps alone, so a write
// without a stamp goes unseen by them.
ModelState store;

// Starts one operation: the revision it stamps its writes with.
void beginChange() {
    // Has to come before the stamps of an operation: changesSince looks for stamps above the
    // reader's revision, so a stamp made with the old number would count as already seen.
    ++store.revision;
}

void stampSlot(int slot) {
    store.slotRevision[static_cast<std::size_t>(slot)] = store.revision;
}

void stampCounters() {
    store.countersRevision = store.revision;
}

// The five fields of a sphere into a slot; the kemb number stays.
void putSphere(int slot, const Sphere& sphere) {
    const auto i = static_cast<std::size_t>(slot);
    store.sphereX[i] = sphere.x;
    store.sphereY[i] = sphere.y;
    store.sphereZ[i] = sphere.z;
    store.sphereRadius[i] = sphere.radius;
    store.joinFlag[i] = sphere.joinFlag;
    stampSlot(slot);
}

// appendFileSpheres without its room check: each sphere whose flag is not 1
// opens the next kemb.
void putFileSpheres(std::span<const Sphere> spheres) {
    int slot = freeSlot();
    for (const Sphere& sphere : spheres) {
        putSphere(slot, sphere);
        // The counter moves before the number is taken: from currentKemb 0, flags 0, 1, 1, 0 give
        // kembs 1, 1, 1, 2.
        if (sphere.joinFlag != 1) store.currentKemb += 1.0f;
        store.kembNumber[static_cast<std::size_t>(slot)] = kembNumberFor(store.currentKemb);
        ++slot;
    }
    store.nextSlot = static_cast<float>(slot);
    stampCounters();
}

} // namespace

const ModelState& model = store;

ModelState& liveStore() {
    return store;
}

void noteLiveStoreWritten(int first, int last) {
    beginChange();
    // A range with first above last stamps no slot, yet the counters are still stamped; the undo
    // history relies on this for a step that changed counters only.
    for (int slot = std::max(first, 0); slot <= std::min(last, spareSlot); ++slot) stampSlot(slot);
    stampCounters();
}

void resetModel() {
    // The revision is carried over the reset. Were it to start again at 0, a reader that last
    // looked at 40 would take the emptied store for unchanged; this way it finds every slot
    // stamped 41.
    const std::uint64_t revision = store.revision;
    store = ModelState{};
    store.joinFlag.fill(1);
    store.joinFlag[0] = -99;
    store.joinFlag[1] = 0;
    store.revision = revision;
    noteLiveStoreWritten(0, spareSlot);
}

StoreChanges changesSince(std::uint64_t revision) {
    StoreChanges changes;
    changes.counters = store.countersRevision > revision;
    for (int slot = 0; slot <= spareSlot; ++slot) {
        if (store.slotRevision[static_cast<std::size_t>(slot)] <= revision) continue;
        // True at the first hit only, while the range is still empty. The result is one span, so
        // changes in slots 3 and 9 alone are reported as 3 to 9.
        if (changes.firstSlot > changes.lastSlot) changes.firstSlot = slot;
        changes.lastSlot = slot;
    }
    return changes;
}

std::int32_t roundHalfEven(float value) {
    if (std::isnan(value)) return 0;
    // Both limits are tested before the cast, since converting a float outside the range of the
    // integer is undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (value >= 2147483520.0f) return INT32_MAX; // the largest float below 2^31
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(std::nearbyint(value));
}

std::int16_t kembNumberFor(float kemb) {
    return static_cast<std::int16_t>(std::clamp(roundHalfEven(kemb), -32768, 32767));
}

float nearestFinite(float value) {
    // Tested first because clamp compares, and every comparison with NaN is false: it would hand
    // the NaN back.
    if (std::isnan(value)) return 0.0f;
    return std::clamp(value, -FLT_MAX, FLT_MAX);
}

// The result lies in 0 .. spareSlot whatever the float holds, NaN included (0), so it can index
// the slot arrays.
int slotIndex(float slot) {
    std::int32_t index = roundHalfEven(slot);
    if (index < 0) return 0;
    if (index > spareSlot) return spareSlot;
    return static_cast<int>(index);
}

int freeSlot() {
    return slotIndex(store.nextSlot);
}

bool storeIsFull() {
    return freeSlot() > maxSpheres;
}

Sphere sphereAt(int slot) {
    const auto i = static_cast<std::size_t>(std::clamp(slot, 0, spareSlot));
    return {store.sphereX[i], store.sphereY[i], store.sphereZ[i], store.sphereRadius[i],
            store.joinFlag[i]};
}

bool appendSphere(const Sphere& sphere) {
    if (storeIsFull()) return false;
    beginChange();
    const int slot = freeSlot();
    putSphere(slot, sphere);
    store.kembNumber[static_cast<std::size_t>(slot)] = kembNumberFor(store.currentKemb);
    store.nextSlot = static_cast<float>(slot + 1);
    stampCounters();
    return true;
}

bool appendFileSpheres(std::span<const Sphere> spheres) {
    // freeSlot() - 1 spheres are held. With 5000 places and the free slot at 4998, three more fit;
    // a longer list is refused whole, before anything is written.
    if (spheres.size() > static_cast<std::size_t>(maxSpheres - (freeSlot() - 1))) return false;
    beginChange();
    putFileSpheres(spheres);
    return true;
}

bool replaceStore(std::span<const Sphere> spheres) {
    if (spheres.size() > static_cast<std::size_t>(maxSpheres)) return false;
    beginChange();
    store.currentKemb = 0.0f;
    store.nextSlot = 1.0f;
    putFileSpheres(spheres);
    return true;
}

bool insertAfter(int slot, const Sphere& sphere) {
    const int next = freeSlot();
    if (storeIsFull() || slot < 1 || slot >= next) return false;
    beginChange();
    // Runs from the top down so that each sphere is copied before its slot is overwritten, and
    // begins with the free slot, whose pending join flag moves up too. With the free slot at 5 and
    // slot 2 given, 5 goes to 6, 4 to 5, 3 to 4. Kemb numbers stay with their slots until
    // renumberKembs.
    for (int i = next + 1; i >= slot + 2; --i) putSphere(i, sphereAt(i - 1));
    putSphere(slot + 1, sphere);
    store.kembNumber[static_cast<std::size_t>(slot + 1)] = kembNumberFor(store.currentKemb);
    store.nextSlot = static_cast<float>(next + 1);
    stampCounters();
    return true;
}

bool removeRun(int first, int count) {
    const int next = freeSlot();
    if (first < 1 || count < 1 || first + count > next) return false;
    beginChange();
    const Sphere pending = sphereAt(next);
    // Runs upward, so a source is read before it is overwritten. With the free slot at 7, removing
    // 2 from slot 2 moves 4, 5, 6 to 2, 3, 4; slots 5 and 6 both get the pending fields, and 5
    // becomes the free slot.
    for (int i = first; i < next; ++i)
        putSphere(i, i + count <= next ? sphereAt(i + count) : pending);
    store.nextSlot = static_cast<float>(next - count);
    // The sphere now first has none before it to join: it starts the first
    // kemb, and so does the free slot of an emptied store.
    if (first == 1) store.joinFlag[1] = 0;
    stampCounters();
    return true;
}

void clearFrom(int first) {
    first = std::clamp(first, 1, spareSlot);
    // The old free slot is cleared as well, and at least slot `first`, even when it lies beyond
    // the spheres held.
    const int next = std::max(freeSlot(), first);
    beginChange();
    for (int slot = first; slot <= next; ++slot) {
        putSphere(slot, Sphere{});
        store.kembNumber[static_cast<std::size_t>(slot)] = 0;
    }
    store.nextSlot = static_cast<float>(first);
    if (first == 1) store.joinFlag[1] = 0;
    int kembs = 0;
    // Counts through the new free slot, as renumberKembs does, so a store cleared from slot 1 ends
    // with currentKemb 1.
    for (int slot = 1; slot <= first; ++slot)
        if (store.joinFlag[static_cast<std::size_t>(slot)] == 0) ++kembs;
    store.currentKemb = static_cast<float>(kembs);
    stampCounters();
}

void changeSpheres(std::span<const int> slots, const SphereChange& change) {
    beginChange();
    for (int slot : slots) {
        if (slot < 1 || slot > spareSlot) continue;
        Sphere sphere = sphereAt(slot);
        // Works on a copy that putSphere writes back and stamps. A slot listed twice is changed
        // twice, the second time from the first result.
        change(sphere);
        putSphere(slot, sphere);
    }
}

void changeSpheres(int first, int last, const SphereChange& change) {
    beginChange();
    for (int slot = std::max(first, 1); slot <= std::min(last, spareSlot); ++slot) {
        Sphere sphere = sphereAt(slot);
        change(sphere);
        putSphere(slot, sphere);
    }
}

bool startKembAtFreeSlot() {
    // With no sphere held, the free slot already starts the first kemb.
    if (store.nextSlot <= 1.0f) return false;
    beginChange();
    store.joinFlag[static_cast<std::size_t>(freeSlot())] = 0;
    stampSlot(freeSlot());
    store.currentKemb += 1.0f;
    stampCounters();
    return true;
}

// Writes kembNumber of slots 1 .. nextSlot and currentKemb.
void renumberKembs() {
    beginChange();
    int last = freeSlot();
    std::int16_t counter = 0;
    for (int i = 1; i <= last; ++i) {
        // Only a flag of 0 opens a kemb here. The free slot is numbered too: flags 0, 1, 0 and a
        // pending 1 give 1, 1, 2, 2, and currentKemb 2.
        if (store.joinFlag[static_cast<std::size_t>(i)] == 0) ++counter;
        store.kembNumber[static_cast<std::size_t>(i)] = counter;
        stampSlot(i);
    }
    store.currentKemb = counter;
    stampCounters();
}

// Copies the six fields of slots 1-5000 and of the spare slot above them,
// whose join flag is the pending one of a full store, and the two counters.
// The live store does not change: no revision.
void takeUndoSnapshot() {
    for (std::size_t i = 1; i <= spareSlot; ++i) {
        store.undoX[i] = store.sphereX[i];
        store.undoY[i] = store.sphereY[i];
        store.undoZ[i] = store.sphereZ[i];
        store.undoJoinFlag[i] = store.joinFlag[i];
        store.undoRadius[i] = store.sphereRadius[i];
        store.undoKembNumber[i] = store.kembNumber[i];
    }
    store.undoNextSlot = store.nextSlot;
    store.undoCurrentKemb = store.currentKemb;
}

// Exchanges the six fields with the undo copy; nextSlot and currentKemb
// come back from the copy.
void exchangeWithUndoCopy() {
    for (std::size_t i = 1; i <= spareSlot; ++i) {
        std::swap(store.sphereX[i], store.undoX[i]);
        std::swap(store.sphereY[i], store.undoY[i]);
        std::swap(store.sphereZ[i], store.undoZ[i]);
        std::swap(store.joinFlag[i], store.undoJoinFlag[i]);
        std::swap(store.sphereRadius[i], store.undoRadius[i]);
        std::swap(store.kembNumber[i], store.undoKembNumber[i]);
    }
    store.nextSlot = store.undoNextSlot;
    store.currentKemb = store.undoCurrentKemb;
    // The swaps wrote the arrays directly, so all their slots are stamped here under one new
    // revision.
    noteLiveStoreWritten(1, spareSlot);
}

void setCurrentRadius(float radius) {
    // No revision moves, so neither changesSince nor the undo history notices a new radius.
    store.currentRadius = radius;
}

void setLastAddCount(float count) {
    store.lastAddCount = count;
}
