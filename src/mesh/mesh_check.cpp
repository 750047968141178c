// What a triangle mesh is: its bounding box, signed volume, separate bodies,
// and whether every edge joins exactly two triangles that run along it in
// opposite directions (closed, manifold along edges, consistently wound).
#include "mesh/mesh.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_scan.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <span>

namespace {

// Disjoint sets of points, joined along the triangles by every worker at
// once. A set's root is its smallest point: a join links the larger root
// under the smaller one (a compare-and-swap, tried again if another join
// got there first), and a point's parent is never above it, so the sets and
// their roots come out as one thread joining them in turn would make them.
class PointSets {
  public:
    PointSets(std::size_t pointCount, std::span<const std::array<std::uint32_t, 3>> triangles)
        : parent_(pointCount) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, parent_.size(), 1 << 16), [&](const auto& range) {
                for (std::size_t n = range.begin(); n != range.end(); ++n)
                    parent_[n].store(static_cast<std::uint32_t>(n), std::memory_order_relaxed);
            });
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 1 << 14),
                          [&](const auto& range) {
                              for (std::size_t n = range.begin(); n != range.end(); ++n) {
                                  const auto& t = triangles[n];
                                  join(t[0], t[1]);
                                  join(t[0], t[2]);
                              }
                          });
    }
    std::uint32_t find(std::uint32_t point) {
        for (;;) {
            std::uint32_t up = parent_[point].load(std::memory_order_relaxed);
            if (up == point) return point;
            const std::uint32_t above = parent_[up].load(std::memory_order_relaxed);
            if (above != up)
                parent_[point].compare_exchange_weak(up, above, std::memory_order_relaxed);
            point = above;
        }
    }
    std::size_t size() const { return parent_.size(); }

  private:
    void join(std::uint32_t a, std::uint32_t b) {
        for (;;) {
            a = find(a);
            b = find(b);
            if (a == b) return;
            if (a < b) std::swap(a, b);
            std::uint32_t root = a;
            if (parent_[a].compare_exchange_strong(root, b, std::memory_order_relaxed)) return;
        }
    }

    std::vector<std::atomic<std::uint32_t>> parent_;
};

// Whether every edge joins exactly two triangles that run along it in
// opposite directions. The edges are gathered by their smaller point (a
// counting sort, every worker at once), each as its other point and which
// way it runs; then each point's few edges are sorted: a closed,
// consistently wound mesh has them in pairs, one each way.
template <typename Edge>
bool closedAndConsistent(std::size_t pointCount,
                         std::span<const std::array<std::uint32_t, 3>> triangles) {
    const std::size_t triangleCount = triangles.size();
    constexpr std::size_t grain = 1 << 14;
    auto eachEdge = [&](auto&& use) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangleCount, grain),
                          [&](const auto& range) {
                              for (std::size_t n = range.begin(); n != range.end(); ++n) {
                                  const auto& t = triangles[n];
                                  for (int i = 0; i < 3; ++i) {
                                      const std::uint32_t from = t[i], to = t[(i + 1) % 3];
                                      if (from < to)
                                          use(from, Edge(Edge(to) << 1));
                                      else
                                          use(to, Edge((Edge(from) << 1) | 1u));
                                  }
                              }
                          });
    };
    std::vector<std::atomic<std::uint32_t>> count(pointCount);
    eachEdge([&](std::uint32_t low, Edge) { count[low].fetch_add(1, std::memory_order_relaxed); });
    std::vector<std::size_t> start(pointCount + 1, 0);
    tbb::parallel_scan(
        tbb::blocked_range<std::size_t>(0, pointCount, 1 << 16), std::size_t{0},
        [&](const tbb::blocked_range<std::size_t>& range, std::size_t sum, bool last) {
            for (std::size_t p = range.begin(); p != range.end(); ++p) {
                sum += count[p].load(std::memory_order_relaxed);
                if (last) start[p + 1] = sum;
            }
            return sum;
        },
        std::plus<std::size_t>());
    // Each point's edges fill its share from the end, the count going back to 0.
    std::vector<Edge> edges(3 * triangleCount);
    eachEdge([&](std::uint32_t low, Edge other) {
        edges[start[low] + count[low].fetch_sub(1, std::memory_order_relaxed) - 1] = other;
    });
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, pointCount, 1 << 12), true,
        [&](const tbb::blocked_range<std::size_t>& range, bool closed) {
            for (std::size_t p = range.begin(); p != range.end() && closed; ++p) {
                Edge* const first = edges.data() + start[p];
                const std::size_t size = start[p + 1] - start[p];
                std::sort(first, first + size);
                closed = size % 2 == 0;
                for (std::size_t n = 0; n + 1 < size && closed; n += 2) {
                    const bool pair = (first[n] | 1u) == first[n + 1] && (first[n] & 1u) == 0;
                    const bool alone = n + 2 == size || (first[n + 2] >> 1) != (first[n] >> 1);
                    closed = pair && alone;
                }
            }
            return closed;
        },
        [](bool a, bool b) { return a && b; });
}

} // namespace

std::vector<int> triangleBodies(const TriangleMesh& mesh, int& bodyCount) {
    PointSets sets(mesh.points.size(), mesh.triangles);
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

namespace {

// The number of bodies alone: the sets' roots among the points that
// triangles use (every point of a set of more than one is used).
int bodyCountOf(std::size_t pointCount, std::span<const std::array<std::uint32_t, 3>> triangles) {
    PointSets sets(pointCount, triangles);
    std::vector<std::atomic<std::uint8_t>> used(sets.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 1 << 14),
                      [&](const auto& range) {
                          for (std::size_t n = range.begin(); n != range.end(); ++n)
                              for (std::uint32_t point : triangles[n])
                                  used[point].store(1, std::memory_order_relaxed);
                      });
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, sets.size(), 1 << 16), 0,
        [&](const tbb::blocked_range<std::size_t>& range, int count) {
            for (std::size_t p = range.begin(); p != range.end(); ++p)
                if (used[p].load(std::memory_order_relaxed) != 0 &&
                    sets.find(static_cast<std::uint32_t>(p)) == p)
                    ++count;
            return count;
        },
        std::plus<int>());
}

// The triangles as a reader of the file sees them: points at the same
// place are one point (the first of them), as in an STL, whose facets
// share no points. Empty when no two points are at the same place.
std::vector<std::array<std::uint32_t, 3>> trianglesByPlace(const TriangleMesh& mesh) {
    std::vector<std::uint32_t> order(mesh.points.size());
    std::iota(order.begin(), order.end(), 0u);
    tbb::parallel_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return mesh.points[a] != mesh.points[b] ? mesh.points[a] < mesh.points[b] : a < b;
    });
    std::vector<std::uint32_t> first;
    for (std::size_t n = 1; n < order.size(); ++n) {
        if (mesh.points[order[n]] != mesh.points[order[n - 1]]) continue;
        if (first.empty()) {
            first.resize(mesh.points.size());
            std::iota(first.begin(), first.end(), 0u);
        }
        first[order[n]] = first[order[n - 1]];
    }
    if (first.empty()) return {};
    std::vector<std::array<std::uint32_t, 3>> triangles(mesh.triangles.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 1 << 14),
                      [&](const auto& range) {
                          for (std::size_t n = range.begin(); n != range.end(); ++n)
                              for (int i = 0; i < 3; ++i)
                                  triangles[n][i] = first[mesh.triangles[n][i]];
                      });
    return triangles;
}

// Triangles with two corners at one place or all three on a line.
std::size_t degenerateCount(const TriangleMesh& mesh,
                            std::span<const std::array<std::uint32_t, 3>> triangles) {
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, triangles.size(), 1 << 14), std::size_t{0},
        [&](const tbb::blocked_range<std::size_t>& range, std::size_t count) {
            for (std::size_t n = range.begin(); n != range.end(); ++n) {
                const auto& t = triangles[n];
                if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
                    ++count;
                    continue;
                }
                const auto& a = mesh.points[t[0]];
                const auto& b = mesh.points[t[1]];
                const auto& c = mesh.points[t[2]];
                const double ux = double(b[0]) - a[0], uy = double(b[1]) - a[1],
                             uz = double(b[2]) - a[2];
                const double vx = double(c[0]) - a[0], vy = double(c[1]) - a[1],
                             vz = double(c[2]) - a[2];
                const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
                if (nx == 0.0 && ny == 0.0 && nz == 0.0) ++count;
            }
            return count;
        },
        std::plus<std::size_t>());
}

} // namespace

MeshShape measureMesh(const TriangleMesh& mesh) {
    MeshShape shape;
    shape.triangles = mesh.triangles.size();
    const std::vector<std::array<std::uint32_t, 3>> byPlace = trianglesByPlace(mesh);
    const std::span<const std::array<std::uint32_t, 3>> triangles =
        byPlace.empty() ? std::span<const std::array<std::uint32_t, 3>>(mesh.triangles) : byPlace;
    shape.bodies = bodyCountOf(mesh.points.size(), triangles);
    if (mesh.triangles.empty()) return shape;
    shape.degenerate = degenerateCount(mesh, triangles);

    using Box = std::pair<std::array<double, 3>, std::array<double, 3>>;
    const Box box = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, mesh.points.size(), 1 << 14),
        Box{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}},
        [&](const tbb::blocked_range<std::size_t>& range, Box part) {
            for (std::size_t n = range.begin(); n != range.end(); ++n) {
                for (int axis = 0; axis < 3; ++axis) {
                    part.first[axis] = std::min(part.first[axis], double(mesh.points[n][axis]));
                    part.second[axis] = std::max(part.second[axis], double(mesh.points[n][axis]));
                }
            }
            return part;
        },
        [](Box a, const Box& b) {
            for (int axis = 0; axis < 3; ++axis) {
                a.first[axis] = std::min(a.first[axis], b.first[axis]);
                a.second[axis] = std::max(a.second[axis], b.second[axis]);
            }
            return a;
        });
    shape.low = box.first;
    shape.high = box.second;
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
                           }
                           return sum;
                       },
                       std::plus<double>()) /
                   6.0;
    // An edge's other point and its way fit in 32 bits while the points are
    // fewer than 2^31.
    shape.closed = shape.degenerate == 0 &&
                   (mesh.points.size() < (std::size_t{1} << 31)
                        ? closedAndConsistent<std::uint32_t>(mesh.points.size(), triangles)
                        : closedAndConsistent<std::uint64_t>(mesh.points.size(), triangles));
    return shape;
}
