// The six per-slot fields of the store and its counters, compared whole:
// what a refused file or a failed write must leave exactly as it was.
#pragma once

#include "model/model.h"

#include <array>
#include <cstdint>

struct StoreSnapshot {
    std::array<float, slotCount> x, y, z, radius;
    std::array<std::int16_t, slotCount> joinFlag, kembNumber;
    float nextSlot, currentKemb, currentRadius;
    bool operator==(const StoreSnapshot&) const = default;
};

inline StoreSnapshot storeNow() {
    return {model.sphereX,    model.sphereY,  model.sphereZ,     model.sphereRadius, model.joinFlag,
            model.kembNumber, model.nextSlot, model.currentKemb, model.currentRadius};
}
