// The pixels a picture's pieces may cover. A sphere seen through the camera
// covers an ellipse of the picture; the planes through the eye that touch
// the sphere give its extent along the picture's two axes and its two
// diagonals, an octagon around the ellipse. A join is the sweep of a sphere
// from one end to the other, which the camera shows as the convex hull of
// the ellipses along it: each stretch of it lies within the octagon of the
// extents of the stretch's two end spheres, and a long join is cut into
// short stretches, so that its outline stays close along a slant. The
// octagons are sorted into bands of rows; in each band, each row of an
// octagon adds one at its first pixel and takes it away past its last, in a
// table of differences summed along the rows, so that a piece costs a few
// steps a row however wide it is.
#include "raycast/picture_bounds.h"
#include "raycast/vectors.h"

#include <algorithm>
#include <cmath>

namespace {

// The ray through (u, v) runs along camera.direction + u * right + v * up;
// the rows of the inverse of that matrix take a point, seen from the eye,
// to (u, v, 1) times its depth.
struct PictureAxes {
    Vector3 across, upward, depth;
    bool usable = false;
};

PictureAxes pictureAxes(const RayCamera& camera) {
    const Vector3 &r = camera.right, &u = camera.up, &d = camera.direction;
    const double determinant = dot(r, cross(u, d));
    PictureAxes axes;
    if (!(std::fabs(determinant) > 0.0) || !std::isfinite(determinant)) return axes;
    const double inverse = 1.0 / determinant;
    axes.across = inverse * cross(u, d);
    axes.upward = inverse * cross(d, r);
    axes.depth = inverse * cross(r, u);
    axes.usable = std::isfinite(dot(axes.across, axes.across) + dot(axes.upward, axes.upward) +
                                dot(axes.depth, axes.depth));
    return axes;
}

// The four directions of an outline, in pixels (a pixel's centre at whole
// numbers, y downwards): x, y, x + y and x - y.
constexpr int directions = 4;

// The pixel coordinates of the picture point (u, v) along each direction,
// as a multiple of u and of v and a constant, and the margin each gets: a
// pixel, and as much across the diagonals. With them, what stays the same
// for every sphere of a picture.
struct PixelDirections {
    std::array<Vector3, directions> axis;
    std::array<double, directions> offset{}, axisAxis{}, axisDepth{};
    static constexpr std::array<double, directions> margin{1.0, 1.0, 1.5, 1.5};
    Vector3 depth;
    double depthDepth = 0.0, depthLength = 0.0, eyeLength = 0.0;
};

PixelDirections pixelDirections(const PictureAxes& axes, const RayCamera& camera, int width,
                                int height) {
    // x = (u + 1/2) width - 1/2 and y = (1/2 - v) height - 1/2.
    const double w = double(width), h = double(height);
    const double x0 = (w - 1.0) / 2.0, y0 = (h - 1.0) / 2.0;
    PixelDirections d;
    d.axis = {w * axes.across, -h * axes.upward, w * axes.across - h * axes.upward,
              w * axes.across + h * axes.upward};
    d.offset = {x0, y0, x0 + y0, x0 - y0};
    d.depth = axes.depth;
    d.depthDepth = dot(axes.depth, axes.depth);
    d.depthLength = std::sqrt(d.depthDepth);
    d.eyeLength = length(camera.eye);
    for (int k = 0; k < directions; ++k) {
        d.axisAxis[k] = dot(d.axis[k], d.axis[k]);
        d.axisDepth[k] = dot(d.axis[k], axes.depth);
    }
    return d;
}

// The lowest and highest pixel coordinate along each direction of a sphere
// or a stretch of a join: an octagon around it.
struct Extent {
    std::array<double, directions> low{}, high{};
};

enum class Seen { Nothing, Some, Everything };

// What a sphere covers of the picture, its margin included. Along each
// direction, the range of the coordinate (the one the axis gives, over
// depth) comes from the planes through the eye that touch the sphere: the
// roots of (a - s g)^2 = r^2 |axis - s depth|^2 in s.
Seen sphereExtent(const PixelDirections& pixel, const RayCamera& camera,
                  const BoundingSphere& sphere, Extent& extent) {
    const Vector3 centre{sphere.x, sphere.y, sphere.z};
    const Vector3 seen = centre - camera.eye;
    // Room for the rounding of the rays, the spheres and the tracing.
    const double margin =
        1e-4 * sphere.radius + 1e-5 * (length(seen) + length(centre) + pixel.eyeLength);
    const double radius = sphere.radius + margin;
    if (!std::isfinite(radius)) return Seen::Everything;
    // A ray reaches only what lies ahead of the plane of the eye; a sphere
    // across that plane may cover the whole picture.
    const double g = dot(pixel.depth, seen), reach = radius * pixel.depthLength;
    if (g < -reach) return Seen::Nothing;
    if (!(g > reach)) return Seen::Everything;
    const double rr = radius * radius;
    const double quadratic = g * g - rr * pixel.depthDepth;
    if (!(quadratic > 0.0)) return Seen::Everything;
    const double inverse = 1.0 / quadratic;
    for (int k = 0; k < directions; ++k) {
        const double a = dot(pixel.axis[k], seen);
        const double half = a * g - rr * pixel.axisDepth[k];
        const double constant = a * a - rr * pixel.axisAxis[k];
        const double discriminant = half * half - quadratic * constant;
        if (!(discriminant >= 0.0)) return Seen::Everything;
        const double root = std::sqrt(discriminant);
        const double low = (half - root) * inverse, high = (half + root) * inverse;
        if (!std::isfinite(low) || !std::isfinite(high)) return Seen::Everything;
        extent.low[k] = low + pixel.offset[k] - PixelDirections::margin[k];
        extent.high[k] = high + pixel.offset[k] + PixelDirections::margin[k];
    }
    return Seen::Some;
}

Extent around(const Extent& a, const Extent& b) {
    Extent both;
    for (int k = 0; k < directions; ++k) {
        both.low[k] = std::min(a.low[k], b.low[k]);
        both.high[k] = std::max(a.high[k], b.high[k]);
    }
    return both;
}

// A join whose ends lie this many pixels apart or more is cut into
// stretches of about this length.
constexpr double stretchPixels = 16.0;
constexpr int mostStretches = 32;

// The octagon in whole pixels.
PieceOutlines::Octagon wholePixels(const Extent& o, int width, int height) {
    // Held well outside the picture before they become whole numbers.
    const double limit = 4.0 * double(width + height);
    auto first = [&](double low) { return int(std::ceil(std::clamp(low, -limit, limit))); };
    auto last = [&](double high) { return int(std::floor(std::clamp(high, -limit, limit))); };
    PieceOutlines::Octagon whole;
    whole.left = first(o.low[0]);
    whole.right = last(o.high[0]);
    whole.top = std::max(first(o.low[1]), 0);
    whole.bottom = std::min(last(o.high[1]), height - 1);
    whole.sumLeft = first(o.low[2]);
    whole.sumRight = last(o.high[2]);
    whole.differenceLeft = first(o.low[3]);
    whole.differenceRight = last(o.high[3]);
    return whole;
}

} // namespace

PieceOutlines::PieceOutlines(const RayCamera& camera, int width, int height,
                             const std::vector<BoundingSphere>& spheres,
                             const std::vector<std::array<unsigned, 2>>& pieces)
    : width_(width), height_(height) {
    const PictureAxes axes = pictureAxes(camera);
    everywhere_ = !axes.usable || width < 1 || height < 1;
    if (everywhere_) return;
    const PixelDirections pixel = pixelDirections(axes, camera, width, height);
    std::vector<Extent> outline(spheres.size());
    std::vector<Seen> seen(spheres.size());
    for (std::size_t k = 0; k < spheres.size(); ++k)
        seen[k] = sphereExtent(pixel, camera, spheres[k], outline[k]);

    octagons_.reserve(pieces.size());
    auto keep = [&](const Extent& o) {
        const PieceOutlines::Octagon whole = wholePixels(o, width, height);
        if (whole.top <= whole.bottom) octagons_.push_back(whole);
    };
    for (const std::array<unsigned, 2>& piece : pieces) {
        const Seen a = seen[piece[0]], b = seen[piece[1]];
        if (a == Seen::Nothing && b == Seen::Nothing) continue;
        // A join from behind the eye to ahead of it may be seen anywhere.
        everywhere_ = a != Seen::Some || b != Seen::Some;
        if (everywhere_) return;
        const Extent &start = outline[piece[0]], &end = outline[piece[1]];
        const double apartX = (end.low[0] + end.high[0] - start.low[0] - start.high[0]) / 2.0;
        const double apartY = (end.low[1] + end.high[1] - start.low[1] - start.high[1]) / 2.0;
        const int stretches =
            int(std::clamp(std::ceil(std::sqrt(apartX * apartX + apartY * apartY) / stretchPixels),
                           1.0, double(mostStretches)));
        // The spheres of the sweep between the two, at the stretches' ends.
        const BoundingSphere &from = spheres[piece[0]], &to = spheres[piece[1]];
        Extent previous = start;
        for (int k = 1; k <= stretches; ++k) {
            Extent next = end;
            if (k < stretches) {
                const double s = double(k) / double(stretches);
                const BoundingSphere between{
                    from.x + s * (to.x - from.x), from.y + s * (to.y - from.y),
                    from.z + s * (to.z - from.z), from.radius + s * (to.radius - from.radius)};
                everywhere_ = sphereExtent(pixel, camera, between, next) != Seen::Some;
                if (everywhere_) return;
            }
            keep(around(previous, next));
            previous = next;
        }
    }

    // Sorted into bands by counting.
    bands_ = (height + bandRows - 1) / bandRows;
    bandStart_.assign(std::size_t(bands_) + 1, 0);
    for (const Octagon& o : octagons_)
        for (int band = o.top / bandRows; band <= o.bottom / bandRows; ++band)
            ++bandStart_[std::size_t(band) + 1];
    for (std::size_t band = 1; band < bandStart_.size(); ++band)
        bandStart_[band] += bandStart_[band - 1];
    inBand_.resize(bandStart_.back());
    std::vector<unsigned> filled(bandStart_.begin(), bandStart_.end() - 1);
    for (std::size_t k = 0; k < octagons_.size(); ++k)
        for (int band = octagons_[k].top / bandRows; band <= octagons_[k].bottom / bandRows; ++band)
            inBand_[filled[std::size_t(band)]++] = unsigned(k);
}

void PieceOutlines::markBand(int band, ReachedPixels& reached) const {
    const int top = band * bandRows, bottom = std::min(top + bandRows, height_) - 1;
    const std::size_t stride = std::size_t(width_) + 1;
    std::vector<int> counts(stride * std::size_t(bottom - top + 1), 0);
    for (unsigned at = bandStart_[std::size_t(band)]; at < bandStart_[std::size_t(band) + 1];
         ++at) {
        // Every pixel whose centre lies within the octagon. As a row's y is
        // a whole number, the first pixel right of x + y >= low is the one
        // right of low, less y, and so for the other edges.
        const Octagon& o = octagons_[inBand_[at]];
        for (int y = std::max(o.top, top); y <= std::min(o.bottom, bottom); ++y) {
            const int from = std::max({o.left, o.sumLeft - y, o.differenceLeft + y, 0});
            const int to = std::min({o.right, o.sumRight - y, o.differenceRight + y, width_ - 1});
            if (from > to) continue;
            int* row = &counts[std::size_t(y - top) * stride];
            ++row[from];
            --row[to + 1];
        }
    }
    for (int y = top; y <= bottom; ++y) {
        const int* row = &counts[std::size_t(y - top) * stride];
        std::uint8_t* marks = &reached.reached[std::size_t(y) * std::size_t(width_)];
        int covering = 0;
        for (int x = 0; x < width_; ++x) {
            covering += row[x];
            marks[x] = covering > 0;
        }
    }
}

ReachedPixels reachedPixels(const RayCamera& camera, int width, int height,
                            const std::vector<BoundingSphere>& spheres,
                            const std::vector<std::array<unsigned, 2>>& pieces) {
    const PieceOutlines outlines(camera, width, height, spheres, pieces);
    ReachedPixels reached;
    if (outlines.everywhere()) return reached;
    reached.everywhere = false;
    reached.width = width;
    reached.reached.assign(std::size_t(width) * std::size_t(height), 0);
    for (int band = 0; band < outlines.bands(); ++band) outlines.markBand(band, reached);
    return reached;
}
