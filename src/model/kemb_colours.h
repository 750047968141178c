// The colour of each kemb in the files that carry colour (the POV-Ray
// scene, the mesh files): readable on a dark background and told apart at
// a glance. Kemb 1 takes the first; after the last the palette starts again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::array<std::uint32_t, 8> kembPalette = {
    0xe65214, 0x1f73eb, 0x33b338, 0xf2c71f, 0x9e40d9, 0x1abfc7, 0xeb4d8c, 0xc7c7c7};

// The colour of kemb `kemb` (1 on), as 0xRRGGBB.
constexpr std::uint32_t kembColourRgb(int kemb) {
    const int count = static_cast<int>(kembPalette.size());
    return kembPalette[static_cast<std::size_t>(((kemb - 1) % count + count) % count)];
}
