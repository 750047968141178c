// The pixels of a picture the ray cast traces: every pixel whose ray meets a
// piece (a sphere, or the hull of a join's two spheres, sampled here as
// spheres along it) is marked, through every kind of camera; and every pixel
// marked lies within a few pixels of one that some piece covers, or little
// would be saved.
#include "raycast/picture_bounds.h"
#include "raycast/raycast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int width = 160, height = 120;

Vector3 pixelRay(const RayCamera& c, int x, int y) {
    const double u = (x + 0.5) / width - 0.5, v = 0.5 - (y + 0.5) / height;
    return {c.direction.x + u * c.right.x + v * c.up.x, c.direction.y + u * c.right.y + v * c.up.y,
            c.direction.z + u * c.right.z + v * c.up.z};
}

// Whether the ray from the eye along `direction` meets the sphere ahead of
// the eye.
bool meets(const Vector3& eye, const Vector3& direction, const BoundingSphere& sphere) {
    const double wx = sphere.x - eye.x, wy = sphere.y - eye.y, wz = sphere.z - eye.z;
    const double dd =
        direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    const double along = (wx * direction.x + wy * direction.y + wz * direction.z) / dd;
    const double ww = wx * wx + wy * wy + wz * wz;
    if (ww <= sphere.radius * sphere.radius) return true;
    if (along <= 0.0) return false;
    return ww - along * along * dd <= sphere.radius * sphere.radius;
}

// A join's hull as the spheres of 65 places between its two; a sphere alone.
std::vector<BoundingSphere> hullSamples(const BoundingSphere& a, const BoundingSphere& b) {
    if (&a == &b) return {a};
    std::vector<BoundingSphere> samples;
    for (int k = 0; k <= 64; ++k) {
        const double s = k / 64.0;
        samples.push_back({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z),
                           a.radius + s * (b.radius - a.radius)});
    }
    return samples;
}

RayCamera perspective(Vector3 eye, Vector3 look, double angleDeg) {
    RayCamera camera;
    EXPECT_TRUE(perspectiveCamera(eye, look, angleDeg, width, height, camera));
    return camera;
}

struct BoundsCase {
    std::string name;
    RayCamera camera;
    std::vector<BoundingSphere> spheres;
    std::vector<std::array<unsigned, 2>> pieces;
};

TEST(PictureBoundsTest, EveryPixelAPieceCoversIsTracedAndLittleElse) {
    // Spheres across the picture, some half out of it, two joins (one long
    // and thin, seen along a slant), and a long join that crosses the
    // picture diagonally.
    const std::vector<BoundingSphere> scattered = {
        {0, 0, 0, 1},     {3, 1, 2, 0.5},   {-4.5, 2, 1, 1.5}, {6.2, -3, 0, 1.2},
        {-2, -3, 4, 0.3}, {4, 3.5, 6, 0.2}, {-6, 4, -1, 0.8}};
    const std::vector<std::array<unsigned, 2>> scatteredPieces = {
        {0, 0}, {1, 2}, {3, 3}, {4, 5}, {6, 6}};
    const std::vector<BoundingSphere> diagonal = {{-7, -4, 2, 0.3}, {7, 5, 4, 0.6}};
    // A sphere behind the eye adds nothing; one across the eye's plane may
    // be anywhere.
    const std::vector<BoundingSphere> aroundEye = {{0, 0, -30, 2}, {0, 0, -20, 3}, {1, 0, 0, 1}};
    const std::vector<BoundingSphere> behindEye = {{0, 0, -30, 2}, {1, 0, 0, 1}};
    // A sphere far narrower than a pixel, on one pixel's ray.
    const RayCamera speckCamera = perspective({1, 2, -20}, {0, 0, 0}, 40);
    const Vector3 ray = pixelRay(speckCamera, 37, 81);
    const std::vector<BoundingSphere> speck = {{speckCamera.eye.x + 10 * ray.x,
                                                speckCamera.eye.y + 10 * ray.y,
                                                speckCamera.eye.z + 10 * ray.z, 1e-4}};
    // Many spheres of many sizes, so that some edge falls close to a
    // block's edge wherever the bounds are drawn too tight.
    std::vector<BoundingSphere> many;
    std::vector<std::array<unsigned, 2>> manyPieces;
    std::mt19937 random(21);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    for (unsigned k = 0; k < 80; ++k) {
        many.push_back({7 * spread(random), 5 * spread(random), 3 + 3 * spread(random),
                        0.6 + 0.5 * spread(random)});
        manyPieces.push_back({k, k});
    }
    RayBounds bounds{-7, 7, -4, 5, -1, 6};
    const std::vector<BoundsCase> cases = {
        {"front", fitCamera(bounds, width, height), scattered, scatteredPieces},
        {"slanted", perspective({9, 6, -14}, {0, 0, 2}, 55), scattered, scatteredPieces},
        {"a diagonal join", fitCamera(bounds, width, height), diagonal, {{0, 1}}},
        {"a diagonal join, slanted", perspective({9, 6, -14}, {0, 0, 2}, 55), diagonal, {{0, 1}}},
        {"close up", perspective({0.5, 0.2, -3}, {0, 0, 0}, 70), scattered, scatteredPieces},
        {"preview", previewCamera(0, 0, 8, width, height), scattered, scatteredPieces},
        {"behind the eye", perspective({0, 0, -20}, {0, 0, 0}, 40), behindEye, {{0, 0}, {1, 1}}},
        {"a join from behind the eye",
         perspective({0, 0, -20}, {0, 0, 0}, 40),
         behindEye,
         {{0, 1}}},
        {"across the eye's plane",
         perspective({0, 0, -20}, {0, 0, 0}, 40),
         aroundEye,
         {{1, 1}, {2, 2}}},
        {"a speck", speckCamera, speck, {{0, 0}}},
        {"many, in front", fitCamera(bounds, width, height), many, manyPieces},
        {"many, slanted", perspective({9, 6, -14}, {0, 0, 2}, 55), many, manyPieces},
    };
    for (const BoundsCase& test : cases) {
        SCOPED_TRACE(test.name);
        const RayCamera& c = test.camera;
        const ReachedPixels reached = reachedPixels(c, width, height, test.spheres, test.pieces);
        std::vector<bool> covers(std::size_t(width * height), false);
        int covered = 0, lost = 0;
        for (const std::array<unsigned, 2>& piece : test.pieces) {
            const std::vector<BoundingSphere> shapes =
                hullSamples(test.spheres[piece[0]], test.spheres[piece[1]]);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const Vector3 direction = pixelRay(c, x, y);
                    bool hit = false;
                    for (const BoundingSphere& s : shapes) hit = hit || meets(c.eye, direction, s);
                    if (!hit) continue;
                    ++covered;
                    if (!reached.reaches(x, y)) ++lost;
                    covers[std::size_t(y * width + x)] = true;
                }
        }
        EXPECT_GT(covered, 0);
        EXPECT_EQ(lost, 0) << "of " << covered << " covered pixels";
        // A marked pixel lies within three pixels of one that a piece
        // covers, where the picture shows some of the model; only around
        // a sphere seen large may a few lie further out, by the corners of
        // its octagon.
        if (reached.everywhere) continue;
        constexpr int slack = 4;
        int strays = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!reached.reaches(x, y)) continue;
                bool near = false;
                for (int ny = std::max(y - slack, 0); ny <= std::min(y + slack, height - 1); ++ny)
                    for (int nx = std::max(x - slack, 0); nx <= std::min(x + slack, width - 1);
                         ++nx)
                        near = near || covers[std::size_t(ny * width + nx)];
                strays += !near;
            }
        EXPECT_LE(strays, covered / 200) << "pixels marked far from every piece";
    }
}

} // namespace
