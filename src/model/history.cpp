// The undo history: steps of the slots and counters each command changed,
// kept within historyBudgetBytes.
#include "model/history.h"

#include "model/live_store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace {

// The six fields of one slot.
struct SlotFields {
    float x = 0.0f, y = 0.0f, z = 0.0f, radius = 0.0f;
    std::int16_t joinFlag = 0, kembNumber = 0;
};

// One slot of a step: the fields on the other side of the step from the
// store (before it while it is done, after it once it is undone).
struct SlotImage {
    SlotFields fields;
    std::int16_t slot = 0;
};

struct HistoryStep {
    std::vector<SlotImage> slots;
    float nextSlot = 1.0f, currentKemb = 1.0f; // the other side's counters
};

struct HistoryState {
    std::deque<HistoryStep> steps;
    std::size_t done = 0; // steps[0 .. done) are done and can be stepped back
    std::size_t bytes = 0;
    std::uint64_t stepRevision = 0;
    // The store as it was at the last end of a command.
    std::uint64_t closedRevision = 0;
    std::array<SlotFields, slotCount> kept{};
    float keptNextSlot = 1.0f, keptCurrentKemb = 1.0f;
};

HistoryState history;

SlotFields liveFields(int slot) {
    const ModelState& store = liveStore();
    const auto i = static_cast<std::size_t>(slot);
    return {store.sphereX[i],      store.sphereY[i],  store.sphereZ[i],
            store.sphereRadius[i], store.joinFlag[i], store.kembNumber[i]};
}

void putLiveFields(int slot, const SlotFields& fields) {
    ModelState& store = liveStore();
    const auto i = static_cast<std::size_t>(slot);
    store.sphereX[i] = fields.x;
    store.sphereY[i] = fields.y;
    store.sphereZ[i] = fields.z;
    store.sphereRadius[i] = fields.radius;
    store.joinFlag[i] = fields.joinFlag;
    store.kembNumber[i] = fields.kembNumber;
}

// Bit for bit: -0 and 0 are not the same number in a saved file.
bool sameBits(const SlotFields& a, const SlotFields& b) {
    return std::memcmp(&a.x, &b.x, 4 * sizeof(float)) == 0 && a.joinFlag == b.joinFlag &&
           a.kembNumber == b.kembNumber;
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

std::size_t bytesOf(const HistoryStep& step) {
    // The vector's block and the bookkeeping of the block and the deque.
    return sizeof(HistoryStep) + step.slots.capacity() * sizeof(SlotImage) + 32;
}

void keepWholeStore() {
    const ModelState& store = liveStore();
    for (int slot = 0; slot <= spareSlot; ++slot)
        history.kept[static_cast<std::size_t>(slot)] = liveFields(slot);
    history.keptNextSlot = store.nextSlot;
    history.keptCurrentKemb = store.currentKemb;
    history.closedRevision = store.revision;
}

// The oldest steps go while the kept ones take more than the budget; the
// newest always stays.
void holdToBudget() {
    while (history.bytes > historyBudgetBytes && history.steps.size() > 1) {
        history.bytes -= bytesOf(history.steps.front());
        history.steps.pop_front();
        if (history.done > 0) --history.done;
    }
}

// Exchanges the store with the other side of a step: the step then holds
// the side the store left.
void exchangeStep(HistoryStep& step) {
    ModelState& store = liveStore();
    int first = spareSlot, last = 0;
    for (SlotImage& image : step.slots) {
        const SlotFields live = liveFields(image.slot);
        putLiveFields(image.slot, image.fields);
        history.kept[static_cast<std::size_t>(image.slot)] = image.fields;
        image.fields = live;
        first = std::min<int>(first, image.slot);
        last = std::max<int>(last, image.slot);
    }
    std::swap(store.nextSlot, step.nextSlot);
    std::swap(store.currentKemb, step.currentKemb);
    history.keptNextSlot = store.nextSlot;
    history.keptCurrentKemb = store.currentKemb;
    noteLiveStoreWritten(first, last);
    history.closedRevision = store.revision;
    history.stepRevision = store.revision;
}

} // namespace

void resetHistory() {
    history = HistoryState{};
    keepWholeStore();
}

void closeHistoryStep() {
    const ModelState& store = liveStore();
    if (store.revision == history.closedRevision) return;
    HistoryStep step;
    for (int slot = 0; slot <= spareSlot; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        if (store.slotRevision[i] <= history.closedRevision) continue;
        const SlotFields live = liveFields(slot);
        if (sameBits(live, history.kept[i])) continue;
        step.slots.push_back({history.kept[i], static_cast<std::int16_t>(slot)});
        history.kept[i] = live;
    }
    step.nextSlot = history.keptNextSlot;
    step.currentKemb = history.keptCurrentKemb;
    const bool countersChanged = !sameBits(store.nextSlot, history.keptNextSlot) ||
                                 !sameBits(store.currentKemb, history.keptCurrentKemb);
    history.keptNextSlot = store.nextSlot;
    history.keptCurrentKemb = store.currentKemb;
    history.closedRevision = store.revision;
    if (step.slots.empty() && !countersChanged) return;

    // A new change after some steps back: the steps ahead go.
    while (history.steps.size() > history.done) {
        history.bytes -= bytesOf(history.steps.back());
        history.steps.pop_back();
    }
    step.slots.shrink_to_fit();
    history.bytes += bytesOf(step);
    history.steps.push_back(std::move(step));
    ++history.done;
    holdToBudget();
}

bool canStepBack() {
    closeHistoryStep();
    return history.done > 0;
}

bool canStepForward() {
    closeHistoryStep();
    return history.done < history.steps.size();
}

bool stepBack() {
    if (!canStepBack()) return false;
    exchangeStep(history.steps[--history.done]);
    return true;
}

bool stepForward() {
    if (!canStepForward()) return false;
    exchangeStep(history.steps[history.done++]);
    return true;
}

std::size_t historySteps() {
    return history.steps.size();
}

std::size_t historyStepsBack() {
    return history.done;
}

std::size_t historyBytes() {
    return history.bytes;
}

std::uint64_t historyStepRevision() {
    return history.stepRevision;
}
