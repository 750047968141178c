// What a triangle mesh is: its bounding box, signed volume, separate bodies,
// and whether every edge joins exactly two triangles that run along it in
// opposite directions (closed, manifold along edges, consistently wound).
#include "mesh/mesh.h"

#include <tbb/parallel_sort.h>

#include <algorithm>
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
    std::vector<std::uint64_t> edges;
    edges.reserve(3 * mesh.triangles.size());
    double volume = 0.0;
    for (const auto& t : mesh.triangles) {
        const auto& a = mesh.points[t[0]];
        const auto& b = mesh.points[t[1]];
        const auto& c = mesh.points[t[2]];
        for (const auto* p : {&a, &b, &c}) {
            for (int axis = 0; axis < 3; ++axis) {
                shape.low[axis] = std::min(shape.low[axis], double((*p)[axis]));
                shape.high[axis] = std::max(shape.high[axis], double((*p)[axis]));
            }
        }
        const double bx = b[0] - double(a[0]), by = b[1] - double(a[1]), bz = b[2] - double(a[2]);
        const double cx = c[0] - double(a[0]), cy = c[1] - double(a[1]), cz = c[2] - double(a[2]);
        volume += double(a[0]) * (by * cz - bz * cy) + double(a[1]) * (bz * cx - bx * cz) +
                  double(a[2]) * (bx * cy - by * cx);
        for (int i = 0; i < 3; ++i) edges.push_back((std::uint64_t{t[i]} << 32) | t[(i + 1) % 3]);
    }
    shape.volume = volume / 6.0;

    tbb::parallel_sort(edges.begin(), edges.end());
    shape.closed = std::adjacent_find(edges.begin(), edges.end()) == edges.end();
    for (std::size_t n = 0; n < edges.size() && shape.closed; ++n) {
        const std::uint64_t reverse = (edges[n] << 32) | (edges[n] >> 32);
        shape.closed = std::binary_search(edges.begin(), edges.end(), reverse);
    }
    return shape;
}
