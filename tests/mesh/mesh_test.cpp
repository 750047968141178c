// The mesh of the model's union of spheres and joins: closed shells whose
// points lie on the exact surface and whose volumes are the exact volumes
// of the shapes, one shell per separate body.
#include "mesh/distance.h"
#include "mesh/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

double sphereVolume(double r) {
    return 4.0 / 3.0 * pi * r * r * r;
}

// Two spheres d apart: both, less the lens they share.
double twoSphereVolume(double r1, double r2, double d) {
    const double lens =
        pi * std::pow(r1 + r2 - d, 2) *
        (d * d + 2 * d * r2 - 3 * r2 * r2 + 2 * d * r1 + 6 * r1 * r2 - 3 * r1 * r1) / (12 * d);
    return sphereVolume(r1) + sphereVolume(r2) - lens;
}

// The sweep of a sphere from radius r1 to r2 over d: a cap of each sphere
// and the cone between the circles where the side touches them.
double roundConeVolume(double r1, double r2, double d) {
    const double s = (r1 - r2) / d, c2 = 1.0 - s * s;
    auto cap = [](double r, double h) { return pi * h * h * (3 * r - h) / 3.0; };
    const double height = d * c2;
    const double frustum = pi * height * c2 * (r1 * r1 + r1 * r2 + r2 * r2) / 3.0;
    return cap(r1, r1 * (1 + s)) + cap(r2, r2 * (1 - s)) + frustum;
}

MeshSphere sphere(double x, double y, double z, double r, bool joined, int kemb) {
    MeshSphere s;
    s.x = x;
    s.y = y;
    s.z = z;
    s.radius = r;
    s.joined = joined;
    s.kemb = kemb;
    return s;
}

struct VolumeCase {
    const char* what;
    std::vector<MeshSphere> spheres;
    double voxel; // 0: default
    double volume;
    double tolerance; // relative
    int bodies;
};

TEST(Mesh, ClosedShellsWithTheExactVolume) {
    const std::vector<MeshSphere> single = {sphere(0.3, -0.2, 0.1, 1.0, false, 1)};
    const std::vector<MeshSphere> lens = {sphere(0, 0, 0, 1.0, false, 1),
                                          sphere(1.2, 0.3, 0, 0.8, false, 2)};
    const std::vector<MeshSphere> cone = {sphere(0, 0, 0, 1.0, false, 1),
                                          sphere(1.5, 1.0, 0.5, 0.5, true, 1)};
    const std::vector<MeshSphere> apart = {sphere(0, 0, 0, 1.0, false, 1),
                                           sphere(5, 0, 0, 0.5, false, 2)};
    const double lensVolume = twoSphereVolume(1.0, 0.8, std::hypot(1.2, 0.3));
    const double coneVolume = roundConeVolume(1.0, 0.5, std::sqrt(1.5 * 1.5 + 1.0 + 0.25));
    const std::vector<VolumeCase> cases = {
        {"sphere, default voxel", single, 0.0, sphereVolume(1.0), 0.03, 1},
        {"sphere, voxel r/8", single, 1.0 / 8, sphereVolume(1.0), 0.01, 1},
        {"overlapping spheres, default voxel", lens, 0.0, lensVolume, 0.03, 1},
        {"overlapping spheres, voxel r/8", lens, 0.8 / 8, lensVolume, 0.01, 1},
        {"joined spheres, default voxel", cone, 0.0, coneVolume, 0.03, 1},
        {"joined spheres, voxel r/8", cone, 0.5 / 8, coneVolume, 0.01, 1},
        {"spheres far apart", apart, 0.0, sphereVolume(1.0) + sphereVolume(0.5), 0.03, 2},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.what);
        MeshSettings settings;
        settings.voxelSize = c.voxel;
        const MeshBuild build = buildMesh(c.spheres, settings);
        EXPECT_TRUE(build.shape.closed);
        EXPECT_EQ(build.shape.bodies, c.bodies);
        EXPECT_GT(build.shape.triangles, 100u);
        EXPECT_NEAR(build.shape.volume / c.volume, 1.0, c.tolerance) << build.shape.volume;
        // The model's own volume, which the report measures the mesh's by.
        EXPECT_NEAR(build.modelVolume / c.volume, 1.0, 2.5e-3) << build.modelVolume;
    }
}

TEST(Mesh, SpherePointsLieOnTheSphereWithOutwardNormals) {
    const MeshSphere ball = sphere(0.3, -0.2, 0.1, 1.0, false, 1);
    const MeshBuild build = buildMesh(std::vector<MeshSphere>{ball}, MeshSettings{});
    ASSERT_FALSE(build.mesh.points.empty());
    double worst = 0.0;
    for (std::size_t n = 0; n < build.mesh.points.size(); ++n) {
        const auto& p = build.mesh.points[n];
        const double dx = p[0] - ball.x, dy = p[1] - ball.y, dz = p[2] - ball.z;
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        worst = std::max(worst, std::fabs(r - ball.radius));
        const auto& normal = build.mesh.normals[n];
        EXPECT_GT((normal[0] * dx + normal[1] * dy + normal[2] * dz) / r, 0.999);
    }
    EXPECT_LT(worst, 1e-4);
}

// Where spheres overlap, every point is on one sphere and outside the
// others: each is moved onto the nearest of several pieces.
TEST(Mesh, PointsOfOverlappingSpheresLieOnTheirUnion) {
    const std::vector<MeshSphere> cluster = {
        sphere(0, 0, 0, 1.0, false, 1),        sphere(1.1, 0.2, 0, 0.7, false, 2),
        sphere(0.4, 0.9, 0.3, 0.8, false, 3),  sphere(-0.6, 0.5, -0.7, 0.6, false, 4),
        sphere(0.2, -0.8, 0.6, 0.5, false, 5), sphere(0.9, 0.8, -0.5, 0.4, false, 6),
    };
    const MeshBuild build = buildMesh(cluster, MeshSettings{});
    ASSERT_TRUE(build.shape.closed);
    EXPECT_EQ(build.shape.bodies, 1);
    double worst = 0.0;
    for (const auto& p : build.mesh.points) {
        double nearest = 1e300;
        for (const MeshSphere& s : cluster)
            nearest = std::min(nearest, std::hypot(p[0] - s.x, p[1] - s.y, p[2] - s.z) - s.radius);
        worst = std::max(worst, std::fabs(nearest));
    }
    EXPECT_LT(worst, 1e-4);
}

// The pieces a join leaves: coincident or nested spheres are the larger
// sphere alone, a sphere of radius 0 is nothing, a negative radius is its
// size, the scale multiplies every length, and where the model lies does
// not matter.
TEST(Mesh, DegenerateJoinsAndScale) {
    struct Case {
        const char* what;
        std::vector<MeshSphere> spheres;
        double scale;
        double volume;
    };
    const std::vector<Case> cases = {
        {"coincident centres",
         {sphere(1, 1, 1, 0.5, false, 1), sphere(1, 1, 1, 1.0, true, 1)},
         1.0,
         sphereVolume(1.0)},
        {"nested",
         {sphere(0, 0, 0, 1.0, false, 1), sphere(0.3, 0, 0, 0.5, true, 1)},
         1.0,
         sphereVolume(1.0)},
        {"joined to radius 0",
         {sphere(0, 0, 0, 1.0, false, 1), sphere(3, 0, 0, 0.0, true, 1)},
         1.0,
         sphereVolume(1.0)},
        {"scale 10", {sphere(0, 0, 0, 1.0, false, 1)}, 10.0, sphereVolume(10.0)},
        // As the views and the POV-Ray scene draw it: the radius' size.
        {"negative radii",
         {sphere(0, 0, 0, -1.0, false, 1), sphere(1.5, 1.0, 0.5, -0.5, true, 1)},
         1.0,
         roundConeVolume(1.0, 0.5, std::sqrt(1.5 * 1.5 + 1.0 + 0.25))},
        {"far from the origin", {sphere(-3000, 2000, 500, 1.0, false, 1)}, 1.0, sphereVolume(1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshSettings settings;
        settings.scale = c.scale;
        const MeshBuild build = buildMesh(c.spheres, settings);
        EXPECT_TRUE(build.shape.closed);
        EXPECT_EQ(build.shape.bodies, 1);
        EXPECT_NEAR(build.shape.volume / c.volume, 1.0, 0.03);
    }
}

// The grid holds only the band around the surface: spheres far apart in a
// box of 10^17 voxels keep the voxel asked, and the mesh is made at it.
TEST(Mesh, AWideSparseModelKeepsItsVoxel) {
    const std::vector<MeshSphere> spheres = {
        sphere(0, 0, 0, 0.001, false, 1), sphere(100, 0, 0, 0.001, false, 2),
        sphere(0, 100, 0, 0.001, false, 3), sphere(0, 0, 100, 0.001, false, 4)};
    const MeshBuild build = buildMesh(spheres, MeshSettings{});
    EXPECT_EQ(build.voxel.limit, VoxelLimit::None);
    EXPECT_EQ(build.voxel.size, 0.001 / 4);
    EXPECT_EQ(build.shape.bodies, 4);
    EXPECT_TRUE(build.shape.closed);
    EXPECT_NEAR(build.shape.volume / (4 * sphereVolume(0.001)), 1.0, 0.05);
    EXPECT_EQ(meshReportText(build).find("raised"), std::string::npos);
}

// A grid too large is one whose band holds more than 2^27 voxels (about
// four voxels through a surface of the pieces' summed areas), which is
// more than 2^22 voxels across, or whose pieces' boxes meet more than 2^24
// top blocks of 64^3 voxels; the voxel grows by steps of 2 % until none is,
// and the report says from what, to what, and why.
TEST(Mesh, AVoxelTooSmallForTheGridIsRaised) {
    struct Case {
        const char* what;
        std::vector<MeshSphere> spheres;
        double asked;
        VoxelLimit limit;
        double needed; // at the voxel asked
        double least;  // the smallest voxel under the limit
        const char* why;
    };
    const double band = 2 * 2.0; // voxels through the surface
    const double radius = 10.0, asked = 0.001;
    const double bandVoxels = band * 4 * pi * radius * radius / (asked * asked);
    // A join from the origin to (100, 100, 100): its box is 100 mm a side.
    const double blockSize = 64 * 0.01 / 4;
    const double blocks = std::pow(std::floor(100.0 / blockSize + 0.5 + 4.5 / 64) + 2, 3);
    const std::vector<Case> cases = {
        {"a surface too large",
         {sphere(0, 0, 0, radius, false, 1)},
         asked,
         VoxelLimit::Surface,
         bandVoxels,
         asked * std::sqrt(bandVoxels / largestGridVoxels),
         "the band around the surface would hold about 5.03e+09 voxels"},
        {"too far across",
         {sphere(0, 0, 0, 0.001, false, 1), sphere(10000, 0, 0, 0.001, false, 2)},
         0.0,
         VoxelLimit::Span,
         10000.002 / 0.00025 + 9,
         10000.002 / (largestGridSpan - 9),
         "the model would be 4e+07 voxels across"},
        {"a long thin join across the box",
         {sphere(0, 0, 0, 0.01, false, 1), sphere(100, 100, 100, 0.01, true, 1)},
         0.0,
         VoxelLimit::Blocks,
         blocks,
         100.0 / (64 * std::cbrt(largestBlockCount)),
         "the boxes of the spheres and joins would meet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshSettings settings;
        settings.voxelSize = c.asked;
        const MeshVoxel voxel = meshVoxelFor(c.spheres, settings);
        EXPECT_EQ(voxel.limit, c.limit);
        EXPECT_NEAR(voxel.needed / c.needed, 1.0, 0.01);
        EXPECT_GE(voxel.size, 0.99 * c.least);
        EXPECT_LE(voxel.size, 1.03 * c.least);
        const std::string text = voxelRaisedText(voxel);
        char from[80];
        std::snprintf(from, sizeof from, "voxel size raised from %.6g mm to %.6g mm: at %.6g mm ",
                      voxel.first, voxel.size, voxel.first);
        EXPECT_EQ(text.rfind(from, 0), 0u) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
}

TEST(Mesh, EmptyModelAndRadiusZeroGiveNoTriangles) {
    for (const std::vector<MeshSphere>& spheres :
         {std::vector<MeshSphere>{},
          std::vector<MeshSphere>{sphere(0, 0, 0, 0.0, false, 1), sphere(1, 0, 0, 0.0, true, 1)}}) {
        const MeshBuild build = buildMesh(spheres, MeshSettings{});
        EXPECT_TRUE(build.empty);
        EXPECT_EQ(build.shape.triangles, 0u);
        EXPECT_NE(meshReportText(build).find("empty model"), std::string::npos);
    }
}

// Adaptivity thins the triangles out where the surface is flat enough and
// leaves the shell closed.
TEST(Mesh, AdaptivityGivesFewerTrianglesOfTheSameShell) {
    const std::vector<MeshSphere> kemb = {sphere(0, 0, 0, 1.0, false, 1),
                                          sphere(3, 1, 0, 0.8, true, 1)};
    const MeshBuild fine = buildMesh(kemb, MeshSettings{});
    MeshSettings settings;
    settings.adaptivity = 0.1;
    const MeshBuild coarse = buildMesh(kemb, settings);
    EXPECT_LT(coarse.shape.triangles * 2, fine.shape.triangles);
    EXPECT_TRUE(coarse.shape.closed);
    EXPECT_EQ(coarse.shape.bodies, 1);
    EXPECT_NEAR(coarse.shape.volume / fine.shape.volume, 1.0, 0.03);
}

// The report names the triangles, bodies, box, volume and thinnest join
// (its width), and warns of a join too thin to print at the chosen scale.
TEST(Mesh, ReportWarnsOfJoinsTooThinToPrint) {
    const std::vector<MeshSphere> kemb = {sphere(0, 0, 0, 1.0, false, 1),
                                          sphere(2, 0, 0, 0.3, true, 1)};
    struct Case {
        double scale;
        const char* join;
        bool warning;
    };
    for (const Case& c : {Case{0.5, "thinnest join: 0.3 mm across", true},
                          Case{1.0, "thinnest join: 0.6 mm across", false}}) {
        SCOPED_TRACE(c.join);
        MeshSettings settings;
        settings.scale = c.scale;
        const MeshBuild build = buildMesh(kemb, settings);
        const std::string report = meshReportText(build);
        EXPECT_NE(report.find("triangles: " + std::to_string(build.shape.triangles) + "\n"),
                  std::string::npos);
        EXPECT_NE(report.find("bodies: 1\n"), std::string::npos);
        EXPECT_NE(report.find(c.join), std::string::npos) << report;
        EXPECT_EQ(report.find("warning: the thinnest join") != std::string::npos, c.warning);
    }
}

// The shell check itself, on tetrahedra far apart: closed and one body
// each as they are, not closed with a face missing, turned over or twice.
// Two of them, and enough that the points, edges and shells are many
// workers' shares, with the fault in the last of them.
TEST(Mesh, ShellCheckFindsOpenAndBadlyWoundMeshes) {
    for (int count : {2, 12000}) {
        SCOPED_TRACE(count);
        TriangleMesh mesh;
        for (int n = 0; n < count; ++n) {
            const float x = 10.0f * static_cast<float>(n % 100);
            const float y = 10.0f * static_cast<float>(n / 100);
            const auto first = static_cast<std::uint32_t>(mesh.points.size());
            for (const std::array<float, 3>& p :
                 {std::array<float, 3>{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}, {x, y, 1}})
                mesh.points.push_back(p);
            for (const std::array<std::uint32_t, 3>& t :
                 {std::array<std::uint32_t, 3>{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}})
                mesh.triangles.push_back({first + t[0], first + t[1], first + t[2]});
        }
        mesh.normals.resize(mesh.points.size());
        mesh.pointKemb.assign(mesh.points.size(), 1);
        struct Case {
            const char* what;
            void (*change)(TriangleMesh&);
            bool closed;
        };
        for (const Case& c : {
                 Case{"whole", [](TriangleMesh&) {}, true},
                 Case{"a face missing", [](TriangleMesh& m) { m.triangles.pop_back(); }, false},
                 Case{"a face turned over",
                      [](TriangleMesh& m) {
                          auto& t = m.triangles[m.triangles.size() - 3];
                          std::swap(t[0], t[1]);
                      },
                      false},
                 Case{"a face twice",
                      [](TriangleMesh& m) {
                          m.triangles.push_back(m.triangles[m.triangles.size() - 2]);
                      },
                      false},
                 // As an STL has them: every face with points of its own.
                 Case{"points by place",
                      [](TriangleMesh& m) {
                          TriangleMesh apart;
                          for (const auto& t : m.triangles) {
                              const auto first = static_cast<std::uint32_t>(apart.points.size());
                              for (std::uint32_t point : t) apart.points.push_back(m.points[point]);
                              apart.triangles.push_back({first, first + 1, first + 2});
                          }
                          apart.normals.resize(apart.points.size());
                          apart.pointKemb.assign(apart.points.size(), 1);
                          m = apart;
                      },
                      true},
                 Case{"a point moved onto another",
                      [](TriangleMesh& m) {
                          const std::size_t last = m.points.size() - 1;
                          m.points[last] = m.points[last - 2];
                      },
                      false},
             }) {
            SCOPED_TRACE(c.what);
            TriangleMesh changed = mesh;
            c.change(changed);
            const MeshShape shape = measureMesh(changed);
            EXPECT_EQ(shape.closed, c.closed);
            if (c.closed) {
                EXPECT_EQ(shape.bodies, count);
                EXPECT_NEAR(shape.volume, count / 6.0, 1e-9 * count);
            }
        }
    }
}

// A model as the grid snap makes it: centres on a 0.1 grid and radii of
// 0.2 to 0.7, so that sphere surfaces pass through the grid's nodes; runs
// of joined spheres among single ones.
std::vector<MeshSphere> snappedModel(int count, unsigned seed) {
    std::vector<MeshSphere> spheres;
    unsigned state = seed;
    auto next = [&](int below) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<unsigned>(below));
    };
    int kemb = 0;
    for (int n = 0; n < count; ++n) {
        const bool joined = n > 0 && next(3) != 0;
        if (!joined) ++kemb;
        const MeshSphere& last = spheres.empty() ? MeshSphere{} : spheres.back();
        const double x = joined ? last.x + 0.1 * (next(9) - 4) : 0.1 * (next(60) - 30);
        const double y = joined ? last.y + 0.1 * (next(9) - 4) : 0.1 * (next(60) - 30);
        const double z = joined ? last.z + 0.1 * (next(9) - 4) : 0.1 * (next(60) - 30);
        spheres.push_back(sphere(x, y, z, 0.1 * (2 + next(6)), joined, kemb));
    }
    return spheres;
}

// The facets of a binary STL, each as three corners.
std::vector<std::array<std::array<float, 3>, 3>> stlFacets(const std::string& bytes) {
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    std::vector<std::array<std::array<float, 3>, 3>> facets(count);
    for (std::uint32_t n = 0; n < count; ++n)
        std::memcpy(facets[n].data(), bytes.data() + 84 + 50 * std::size_t{n} + 12, 36);
    return facets;
}

// On models whose spheres pass through the grid's nodes, no triangle has
// zero area and the STL, whose facets share no points, has every edge in
// exactly two facets by its corners' coordinates.
TEST(Mesh, SnappedModelsGiveNoDegenerateTriangles) {
    struct Case {
        const char* what;
        std::vector<MeshSphere> spheres;
    };
    for (const Case& c :
         {Case{"two spheres", {sphere(0, 0, 0, 0.2, false, 1), sphere(1, 0, 0, 0.3, false, 2)}},
          Case{"300 snapped spheres", snappedModel(300, 7)}}) {
        SCOPED_TRACE(c.what);
        const MeshBuild build = buildMesh(c.spheres, MeshSettings{});
        EXPECT_EQ(build.shape.degenerate, 0u);
        EXPECT_TRUE(build.shape.closed);
        const auto files = meshFileContents("m.stl", build.mesh, MeshFormat::Stl);
        std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> edges;
        int degenerate = 0;
        for (const auto& facet : stlFacets(files.front().second)) {
            for (int i = 0; i < 3; ++i) {
                auto a = facet[i], b = facet[(i + 1) % 3];
                if (a == b) ++degenerate;
                if (b < a) std::swap(a, b);
                ++edges[{a, b}];
            }
        }
        EXPECT_EQ(degenerate, 0);
        int notInTwo = 0;
        for (const auto& [edge, count] : edges) notInTwo += count != 2;
        EXPECT_EQ(notInTwo, 0);
    }
}

// Spheres of radius 1 all over a ball of radius 4: one body with one void.
std::vector<MeshSphere> hollowBall() {
    std::vector<MeshSphere> spheres;
    const int count = 300;
    for (int n = 0; n < count; ++n) {
        const double y = 1.0 - 2.0 * (n + 0.5) / count, across = std::sqrt(1.0 - y * y);
        const double angle = n * pi * (3.0 - std::sqrt(5.0));
        spheres.push_back(sphere(4 * across * std::cos(angle), 4 * y, 4 * across * std::sin(angle),
                                 1.0, false, 1));
    }
    return spheres;
}

// A body is an outer shell with the voids inside it: a hollow ball is one
// body with one void, and a ball inside it is a second body.
TEST(Mesh, BodiesCountOuterShellsAndTheirVoids) {
    std::vector<MeshSphere> withCore = hollowBall();
    withCore.push_back(sphere(0, 0, 0, 1.5, false, 2));
    struct Case {
        const char* what;
        std::vector<MeshSphere> spheres;
        int bodies, voids;
        std::size_t meshBodies; // bodies as bodyTriangles gives them
    };
    for (const Case& c : {Case{"hollow ball", hollowBall(), 1, 1, 1},
                          Case{"hollow ball with a core", withCore, 2, 1, 2}}) {
        SCOPED_TRACE(c.what);
        const MeshBuild build = buildMesh(c.spheres, MeshSettings{});
        EXPECT_TRUE(build.shape.closed);
        EXPECT_EQ(build.shape.bodies, c.bodies);
        EXPECT_EQ(build.shape.voids, c.voids);
        EXPECT_EQ(bodyTriangles(build.mesh).size(), c.meshBodies);
        EXPECT_NE(meshReportText(build).find("bodies: " + std::to_string(c.bodies) +
                                             "\nvoids: " + std::to_string(c.voids) + "\n"),
                  std::string::npos);
    }
}

// The report gives the model's own bounds, not the mesh's just inside
// them, and the mesh's volume beside the model's, with a warning when the
// mesh has lost more than 1 % of it.
TEST(Mesh, ReportGivesTheModelsBoundsAndTheVolumeLost) {
    const std::vector<MeshSphere> kemb = {sphere(0, 0, 0, 1.0, false, 1),
                                          sphere(3, 1, 0, 0.8, true, 1)};
    const std::string bounds =
        "bounding box: x -1 .. 3.8, y -1 .. 1.8, z -1 .. 1 mm (4.8 x 2.8 x 2 mm)\n";
    struct Case {
        double voxel, adaptivity;
        bool warning;
    };
    for (const Case& c : {Case{0.1, 0.0, false}, Case{0.1, 1.0, true}}) {
        SCOPED_TRACE(c.adaptivity);
        MeshSettings settings;
        settings.voxelSize = c.voxel;
        settings.adaptivity = c.adaptivity;
        const MeshBuild build = buildMesh(kemb, settings);
        const std::string report = meshReportText(build);
        EXPECT_NE(report.find(bounds), std::string::npos) << report;
        char volume[128];
        std::snprintf(volume, sizeof volume, "volume: %.6g mm^3, the model's %.6g mm^3 (%+.2f %%)",
                      build.shape.volume, build.modelVolume,
                      100.0 * (build.shape.volume / build.modelVolume - 1.0));
        EXPECT_NE(report.find(volume), std::string::npos) << report;
        EXPECT_EQ(report.find("warning: the mesh has ") != std::string::npos, c.warning) << report;
    }
}

} // namespace
