// The sphere store, the undo copy and kemb renumbering.
#include "model/model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

ModelState model;

void resetModel() {
    model = ModelState{};
    model.joinFlag.fill(1);
    model.joinFlag[0] = -99;
    model.joinFlag[1] = 0;
}

std::int32_t roundHalfEven(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483520.0f) return INT32_MAX; // the largest float below 2^31
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(std::nearbyint(value));
}

float nearestFinite(float value) {
    if (std::isnan(value)) return 0.0f;
    return std::clamp(value, -FLT_MAX, FLT_MAX);
}

int slotIndex(float slot) {
    std::int32_t index = roundHalfEven(slot);
    if (index < 0) return 0;
    if (index > spareSlot) return spareSlot;
    return static_cast<int>(index);
}

int freeSlot() {
    return slotIndex(model.nextSlot);
}

bool storeIsFull() {
    return freeSlot() > maxSpheres;
}

// Copies the six fields of slots 1-5000 and of the spare slot above them,
// whose join flag is the pending one of a full store, and the two counters.
void takeUndoSnapshot() {
    for (int i = 1; i <= spareSlot; ++i) {
        model.undoX[i] = model.sphereX[i];
        model.undoY[i] = model.sphereY[i];
        model.undoZ[i] = model.sphereZ[i];
        model.undoJoinFlag[i] = model.joinFlag[i];
        model.undoRadius[i] = model.sphereRadius[i];
        model.undoKembNumber[i] = model.kembNumber[i];
    }
    model.undoNextSlot = model.nextSlot;
    model.undoCurrentKemb = model.currentKemb;
}

// Exchanges the six fields with the undo copy; nextSlot and currentKemb
// come back from the copy.
void exchangeWithUndoCopy() {
    for (int i = 1; i <= spareSlot; ++i) {
        std::swap(model.sphereX[i], model.undoX[i]);
        std::swap(model.sphereY[i], model.undoY[i]);
        std::swap(model.sphereZ[i], model.undoZ[i]);
        std::swap(model.joinFlag[i], model.undoJoinFlag[i]);
        std::swap(model.sphereRadius[i], model.undoRadius[i]);
        std::swap(model.kembNumber[i], model.undoKembNumber[i]);
    }
    model.nextSlot = model.undoNextSlot;
    model.currentKemb = model.undoCurrentKemb;
}

// Writes kembNumber of slots 1 .. nextSlot and currentKemb.
void renumberKembs() {
    int last = freeSlot();
    std::int16_t counter = 0;
    for (int i = 1; i <= last; ++i) {
        if (model.joinFlag[i] == 0) ++counter;
        model.kembNumber[i] = counter;
    }
    model.currentKemb = counter;
}

void clearSlots(int first, int last) {
    for (int i = std::max(first, 1); i <= std::min(last, maxSpheres); ++i) {
        model.sphereX[i] = 0.0f;
        model.sphereY[i] = 0.0f;
        model.sphereZ[i] = 0.0f;
        model.sphereRadius[i] = 0.0f;
        model.joinFlag[i] = 1;
    }
}
