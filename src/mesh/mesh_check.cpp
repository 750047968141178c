// What a triangle mesh is: its bounding box, signed volume, separate bodies,
// and whether every edge joins exactly two triangles that run along it in
// opposite directions (closed, manifold along edges, consistently wound).
#include "mesh/mesh.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// Disjoint sets of points, joined along the triangles.
class PointSets {
  public:
    explicit PointSets(std::size_t count) : parent_(count) {
        std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
    }
    std::uint32_t find(std::uint32_t point) {
        while (parent_[point] != point) {
            parent_[point] = parent_[parent_[point]];
            point = parent_[point];
        }
        return point;
    }
    void join(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

  private:
    std::vector<std::uint32_t> parent_;
};

} // namespace

std::vector<int> triangleBodies(const TriangleMesh& mesh, int& bodyCount) {
    PointSets sets(mesh.points.size());
    for (const auto& t : mesh.triangles) {
        sets.join(t[0], t[1]);
        sets.join(t[0], t[2]);
    }
    std::vector<int> bodyOfRoot(mesh.points.size(), -1);
    std::vector<int> bodies;
    bodies.reserve(mesh.triangles.size());
    bodyCount = 0;
    for (const auto& t : mesh.triangles) {
        int& body = bodyOfRoot[sets.find(t[0])];
        if (body < 0) body = bodyCount++;
        bodies.push_back(body);
    }
    return bodies;
}

MeshShape measureMesh(const TriangleMesh& mesh) {
    MeshShape shape;
    shape.triangles = mesh.triangles.size();
    triangleBodies(mesh, shape.bodies);
    if (mesh.triangles.empty()) return shape;

    shape.low = {1e300, 1e300, 1e300};
    shape.high = {-1e300, -1e300, -1e300};
    for (const auto& p : mesh.points) {
        for (int axis = 0; axis < 3; ++axis) {
            shape.low[axis] = std::min(shape.low[axis], double(p[axis]));
            shape.high[axis] = std::max(shape.high[axis], double(p[axis]));
        }
    }
    std::vector<std::uint64_t> edges(3 * mesh.triangles.size());
    shape.volume = tbb::parallel_reduce(
                       tbb::blocked_range<std::size_t>(0, mesh.triangles.size(), 4096), 0.0,
                       [&](const tbb::blocked_range<std::size_t>& range, double sum) {
                           for (std::size_t n = range.begin(); n != range.end(); ++n) {
                               const auto& t = mesh.triangles[n];
                               const auto& a = mesh.points[t[0]];
                               const auto& b = mesh.points[t[1]];
                               const auto& c = mesh.points[t[2]];
                               const double bx = b[0] - double(a[0]), by = b[1] - double(a[1]),
                                            bz = b[2] - double(a[2]);
                               const double cx = c[0] - double(a[0]), cy = c[1] - double(a[1]),
                                            cz = c[2] - double(a[2]);
                               sum += double(a[0]) * (by * cz - bz * cy) +
                                      double(a[1]) * (bz * cx - bx * cz) +
                                      double(a[2]) * (bx * cy - by * cx);
                               // Each edge as its two points, smaller first, and which way
                               // it runs.
                               for (int i = 0; i < 3; ++i) {
                                   const std::uint64_t from = t[i], to = t[(i + 1) % 3];
                                   edges[3 * n + i] = from < to ? (from << 32) | (to << 1)
                                                                : (to << 32) | (from << 1) | 1u;
                               }
                           }
                           return sum;
                       },
                       std::plus<double>()) /
                   6.0;

    // Sorted, the edges of a closed, consistently wound mesh come in pairs
    // of the same two points, one running each way.
    tbb::parallel_sort(edges.begin(), edges.end());
    shape.closed = edges.size() % 2 == 0;
    for (std::size_t n = 0; n + 1 < edges.size() && shape.closed; n += 2) {
        const bool pair = (edges[n] | 1u) == edges[n + 1] && (edges[n] & 1u) == 0;
        const bool alone = n + 2 == edges.size() || (edges[n + 2] >> 1) != (edges[n] >> 1);
        shape.closed = pair && alone;
    }
    return shape;
}
