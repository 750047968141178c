// Which regions of a picture the model can reach: a ray that passes outside
// the bounds of every piece sees the background, and need not be traced.
// Private to the module.
#pragma once

#include "raycast/raycast.h"

#include <array>
#include <cstdint>
#include <vector>

struct BoundingSphere {
    double x = 0.0, y = 0.0, z = 0.0, radius = 0.0;
};

// The picture in blocks of 4 x 4 pixels, each marked when a piece may be
// seen in it. `everywhere` marks them all.
struct ReachedBlocks {
    static constexpr int side = 4;
    bool everywhere = true;
    int across = 0;
    std::vector<std::uint8_t> reached;

    bool reaches(int x, int y) const {
        return everywhere ||
               reached[std::size_t(y / side) * std::size_t(across) + std::size_t(x / side)] != 0;
    }
};

// Each piece is one sphere (both numbers the same) or the hull of two, by
// their places in `spheres`. A block is marked when the ray of any of its
// pixels may meet a piece: the bounds have a margin of a pixel and more, so
// that the rounding of the rays and of the tracing never loses one.
ReachedBlocks reachedBlocks(const RayCamera& camera, int width, int height,
                            const std::vector<BoundingSphere>& spheres,
                            const std::vector<std::array<unsigned, 2>>& pieces);
