// Where two pieces of a model meet at a crease, the mesh follows the crease
// without folding: every face turns outward, as the surface does at the
// face's centre, and the face's centre stays near the surface. The surface
// here is worked out on its own, not by the module's distance routines: a
// sphere's distance, and a round cone's from the closed form in the plane
// through its axis.
#include "mesh/mesh.h"
#include "tests/mesh/crease_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

Vec minus(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dotOf(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const Vec& a) {
    return std::sqrt(dotOf(a, a));
}

// The signed distance to a sphere swept from (a, ra) to (b, rb), |ra - rb|
// less than the centres' distance: in the plane through the axis, the
// point's foot on the axis and its distance from it decide whether the
// nearest surface point is on the cap of a, the cap of b or the side.
double roundConeDistance(const Vec& p, const Vec& a, double ra, const Vec& b, double rb) {
    const Vec ba = minus(b, a), pa = minus(p, a);
    const double l2 = dotOf(ba, ba), rr = ra - rb, a2 = l2 - rr * rr, il2 = 1.0 / l2;
    const double y = dotOf(pa, ba), z = y - l2;
    const Vec off{pa[0] * l2 - ba[0] * y, pa[1] * l2 - ba[1] * y, pa[2] * l2 - ba[2] * y};
    const double x2 = dotOf(off, off), y2 = y * y * l2, z2 = z * z * l2;
    const double k = (rr > 0 ? 1.0 : rr < 0 ? -1.0 : 0.0) * rr * rr * x2;
    if ((z > 0 ? 1.0 : z < 0 ? -1.0 : 0.0) * a2 * z2 > k) return std::sqrt(x2 + z2) * il2 - rb;
    if ((y > 0 ? 1.0 : y < 0 ? -1.0 : 0.0) * a2 * y2 < k) return std::sqrt(x2 + y2) * il2 - ra;
    return (std::sqrt(x2 * a2 * il2) + y * rr) * il2 - ra;
}

// The union of a model's spheres and of the round cones of its joins.
struct Union {
    std::vector<MeshSphere> spheres;

    double distance(const Vec& p) const {
        double best = 1e300;
        for (std::size_t i = 0; i < spheres.size(); ++i) {
            const MeshSphere& s = spheres[i];
            const Vec c{s.x, s.y, s.z};
            best = std::min(best, norm(minus(p, c)) - s.radius);
            if (i == 0 || !s.joined) continue;
            const MeshSphere& t = spheres[i - 1];
            best = std::min(best, roundConeDistance(p, {t.x, t.y, t.z}, t.radius, c, s.radius));
        }
        return best;
    }
    // By central differences, a step far below the mesh's scale.
    Vec gradient(const Vec& p, double step) const {
        Vec g{};
        for (int axis = 0; axis < 3; ++axis) {
            Vec ahead = p, behind = p;
            ahead[axis] += step;
            behind[axis] -= step;
            g[axis] = (distance(ahead) - distance(behind)) / (2.0 * step);
        }
        return g;
    }
};

struct Folds {
    int turned = 0;        // faces whose normal is against the surface's gradient
    double farthest = 0.0; // of face centres from the surface
};

Folds foldsOf(const TriangleMesh& mesh, const Union& shape, double step) {
    Folds folds;
    for (const auto& t : mesh.triangles) {
        std::array<Vec, 3> corner;
        for (int i = 0; i < 3; ++i)
            for (int axis = 0; axis < 3; ++axis) corner[i][axis] = mesh.points[t[i]][axis];
        const Vec u = minus(corner[1], corner[0]), v = minus(corner[2], corner[0]);
        const Vec normal{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
        Vec centre{};
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] = (corner[0][axis] + corner[1][axis] + corner[2][axis]) / 3.0;
        if (dotOf(normal, shape.gradient(centre, step)) <= 0.0) ++folds.turned;
        folds.farthest = std::max(folds.farthest, std::fabs(shape.distance(centre)));
    }
    return folds;
}

TEST(MeshCrease, NoFaceTurnsAgainstTheSurface) {
    struct Case {
        const char* what;
        std::vector<MeshSphere> spheres;
        double voxel; // 0: a quarter of the smallest radius
    };
    const double smallest = 0.6302704;
    const std::vector<Case> cases = {
        {"five spheres, default voxel", fiveSphereCrease, 0.0},
        {"five spheres, voxel r/8", fiveSphereCrease, smallest / 8.0},
        {"five spheres, voxel r/3", fiveSphereCrease, smallest / 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshSettings settings;
        settings.voxelSize = c.voxel;
        const MeshBuild build = buildMesh(c.spheres, settings);
        ASSERT_TRUE(build.shape.closed);
        const Folds folds = foldsOf(build.mesh, Union{c.spheres}, 1e-7);
        EXPECT_EQ(folds.turned, 0);
        EXPECT_LT(folds.farthest, 0.5 * build.voxel.size);
    }
}

} // namespace
