// Folds in the mesh of the mesh tests' five-sphere crease and of random
// models: the faces turned against the exact surface (a face's normal
// against the surface's at the face's centre), with CGAL the pairs of
// faces that cross each other, and how far the faces' centres lie off the
// surface (the farthest, and the 99.9th percentile, in voxels or smallest
// radii). Counts, not times: each runs once.
#include "benches.h"

#include "mesh/distance.h"
#include "mesh/mesh.h"
#include "tests/mesh/crease_model.h"

#include <benchmark/benchmark.h>

#ifdef KEMB_BENCH_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#endif

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Kembs of one to ten spheres walking through a cube 40 units across, radii
// 0.3 to 1.5, each sphere a radius or so on from the one before.
std::vector<MeshSphere> randomModel(int count, unsigned seed) {
    unsigned state = seed;
    auto uniform = [&](double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * double(state >> 8) / double(1u << 24);
    };
    std::vector<MeshSphere> spheres;
    int kemb = 0, left = 0;
    for (int n = 0; n < count; ++n) {
        MeshSphere sphere;
        sphere.radius = uniform(0.3, 1.5);
        if (left == 0) {
            left = 1 + static_cast<int>(uniform(0.0, 10.0));
            ++kemb;
            sphere.x = uniform(-20.0, 20.0);
            sphere.y = uniform(-20.0, 20.0);
            sphere.z = uniform(-20.0, 20.0);
        } else {
            const MeshSphere& last = spheres.back();
            const double step = uniform(0.5, 1.5) * last.radius;
            const double z = uniform(-1.0, 1.0), angle = uniform(0.0, 6.283185307179586);
            const double across = std::sqrt(1.0 - z * z);
            sphere.x = last.x + step * across * std::cos(angle);
            sphere.y = last.y + step * across * std::sin(angle);
            sphere.z = last.z + step * z;
            sphere.joined = true;
        }
        --left;
        sphere.kemb = kemb;
        spheres.push_back(sphere);
    }
    return spheres;
}

// The pieces near each cell of a grid, for the surface's normal near a
// place without a look at every piece.
class NearestPieces {
  public:
    NearestPieces(std::vector<Piece> pieces, double cell)
        : pieces_(std::move(pieces)), cell_(cell) {
        for (std::size_t n = 0; n < pieces_.size(); ++n) {
            const Piece& p = pieces_[n];
            std::array<int, 3> low{}, high{};
            for (int axis = 0; axis < 3; ++axis) {
                const double r = std::max(p.radiusA, p.radiusB) + cell_;
                low[axis] = index(std::min(p.a[axis], p.b[axis]) - r);
                high[axis] = index(std::max(p.a[axis], p.b[axis]) + r);
            }
            for (int i = low[0]; i <= high[0]; ++i)
                for (int j = low[1]; j <= high[1]; ++j)
                    for (int k = low[2]; k <= high[2]; ++k)
                        cells_[key(i, j, k)].push_back(static_cast<std::uint32_t>(n));
        }
    }
    // The union's distance and the normal of its nearest surface point.
    PieceDistance at(const Point3& p) const {
        const auto found = cells_.find(key(index(p[0]), index(p[1]), index(p[2])));
        PieceDistance best{1e300, {}};
        if (found == cells_.end()) return best;
        for (std::uint32_t n : found->second) {
            const PieceDistance there = pieceDistanceAndGradient(pieces_[n], p);
            if (there.distance < best.distance) best = there;
        }
        return best;
    }

  private:
    int index(double at) const { return static_cast<int>(std::floor(at / cell_)); }
    static std::uint64_t key(int i, int j, int k) {
        auto bits = [](int v) { return static_cast<std::uint64_t>(v + (1 << 20)); };
        return (bits(i) << 42) | (bits(j) << 21) | bits(k);
    }
    std::vector<Piece> pieces_;
    double cell_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

struct Folds {
    int turned = 0;           // faces whose normal is against the surface's
    double farthest = 0.0;    // of a face's centre from the surface
    double farthest999 = 0.0; // the 99.9th percentile of that
};

Folds foldsOf(const TriangleMesh& mesh, const NearestPieces& near) {
    Folds folds;
    std::vector<double> away;
    away.reserve(mesh.triangles.size());
    for (const auto& t : mesh.triangles) {
        Point3 c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = {mesh.points[t[i]][0], mesh.points[t[i]][1], mesh.points[t[i]][2]};
        const Point3 u = c[1] - c[0], v = c[2] - c[0];
        const Point3 normal{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                            u[0] * v[1] - u[1] * v[0]};
        const PieceDistance there = near.at((1.0 / 3.0) * (c[0] + c[1] + c[2]));
        folds.turned += dot(normal, there.gradient) <= 0.0;
        folds.farthest = std::max(folds.farthest, std::fabs(there.distance));
        away.push_back(std::fabs(there.distance));
    }
    if (!away.empty()) {
        const auto at = away.begin() + static_cast<long>(0.999 * double(away.size() - 1));
        std::nth_element(away.begin(), at, away.end());
        folds.farthest999 = *at;
    }
    return folds;
}

#ifdef KEMB_BENCH_CGAL
// Pairs of faces that meet other than at a shared edge or corner.
std::size_t crossingPairs(const TriangleMesh& mesh) {
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Surface = CGAL::Surface_mesh<Kernel::Point_3>;
    Surface surface;
    std::vector<Surface::Vertex_index> vertices;
    vertices.reserve(mesh.points.size());
    for (const auto& p : mesh.points) vertices.push_back(surface.add_vertex({p[0], p[1], p[2]}));
    for (const auto& t : mesh.triangles)
        surface.add_face(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
    std::vector<std::pair<Surface::Face_index, Surface::Face_index>> pairs;
    CGAL::Polygon_mesh_processing::self_intersections(surface, std::back_inserter(pairs));
    return pairs.size();
}
#endif

void countFolds(benchmark::State& state, const std::vector<MeshSphere>& spheres, double voxel) {
    MeshSettings settings;
    settings.voxelSize = voxel;
    MeshBuild build;
    for (auto _ : state) build = buildMesh(spheres, settings);
    double thinnest = 0.0;
    const NearestPieces near(modelPieces(spheres, 1.0, thinnest), 2.0);
    state.counters["triangles"] = double(build.shape.triangles);
    state.counters["closed"] = build.shape.closed ? 1 : 0;
    const Folds folds = foldsOf(build.mesh, near);
    state.counters["turned faces"] = folds.turned;
    state.counters["farthest centre, voxels"] = folds.farthest / build.voxel.size;
    double smallest = 1e300;
    for (const MeshSphere& sphere : spheres)
        smallest = std::min(smallest, std::fabs(sphere.radius));
    state.counters["farthest centre, radii"] = folds.farthest / smallest;
    state.counters["99.9 % centre, radii"] = folds.farthest999 / smallest;
#ifdef KEMB_BENCH_CGAL
    state.counters["crossing pairs"] = double(crossingPairs(build.mesh));
#endif
    state.counters["volume error %"] = 100.0 * (build.shape.volume / build.modelVolume - 1.0);
}

} // namespace

void registerMeshFoldBenchmarks() {
    for (double voxel : {0.0, 0.6302704 / 8.0}) {
        const std::string name = std::string("folds/five-sphere crease") +
                                 (voxel > 0.0 ? ", voxel r/8" : ", default voxel");
        benchmark::RegisterBenchmark(
            name.c_str(),
            [voxel](benchmark::State& state) { countFolds(state, fiveSphereCrease, voxel); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    for (unsigned seed : {1u, 2u}) {
        for (double voxel : {0.0, 0.3 / 8.0}) {
            const std::string name = "folds/random 1000 spheres, seed " + std::to_string(seed) +
                                     (voxel > 0.0 ? ", voxel r/8" : ", default voxel");
            benchmark::RegisterBenchmark(name.c_str(),
                                         [seed, voxel](benchmark::State& state) {
                                             countFolds(state, randomModel(1000, seed), voxel);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);
        }
    }
}
