// Which pixels of a picture the model can reach: a ray that passes outside
// the outline of every piece sees the background, and need not be traced.
// A ray that reaches no surface costs Embree more than one that does, as
// nothing shortens it, so the outlines are drawn close. Private to the
// module.
#pragma once

#include "raycast/raycast.h"

#include <array>
#include <cstdint>
#include <vector>

struct BoundingSphere {
    double x = 0.0, y = 0.0, z = 0.0, radius = 0.0;
};

// Each pixel of the picture, marked when a piece may be seen in it.
// `everywhere` marks them all.
struct ReachedPixels {
    bool everywhere = true;
    int width = 0;
    std::vector<std::uint8_t> reached;

    bool reaches(int x, int y) const {
        return everywhere || reached[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0;
    }
};

// The outlines of the pieces as the camera shows them, each sorted into the
// bands of rows it crosses. Each piece is one sphere (both numbers the same)
// or the hull of two, by their places in `spheres`. A pixel is marked when
// its ray may meet a piece: the outlines have a margin of a pixel and more,
// so that the rounding of the rays and of the tracing never loses one.
class PieceOutlines {
  public:
    static constexpr int bandRows = 16;

    PieceOutlines(const RayCamera& camera, int width, int height,
                  const std::vector<BoundingSphere>& spheres,
                  const std::vector<std::array<unsigned, 2>>& pieces);

    // Where a piece may be seen anywhere (across the plane of the eye), or
    // the camera gives no outlines, every pixel is to be traced.
    bool everywhere() const { return everywhere_; }
    int bands() const { return bands_; }
    // The marks of one band's rows, into a picture's marks; bands apart may
    // be marked at the same time.
    void markBand(int band, ReachedPixels& reached) const;

    // Stretches of outlines, in whole pixels: the first and last column,
    // row, x + y and x - y of the pixels whose centres lie within.
    struct Octagon {
        int left = 0, right = -1, top = 0, bottom = -1;
        int sumLeft = 0, sumRight = -1, differenceLeft = 0, differenceRight = -1;
    };

  private:
    int width_ = 0, height_ = 0, bands_ = 0;
    bool everywhere_ = false;
    std::vector<Octagon> octagons_;
    // The octagons crossing band b: inBand_[bandStart_[b] .. bandStart_[b + 1]).
    std::vector<unsigned> bandStart_, inBand_;
};

// Every band marked on the calling thread.
ReachedPixels reachedPixels(const RayCamera& camera, int width, int height,
                            const std::vector<BoundingSphere>& spheres,
                            const std::vector<std::array<unsigned, 2>>& pieces);
