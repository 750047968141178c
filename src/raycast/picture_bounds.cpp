// The regions of a picture its pieces may cover. A sphere seen through the camera
// covers an ellipse of the picture; the rectangle around it comes from the
// two planes through the eye that touch the sphere along each of the
// picture's axes. A join lies within the hull of its two spheres, and so
// within the rectangle around both of theirs. The rectangles are summed
// into blocks of pixels through a table of differences, four entries a
// piece, so that large pieces cost no more than small ones.
#include "raycast/picture_bounds.h"
#include "raycast/vectors.h"

#include <algorithm>
#include <cmath>

namespace {

struct PixelRect {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; empty when right < left
};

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

// The range of a picture coordinate (the one `axis` gives, over depth) that
// the sphere spans, from the planes through the eye that touch it: the
// roots of (a - s g)^2 = r^2 |axis - s depth|^2 in s.
bool coordinateRange(const Vector3& axis, const Vector3& depth, const Vector3& seen, double radius,
                     double& low, double& high) {
    const double a = dot(axis, seen), g = dot(depth, seen), rr = radius * radius;
    const double quadratic = g * g - rr * dot(depth, depth);
    const double half = a * g - rr * dot(axis, depth);
    const double constant = a * a - rr * dot(axis, axis);
    const double discriminant = half * half - quadratic * constant;
    if (!(quadratic > 0.0) || !(discriminant >= 0.0)) return false;
    const double root = std::sqrt(discriminant);
    low = (half - root) / quadratic;
    high = (half + root) / quadratic;
    return std::isfinite(low) && std::isfinite(high);
}

// A pixel coordinate held within [-2, limit + 1] before it becomes an int.
int pixelBound(double pixel, int limit) {
    return int(std::clamp(pixel, -2.0, double(limit) + 1.0));
}

PixelRect sphereRect(const PictureAxes& axes, const RayCamera& camera, int width, int height,
                     const BoundingSphere& sphere) {
    const PixelRect everything{0, 0, width - 1, height - 1};
    const Vector3 centre{sphere.x, sphere.y, sphere.z};
    const Vector3 seen = centre - camera.eye;
    // Room for the rounding of the rays, the spheres and the tracing.
    const double margin =
        1e-4 * sphere.radius + 1e-5 * (length(seen) + length(centre) + length(camera.eye));
    const double radius = sphere.radius + margin;
    if (!std::isfinite(radius)) return everything;
    // A ray reaches only what lies ahead of the plane of the eye; a sphere
    // across that plane may cover the whole picture.
    const double ahead = dot(axes.depth, seen), reach = radius * length(axes.depth);
    if (ahead < -reach) return {};
    if (!(ahead > reach)) return everything;
    double uLow = 0.0, uHigh = 0.0, vLow = 0.0, vHigh = 0.0;
    if (!coordinateRange(axes.across, axes.depth, seen, radius, uLow, uHigh) ||
        !coordinateRange(axes.upward, axes.depth, seen, radius, vLow, vHigh))
        return everything;
    // The pixel whose centre is at u lies at (u + 1/2) width - 1/2, and so
    // for v downwards; a pixel more on each side.
    PixelRect rect;
    rect.left = pixelBound(std::floor((uLow + 0.5) * width - 0.5) - 1.0, width);
    rect.right = pixelBound(std::ceil((uHigh + 0.5) * width - 0.5) + 1.0, width);
    rect.top = pixelBound(std::floor((0.5 - vHigh) * height - 0.5) - 1.0, height);
    rect.bottom = pixelBound(std::ceil((0.5 - vLow) * height - 0.5) + 1.0, height);
    return rect;
}

} // namespace

ReachedBlocks reachedBlocks(const RayCamera& camera, int width, int height,
                            const std::vector<BoundingSphere>& spheres,
                            const std::vector<std::array<unsigned, 2>>& pieces) {
    const PictureAxes axes = pictureAxes(camera);
    if (!axes.usable || width < 1 || height < 1) return {};
    std::vector<PixelRect> rects(spheres.size());
    for (std::size_t k = 0; k < spheres.size(); ++k)
        rects[k] = sphereRect(axes, camera, width, height, spheres[k]);

    // Each piece's rectangle, in blocks, adds one at its top left block and
    // takes it away past its right and bottom edges; the sums along rows
    // and then columns count the pieces over each block.
    constexpr int side = ReachedBlocks::side;
    const int across = (width + side - 1) / side, down = (height + side - 1) / side;
    const std::size_t stride = std::size_t(across) + 1;
    std::vector<int> count(stride * (std::size_t(down) + 1), 0);
    auto at = [&](int x, int y) -> int& { return count[std::size_t(y) * stride + std::size_t(x)]; };
    for (const std::array<unsigned, 2>& piece : pieces) {
        const PixelRect &a = rects[piece[0]], &b = rects[piece[1]];
        const int left = std::max(std::min(a.left, b.left), 0) / side;
        const int top = std::max(std::min(a.top, b.top), 0) / side;
        const int right = std::max(a.right, b.right), bottom = std::max(a.bottom, b.bottom);
        if (right < 0 || bottom < 0) continue;
        const int end = std::min(right, width - 1) / side + 1;
        const int foot = std::min(bottom, height - 1) / side + 1;
        if (end <= left || foot <= top) continue;
        ++at(left, top);
        --at(end, top);
        --at(left, foot);
        ++at(end, foot);
    }
    ReachedBlocks blocks;
    blocks.everywhere = false;
    blocks.across = across;
    blocks.reached.resize(std::size_t(across) * std::size_t(down));
    for (int y = 0; y < down; ++y) {
        int row = 0;
        for (int x = 0; x < across; ++x) {
            row += at(x, y);
            at(x, y) = row + (y > 0 ? at(x, y - 1) : 0);
            blocks.reached[std::size_t(y) * std::size_t(across) + std::size_t(x)] = at(x, y) > 0;
        }
    }
    return blocks;
}
