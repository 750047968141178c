// The unfolding of a face turned against the surface never makes faces
// cross: a swap of diagonals that would turn the fold back but pass through
// another face is refused, and the fold is mended another way.
#include "mesh/unfold.h"
#include "tests/mesh/crease_model.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Vec = std::array<double, 3>;
using Triangle = std::array<std::uint32_t, 3>;

Vec at(const TriangleMesh& mesh, std::uint32_t point) {
    return {mesh.points[point][0], mesh.points[point][1], mesh.points[point][2]};
}

// Six times the signed volume of the tetrahedron p, a, b, c.
double volume(const Vec& p, const Vec& a, const Vec& b, const Vec& c) {
    const Vec u{a[0] - p[0], a[1] - p[1], a[2] - p[2]}, v{b[0] - p[0], b[1] - p[1], b[2] - p[2]},
        w{c[0] - p[0], c[1] - p[1], c[2] - p[2]};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Whether the segment from p to q passes through the inside of triangle
// abc: its ends on either side of the plane, and the line on the same side
// of all three edges.
bool piercesTriangle(const Vec& p, const Vec& q, const Vec& a, const Vec& b, const Vec& c) {
    if (volume(p, a, b, c) * volume(q, a, b, c) >= 0.0) return false;
    const double x = volume(p, q, a, b), y = volume(p, q, b, c), z = volume(p, q, c, a);
    return (x > 0 && y > 0 && z > 0) || (x < 0 && y < 0 && z < 0);
}

// Pairs of faces of which one has an edge, not at a corner they share,
// through the other.
int crossingPairs(const TriangleMesh& mesh) {
    int pairs = 0;
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        for (std::size_t j = i + 1; j < mesh.triangles.size(); ++j) {
            const Triangle& s = mesh.triangles[i];
            const Triangle& t = mesh.triangles[j];
            auto edgeThrough = [&](const Triangle& e, const Triangle& f) {
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t from = e[k], to = e[(k + 1) % 3];
                    auto inF = [&](std::uint32_t point) {
                        return point == f[0] || point == f[1] || point == f[2];
                    };
                    if (inF(from) || inF(to)) continue;
                    if (piercesTriangle(at(mesh, from), at(mesh, to), at(mesh, f[0]),
                                        at(mesh, f[1]), at(mesh, f[2])))
                        return true;
                }
                return false;
            };
            if (edgeThrough(s, t) || edgeThrough(t, s)) ++pairs;
        }
    }
    return pairs;
}

TEST(MeshUnfold, NoChangeMakesFacesCross) {
    // A patch of surface facing +z. Face (b, a, d) is folded under (a, b, c):
    // d lies over the inside of abc. Swapping their diagonal ab for cd
    // would turn both up again, but the new face (c, a, d) would be pierced
    // by the upright face (c, p, q) that rises from c between abc and where
    // cad would be. Below a and b, f closes the patch, so that a collapse
    // of a into d (or d into a) can mend the fold instead.
    TriangleMesh mesh;
    mesh.points = {
        {-1.0f, 0.0f, 0.0f},  // a
        {1.0f, 0.0f, 0.0f},   // b
        {0.0f, 1.0f, 0.0f},   // c
        {0.0f, 0.5f, 0.1f},   // d
        {0.0f, -1.0f, 0.0f},  // f
        {-0.1f, 0.6f, 0.03f}, // p
        {-0.1f, 0.55f, 0.5f}, // q
    };
    mesh.triangles = {{0, 1, 2}, {1, 0, 3}, {3, 0, 4}, {1, 3, 4}, {2, 5, 6}};
    mesh.normals.assign(mesh.points.size(), {0.0f, 0.0f, 1.0f});
    mesh.pointKemb.assign(mesh.points.size(), 1);
    ASSERT_EQ(crossingPairs(mesh), 0);

    // No pieces: every face asks for the surface's normal, which is +z.
    const std::vector<std::uint32_t> noPiece(mesh.points.size(), 0);
    std::vector<float> unknown(mesh.points.size(), -std::numeric_limits<float>::infinity());
    SurfaceNormals up;
    up.pointPiece = noPiece;
    up.pointSecond = noPiece;
    up.pointOthers = &unknown;
    up.nearest = [](const void*, const Point3&) { return Point3{0.0, 0.0, 1.0}; };

    std::vector<std::uint8_t> look(mesh.points.size(), 0);
    look[3] = 1; // d: the folded face's corner
    ASSERT_EQ(markTurnedFaces(mesh, up, look), 1u);
    EXPECT_EQ(unfoldFaces(mesh, up, look), 0u);
    EXPECT_EQ(crossingPairs(mesh), 0);
    for (const Triangle& t : mesh.triangles) EXPECT_TRUE(facesTheSurface(mesh, t, up));
}

// The turned faces of a round are repaired a region at a time on the workers: the
// mesh is the same on one worker as on many.
TEST(MeshUnfold, TheMeshDoesNotDependOnTheNumberOfWorkers) {
    // A kemb winding through itself, its spheres of many sizes: creases
    // all over.
    std::vector<MeshSphere> winding;
    for (int n = 0; n < 60; ++n) {
        const double t = 0.37 * n;
        winding.push_back(MeshSphere{6.0 * std::cos(t) + 0.9 * std::sin(3.1 * t),
                                     6.0 * std::sin(1.3 * t), 2.5 * std::cos(0.7 * t),
                                     0.6 + 0.5 * std::fabs(std::sin(2.3 * t)), n % 7 != 0, 1});
    }
    struct Case {
        const char* what;
        std::vector<MeshSphere> spheres;
        double voxel; // 0: a quarter of the smallest radius
    };
    const std::vector<Case> cases = {
        {"five spheres, voxel r/8", fiveSphereCrease, 0.6302704 / 8.0},
        {"a winding kemb, fine voxel", winding, 0.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshSettings settings;
        settings.voxelSize = c.voxel;
        MeshBuild one;
        {
            const tbb::global_control workers(tbb::global_control::max_allowed_parallelism, 1);
            one = buildMesh(c.spheres, settings);
        }
        const MeshBuild many = buildMesh(c.spheres, settings);
        ASSERT_GT(many.mesh.triangles.size(), 0u);
        EXPECT_TRUE(one.mesh.points == many.mesh.points);
        EXPECT_TRUE(one.mesh.triangles == many.mesh.triangles);
    }
}

} // namespace
