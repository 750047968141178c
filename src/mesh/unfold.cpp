// Turning back the faces that face against the surface. Where two pieces
// meet at a crease, the grid's points near it lie close together on either
// side, and a face between three of them can lean over, or a point moved
// onto the surface can pass another. Such a face and a neighbour are cut
// along their other diagonal, or one of the face's edges shrinks to a
// point, whichever leaves the faces it changes facing the surface best.
#include "mesh/unfold.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Triangle = std::array<std::uint32_t, 3>;
constexpr std::uint32_t noPoint = std::numeric_limits<std::uint32_t>::max();
constexpr Triangle noTriangle{noPoint, noPoint, noPoint};

Point3 placeOf(const TriangleMesh& mesh, std::uint32_t point) {
    return {mesh.points[point][0], mesh.points[point][1], mesh.points[point][2]};
}

Point3 cross(const Point3& u, const Point3& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// How squarely a triangle faces the surface: the cosine of the angle
// between its normal and the surface's at its centre, or -2 when it is
// too thin to have a normal of its own.
double facing(const TriangleMesh& mesh, const Triangle& t, const SurfaceNormals& normals) {
    const Point3 a = placeOf(mesh, t[0]), b = placeOf(mesh, t[1]), c = placeOf(mesh, t[2]);
    const Point3 u = b - a, v = c - a, w = c - b;
    const Point3 normal = cross(u, v);
    const double twiceArea = length(normal);
    const double longest2 = std::max({dot(u, u), dot(v, v), dot(w, w)});
    constexpr double thinnest = 1e-4; // height over the longest side
    if (!(twiceArea > thinnest * longest2)) return -2.0;
    return dot(normal, normals.atCentre(mesh, t, (1.0 / 3.0) * (a + b + c))) / twiceArea;
}

bool has(const Triangle& t, std::uint32_t point) {
    return t[0] == point || t[1] == point || t[2] == point;
}

// The corner after `point` (one of the triangle's) going round it.
std::uint32_t after(const Triangle& t, std::uint32_t point) {
    return t[0] == point ? t[1] : t[1] == point ? t[2] : t[0];
}

// The triangles around some points, kept up to date as the mesh changes.
// The lists of points tracked in different regions of space are changed by
// different workers at once: only the points' own lists are written then.
class Fan {
  public:
    explicit Fan(std::size_t points) : list_(points, noPoint), fresh_(points, 0) {}
    bool tracks(std::uint32_t point) const { return list_[point] != noPoint; }
    // (Empty for a point not tracked.)
    const std::vector<std::uint32_t>& of(std::uint32_t point) const {
        return list_[point] == noPoint ? none_ : around_[list_[point]];
    }
    // Starts tracking those of the points not tracked yet (listed in any
    // order, any number of times): their triangles are found in one pass
    // over the mesh on the workers, each list in the triangles' order.
    void track(const TriangleMesh& mesh, std::vector<std::uint32_t> points) {
        std::erase_if(points, [&](std::uint32_t point) {
            if (list_[point] != noPoint || fresh_[point]) return true;
            fresh_[point] = 1;
            return false;
        });
        if (points.empty()) return;
        std::sort(points.begin(), points.end());
        const std::uint32_t first = static_cast<std::uint32_t>(around_.size());
        for (std::size_t n = 0; n < points.size(); ++n)
            list_[points[n]] = first + static_cast<std::uint32_t>(n);
        around_.resize(around_.size() + points.size());
        // Of each block of triangles, (list, triangle) of the new points.
        constexpr std::size_t block = 1 << 16;
        const std::size_t blocks = (mesh.triangles.size() + block - 1) / block;
        std::vector<std::vector<std::uint64_t>> found(blocks);
        tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
            const std::size_t end = std::min(mesh.triangles.size(), (b + 1) * block);
            for (std::size_t n = b * block; n != end; ++n)
                for (std::uint32_t point : mesh.triangles[n])
                    if (point != noPoint && fresh_[point])
                        found[b].push_back(std::uint64_t{list_[point]} << 32 | n);
        });
        for (std::uint32_t point : points) fresh_[point] = 0;
        std::vector<std::size_t> start(blocks + 1, 0);
        for (std::size_t b = 0; b < blocks; ++b) start[b + 1] = start[b] + found[b].size();
        std::vector<std::uint64_t> pairs(start[blocks]);
        tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
            std::copy(found[b].begin(), found[b].end(), pairs.begin() + start[b]);
            found[b] = {};
        });
        tbb::parallel_sort(pairs.begin(), pairs.end());
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, points.size(), 1024), [&](const auto& range) {
                auto at = std::lower_bound(pairs.begin(), pairs.end(),
                                           std::uint64_t{first + range.begin()} << 32);
                for (std::size_t n = range.begin(); n != range.end(); ++n) {
                    const std::uint64_t list = first + n;
                    auto end = at;
                    while (end != pairs.end() && (*end >> 32) == list) ++end;
                    std::vector<std::uint32_t>& triangles = around_[list];
                    triangles.reserve(std::size_t(end - at) + 2);
                    for (; at != end; ++at) triangles.push_back(static_cast<std::uint32_t>(*at));
                }
            });
    }
    void add(std::uint32_t point, std::uint32_t triangle) {
        if (tracks(point)) around_[list_[point]].push_back(triangle);
    }
    void remove(std::uint32_t point, std::uint32_t triangle) {
        if (!tracks(point)) return;
        std::vector<std::uint32_t>& list = around_[list_[point]];
        list.erase(std::remove(list.begin(), list.end(), triangle), list.end());
    }
    // The longest edge of the triangles around the points tracked.
    double longestEdge(const TriangleMesh& mesh) const {
        return std::sqrt(tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, around_.size(), 1024), 0.0,
            [&](const auto& range, double longest2) {
                for (std::size_t n = range.begin(); n != range.end(); ++n)
                    for (std::uint32_t triangle : around_[n]) {
                        const Triangle& t = mesh.triangles[triangle];
                        for (int i = 0; i < 3; ++i) {
                            const Point3 edge = placeOf(mesh, t[(i + 1) % 3]) - placeOf(mesh, t[i]);
                            longest2 = std::max(longest2, dot(edge, edge));
                        }
                    }
                return longest2;
            },
            [](double a, double b) { return std::max(a, b); }));
    }

  private:
    std::vector<std::uint32_t> list_; // of each point, its list in around_
    std::vector<std::vector<std::uint32_t>> around_;
    std::vector<std::uint8_t> fresh_; // the points being tracked anew
    const std::vector<std::uint32_t> none_;
};

// Whether the segment from p to q passes through the triangle (touching it
// counts); a segment in the triangle's plane does not.
bool segmentCrosses(const Point3& p, const Point3& q, const std::array<Point3, 3>& t) {
    const Point3 e1 = t[1] - t[0], e2 = t[2] - t[0], way = q - p;
    const Point3 h = cross(way, e2);
    const double det = dot(e1, h);
    if (det == 0.0) return false;
    const Point3 s = p - t[0];
    const double u = dot(s, h) / det;
    if (u < 0.0 || u > 1.0) return false;
    const Point3 k = cross(s, e1);
    const double v = dot(way, k) / det;
    if (v < 0.0 || u + v > 1.0) return false;
    const double along = dot(e2, k) / det;
    return along >= 0.0 && along <= 1.0;
}

// Whether two triangles meet other than along the edge or at the corner
// they share: an edge of one through the other (an edge at the shared
// corner cannot leave it but there).
bool trianglesCross(const TriangleMesh& mesh, const Triangle& a, const Triangle& b) {
    int shared = 0;
    std::uint32_t common = noPoint;
    for (std::uint32_t point : a) {
        if (has(b, point)) {
            ++shared;
            common = point;
        }
    }
    if (shared >= 2) return false;
    // Triangles whose boxes are apart cannot meet.
    for (int axis = 0; axis < 3; ++axis) {
        auto low = [&](const Triangle& t) {
            return std::min(
                {mesh.points[t[0]][axis], mesh.points[t[1]][axis], mesh.points[t[2]][axis]});
        };
        auto high = [&](const Triangle& t) {
            return std::max(
                {mesh.points[t[0]][axis], mesh.points[t[1]][axis], mesh.points[t[2]][axis]});
        };
        if (high(a) < low(b) || high(b) < low(a)) return false;
    }
    auto corners = [&](const Triangle& t) {
        return std::array<Point3, 3>{placeOf(mesh, t[0]), placeOf(mesh, t[1]), placeOf(mesh, t[2])};
    };
    const std::array<Point3, 3> atA = corners(a), atB = corners(b);
    auto edgeThrough = [&](const Triangle& s, const std::array<Point3, 3>& at,
                           const std::array<Point3, 3>& other) {
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            if (shared == 1 && (s[i] == common || s[j] == common)) continue;
            if (segmentCrosses(at[i], at[j], other)) return true;
        }
        return false;
    };
    return edgeThrough(a, atA, atB) || edgeThrough(b, atB, atA);
}

// The cells of a grid of space, each as wide as `size`.
using Cell = std::array<long, 3>;
struct CellGrid {
    double size = 1.0;
    Cell of(const Point3& p) const {
        return {std::lround(std::floor(p[0] / size)), std::lround(std::floor(p[1] / size)),
                std::lround(std::floor(p[2] / size))};
    }
    Cell of(const TriangleMesh& mesh, std::uint32_t point) const {
        return of(placeOf(mesh, point));
    }
    // The least and greatest cell of a triangle's box.
    std::pair<Cell, Cell> box(const TriangleMesh& mesh, const Triangle& t) const {
        Cell low{}, high{};
        for (int axis = 0; axis < 3; ++axis) {
            double least = 1e300, most = -1e300;
            for (std::uint32_t point : t) {
                least = std::min(least, double(mesh.points[point][axis]));
                most = std::max(most, double(mesh.points[point][axis]));
            }
            low[axis] = std::lround(std::floor(least / size));
            high[axis] = std::lround(std::floor(most / size));
        }
        return {low, high};
    }
};

// A box of cells, its least and greatest corners.
struct CellBox {
    Cell low{}, high{};
    bool holds(const Cell& at) const {
        for (int axis = 0; axis < 3; ++axis)
            if (at[axis] < low[axis] || at[axis] > high[axis]) return false;
        return true;
    }
};

// Some triangles, filed in the cells of a grid that each meets, to find
// those a new triangle could pass through.
class NearTriangles {
  public:
    NearTriangles(const TriangleMesh& mesh, const std::vector<std::uint32_t>& triangles,
                  const CellGrid& grid)
        : mesh_(mesh), grid_(grid) {
        std::size_t buckets = 64;
        while (buckets < 4 * triangles.size()) buckets *= 2;
        first_.assign(buckets, noPoint);
        for (std::uint32_t triangle : triangles)
            eachCell(mesh.triangles[triangle], [&](std::uint64_t at) { file(at, triangle); });
    }

    // Whether a triangle `t` a change writes would meet one it leaves as it
    // is.
    template <typename Written>
    bool meetsOthers(const Triangle& t, const Written& isWritten) const {
        bool meets = false;
        eachCell(t, [&](std::uint64_t at) {
            for (std::uint32_t entry = first_[bucketOf(at)]; !meets && entry != noPoint;
                 entry = entries_[entry].next) {
                const Entry& e = entries_[entry];
                if (e.cell == at && e.triangle != noPoint && !isWritten(e.triangle) &&
                    trianglesCross(mesh_, t, mesh_.triangles[e.triangle]))
                    meets = true;
            }
        });
        return meets;
    }

    // Before the triangle is written anew.
    void rewrite(std::uint32_t triangle, const Triangle& written) {
        eachCell(mesh_.triangles[triangle], [&](std::uint64_t at) {
            for (std::uint32_t entry = first_[bucketOf(at)]; entry != noPoint;
                 entry = entries_[entry].next)
                if (entries_[entry].cell == at && entries_[entry].triangle == triangle)
                    entries_[entry].triangle = noPoint;
        });
        if (written != noTriangle) eachCell(written, [&](std::uint64_t at) { file(at, triangle); });
    }

  private:
    // The triangles of each cell, in chains of entries from a table of
    // hashed cells; a triangle written anew leaves its old entries empty.
    struct Entry {
        std::uint64_t cell;
        std::uint32_t triangle, next;
    };
    std::size_t bucketOf(std::uint64_t at) const {
        return static_cast<std::size_t>((at * 0xC2B2AE3D27D4EB4Full) >> 32) & (first_.size() - 1);
    }
    void file(std::uint64_t at, std::uint32_t triangle) {
        std::uint32_t& first = first_[bucketOf(at)];
        entries_.push_back({at, triangle, first});
        first = static_cast<std::uint32_t>(entries_.size() - 1);
    }
    static std::uint64_t key(const Cell& at) {
        auto bits = [](long v) { return static_cast<std::uint64_t>(v) & ((1u << 21) - 1); };
        return (bits(at[0]) << 42) | (bits(at[1]) << 21) | bits(at[2]);
    }
    // Calls `visit` with every cell the triangle's box meets; a triangle
    // across more cells than a change can reach (a long sliver of an
    // adaptive mesh) is taken as meeting none.
    template <typename Visit> void eachCell(const Triangle& t, const Visit& visit) const {
        const auto [low, high] = grid_.box(mesh_, t);
        for (int axis = 0; axis < 3; ++axis)
            if (high[axis] - low[axis] > 3) return;
        for (long i = low[0]; i <= high[0]; ++i)
            for (long j = low[1]; j <= high[1]; ++j)
                for (long k = low[2]; k <= high[2]; ++k) visit(key({i, j, k}));
    }

    const TriangleMesh& mesh_;
    const CellGrid grid_;
    std::vector<std::uint32_t> first_;
    std::vector<Entry> entries_;
};

// One change of the mesh around a turned face, as the triangles it writes.
struct Change {
    // The least facing of the triangles it writes, and of those they
    // replace: a change is made only where it raises the least.
    double worst = -3.0, worstBefore = 2.0;
    std::vector<std::pair<std::uint32_t, Triangle>> writes;
    std::uint32_t kept = noPoint, joined = noPoint; // a collapse: joined goes into kept
    // The best change would write beyond the region of space the face's
    // worker holds: the face waits for the next round.
    bool beyond = false;
};

class Unfolder {
  public:
    // The changes write only triangles wholly within `region`.
    Unfolder(TriangleMesh& mesh, const SurfaceNormals& normals, Fan& fan, NearTriangles& near,
             const CellGrid& grid, const CellBox& region, std::vector<std::uint8_t>& changed,
             std::vector<std::uint32_t>& changedPoints, std::vector<std::uint32_t>& removed)
        : mesh_(mesh), normals_(normals), fan_(fan), near_(near), grid_(grid), region_(region),
          changed_(changed), changedPoints_(changedPoints), removed_(removed) {}

    // The change that turns the face back (none if none does), with the
    // mesh left as it is: flips are tried first, as they leave every point
    // where it is.
    Change planFor(std::uint32_t face) const {
        Facings facings;
        std::vector<Change> changes;
        for (int edge = 0; edge < 3; ++edge) changes.push_back(flipOf(face, edge, facings));
        Change best = bestClear(changes, -3.0);
        if (best.beyond) return best;
        if (!(best.worst > 0.0)) {
            changes.clear();
            std::array<std::vector<std::uint32_t>, 3> around;
            for (int corner = 0; corner < 3; ++corner)
                around[corner] = neighboursOf(mesh_.triangles[face][corner]);
            for (int edge = 0; edge < 3; ++edge) {
                const std::uint32_t a = mesh_.triangles[face][edge];
                const std::uint32_t b = mesh_.triangles[face][(edge + 1) % 3];
                const std::vector<std::uint32_t>& ofA = around[edge];
                const std::vector<std::uint32_t>& ofB = around[(edge + 1) % 3];
                changes.push_back(collapseOf(face, a, b, a, ofA, ofB, best.worst, facings));
                changes.push_back(collapseOf(face, a, b, b, ofA, ofB, best.worst, facings));
            }
            Change collapse = bestClear(changes, best.worst);
            if (!collapse.writes.empty() || collapse.beyond) best = std::move(collapse);
        }
        if (best.beyond) return best;
        if (best.writes.empty() || !(best.worst > best.worstBefore)) return {};
        return best;
    }

    void apply(const Change& change) {
        for (const auto& [triangle, written] : change.writes) {
            for (std::uint32_t point : mesh_.triangles[triangle]) {
                fan_.remove(point, triangle);
                markChanged(point);
            }
        }
        for (const auto& [triangle, written] : change.writes) {
            near_.rewrite(triangle, written);
            mesh_.triangles[triangle] = written;
            if (written == noTriangle) {
                removed_.push_back(triangle);
                continue;
            }
            for (std::uint32_t point : written) {
                fan_.add(point, triangle);
                markChanged(point);
            }
        }
    }

  private:
    void markChanged(std::uint32_t point) {
        if (changed_[point]) return;
        changed_[point] = 1;
        changedPoints_.push_back(point);
    }

    // Whether every triangle the change writes, as it is and as it will
    // be, lies within the region.
    bool withinRegion(const Change& change) const {
        for (const auto& [triangle, written] : change.writes)
            for (const Triangle& t : {mesh_.triangles[triangle], written}) {
                if (t == noTriangle) continue;
                const auto [low, high] = grid_.box(mesh_, t);
                if (!region_.holds(low) || !region_.holds(high)) return false;
            }
        return true;
    }

    // Of the changes that raise the least facing above what it was and
    // above `least`, the one that raises it most (the first of equals)
    // whose new triangles pass through no other; none if there is none,
    // and one marked `beyond` where a change tried would leave the region.
    Change bestClear(std::vector<Change>& changes, double least) const {
        std::vector<std::size_t> order;
        for (std::size_t n = 0; n < changes.size(); ++n)
            if (changes[n].worst > changes[n].worstBefore && changes[n].worst > least)
                order.push_back(n);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t m, std::size_t n) {
            return changes[m].worst > changes[n].worst;
        });
        for (std::size_t n : order) {
            if (!withinRegion(changes[n])) {
                Change beyond;
                beyond.beyond = true;
                return beyond;
            }
            if (passesNoOther(changes[n])) return std::move(changes[n]);
        }
        return {};
    }

    bool passesNoOther(const Change& change) const {
        auto isWritten = [&](std::uint32_t triangle) {
            for (const auto& write : change.writes)
                if (write.first == triangle) return true;
            return false;
        };
        for (const auto& [triangle, written] : change.writes)
            if (written != noTriangle && written != mesh_.triangles[triangle] &&
                near_.meetsOthers(written, isWritten))
                return false;
        return true;
    }

    Point3 normalOf(const Triangle& t) const {
        const Point3 a = placeOf(mesh_, t[0]);
        return cross(placeOf(mesh_, t[1]) - a, placeOf(mesh_, t[2]) - a);
    }

    double facingOf(const Triangle& t) const { return facing(mesh_, t, normals_); }
    // The facings of the mesh's own triangles met in one plan, each looked
    // up once.
    using Facings = std::vector<std::pair<std::uint32_t, double>>;
    double facingOf(std::uint32_t triangle, Facings& facings) const {
        for (const auto& [known, value] : facings)
            if (known == triangle) return value;
        const double value = facingOf(mesh_.triangles[triangle]);
        facings.emplace_back(triangle, value);
        return value;
    }

    // The triangle other than `face` on the edge from a to b of `face`.
    std::uint32_t across(std::uint32_t face, std::uint32_t a, std::uint32_t b) const {
        for (std::uint32_t other : fan_.of(a))
            if (other != face && has(mesh_.triangles[other], b) &&
                after(mesh_.triangles[other], b) == a)
                return other;
        return noPoint;
    }

    // The face (a, b, c) and its neighbour (b, a, d) become (c, a, d) and
    // (d, b, c), unless c and d are joined already.
    Change flipOf(std::uint32_t face, int edge, Facings& facings) const {
        const Triangle t = mesh_.triangles[face];
        const std::uint32_t a = t[edge], b = t[(edge + 1) % 3], c = t[(edge + 2) % 3];
        const std::uint32_t other = across(face, a, b);
        if (other == noPoint) return {};
        const std::uint32_t d = after(mesh_.triangles[other], a);
        if (d == c) return {};
        for (std::uint32_t near : fan_.of(c))
            if (has(mesh_.triangles[near], d)) return {};
        Change change;
        change.writes = {{face, Triangle{c, a, d}}, {other, Triangle{d, b, c}}};
        change.worst =
            std::min(facingOf(change.writes[0].second), facingOf(change.writes[1].second));
        change.worstBefore = std::min(facingOf(face, facings), facingOf(other, facings));
        return change;
    }

    // The points joined to a point by an edge, in order.
    std::vector<std::uint32_t> neighboursOf(std::uint32_t point) const {
        std::vector<std::uint32_t> points;
        for (std::uint32_t near : fan_.of(point))
            for (std::uint32_t corner : mesh_.triangles[near])
                if (corner != point) points.push_back(corner);
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        return points;
    }

    // The edge between a and b of `face` (an edge of it in its order, ofA
    // and ofB the points' neighbours) becomes the point `kept` (a or b), if
    // the points the two share are only those of the edge's two
    // triangles (or the surface would pinch). None where it would not raise
    // the least facing above what it was and above `least`.
    Change collapseOf(std::uint32_t face, std::uint32_t a, std::uint32_t b, std::uint32_t kept,
                      const std::vector<std::uint32_t>& ofA, const std::vector<std::uint32_t>& ofB,
                      double least, Facings& facings) const {
        const Triangle& t = mesh_.triangles[face];
        const std::uint32_t other = across(face, a, b);
        if (other == noPoint) return {};
        const std::uint32_t c = after(t, b), d = after(mesh_.triangles[other], a);
        if (c == d) return {};
        std::vector<std::uint32_t> shared;
        std::set_intersection(ofA.begin(), ofA.end(), ofB.begin(), ofB.end(),
                              std::back_inserter(shared));
        if (shared.size() != 2) return {};
        Change change;
        change.kept = kept;
        change.joined = kept == a ? b : a;
        change.worst = 2.0;
        std::vector<Triangle> sorted;
        for (std::uint32_t point : {a, b}) {
            for (std::uint32_t near : fan_.of(point)) {
                if (near == face || near == other) continue;
                if (point == change.kept && has(mesh_.triangles[near], change.joined)) continue;
                Triangle moved = mesh_.triangles[near];
                for (std::uint32_t& corner : moved)
                    if (corner == change.joined) corner = change.kept;
                // A face that faced the surface must not turn over under
                // the move, even where its new way still faces it.
                const double before = facingOf(near, facings);
                if (before > 0.0 && dot(normalOf(moved), normalOf(mesh_.triangles[near])) <= 0.0)
                    return {};
                change.worstBefore = std::min(change.worstBefore, before);
                change.writes.emplace_back(near, moved);
                Triangle key = moved;
                std::sort(key.begin(), key.end());
                sorted.push_back(key);
            }
        }
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return {};
        change.worstBefore =
            std::min({change.worstBefore, facingOf(face, facings), facingOf(other, facings)});
        // The new triangles' facings, until one is no better than before.
        const double needed = std::max(least, change.worstBefore);
        for (const auto& [near, moved] : change.writes) {
            // (A triangle at the kept point alone does not change.)
            change.worst =
                std::min(change.worst, moved == mesh_.triangles[near] ? facingOf(near, facings)
                                                                      : facingOf(moved));
            if (!(change.worst > needed)) return {};
        }
        change.writes.emplace_back(face, noTriangle);
        change.writes.emplace_back(other, noTriangle);
        return change;
    }

    TriangleMesh& mesh_;
    const SurfaceNormals& normals_;
    Fan& fan_;
    NearTriangles& near_;
    const CellGrid& grid_;
    const CellBox region_;
    std::vector<std::uint8_t>& changed_;
    std::vector<std::uint32_t>& changedPoints_;
    std::vector<std::uint32_t>& removed_;
};

// The faces at the points looked at that face against the surface.
std::vector<std::uint32_t> turnedFaces(const TriangleMesh& mesh,
                                       const std::vector<std::uint8_t>& look,
                                       const SurfaceNormals& normals) {
    tbb::enumerable_thread_specific<std::vector<std::uint32_t>> found;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.triangles.size(), 1 << 12),
                      [&](const auto& range) {
                          for (std::size_t n = range.begin(); n != range.end(); ++n) {
                              const Triangle& t = mesh.triangles[n];
                              if (t == noTriangle || (!look[t[0]] && !look[t[1]] && !look[t[2]]))
                                  continue;
                              if (!facesTheSurface(mesh, t, normals))
                                  found.local().push_back(static_cast<std::uint32_t>(n));
                          }
                      });
    std::vector<std::uint32_t> turned;
    for (const auto& faces : found) turned.insert(turned.end(), faces.begin(), faces.end());
    std::sort(turned.begin(), turned.end());
    return turned;
}

} // namespace

Point3 SurfaceNormals::atCentre(const TriangleMesh& mesh, const Triangle& t,
                                const Point3& centre) const {
    const Point3 at = (1.0 / unit) * (centre - shift);
    // The corners' pieces, each once, and the nearest of them at the centre
    // (of two as near, the one first in the model).
    std::array<std::uint32_t, 6> seen{};
    int count = 0;
    double nearestDistance = 1e300;
    std::uint32_t nearestPiece = 0;
    for (std::uint32_t point : t) {
        for (std::uint32_t piece : {pointPiece[point], pointSecond[point]}) {
            if (piece >= pieces.size() ||
                std::find(seen.begin(), seen.begin() + count, piece) != seen.begin() + count)
                continue;
            seen[count++] = piece;
            const double d = pieceDistance(pieces[piece], at);
            if (d < nearestDistance || (d == nearestDistance && piece < nearestPiece)) {
                nearestDistance = d;
                nearestPiece = piece;
            }
        }
    }
    // (A hair more, so that rounding cannot decide it.)
    constexpr double slack = 1e-6;
    for (std::uint32_t point : t) {
        const double way = length(centre - placeOf(mesh, point)) / unit;
        if (double((*pointOthers)[point]) - way > nearestDistance + slack)
            return pieceDistanceAndGradient(pieces[nearestPiece], at).gradient;
    }
    return nearest(context, at);
}

bool facesTheSurface(const TriangleMesh& mesh, const Triangle& t, const SurfaceNormals& normals) {
    return facing(mesh, t, normals) > 0.0;
}

std::size_t markTurnedFaces(const TriangleMesh& mesh, const SurfaceNormals& normals,
                            std::vector<std::uint8_t>& look) {
    const std::vector<std::uint32_t> turned = turnedFaces(mesh, look, normals);
    std::fill(look.begin(), look.end(), 0);
    for (std::uint32_t face : turned)
        for (std::uint32_t point : mesh.triangles[face]) look[point] = 1;
    return turned.size();
}

namespace {

// Each round's turned faces are repaired in tiles of space, a face in the
// tile of its first corner's cell. A tile's worker holds the tile and
// `margin` cells around it, and makes only changes whose triangles lie
// wholly there; tiles of one colour (the parities of their three numbers)
// are that far apart, so their workers never read or write the same
// point's or triangle's data, and the colours go one after the other. Each
// tile's faces are repaired one after the other, so the mesh does not
// depend on the number of workers. Each round's tiles are shifted half a
// tile from the last one's, so that a face left for beyond its tile's
// reach lies well within a tile the next time.
constexpr long tileCells = 8, margin = 3;
static_assert(2 * margin <= tileCells);

long floorDivide(long a, long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

struct Tile {
    std::size_t begin = 0, end = 0; // its faces in the round's order
    CellBox region;
};

// What a tile's worker did, merged in the tiles' order.
struct TileWork {
    std::vector<std::uint32_t> kept, waiting, removed, changedPoints;
    std::vector<std::uint32_t> turned; // of the triangles around changedPoints
};

// Repairs the turned faces of one tile one after the other; a face an
// earlier change wrote is looked at again in the next round.
void repairTile(TriangleMesh& mesh, const SurfaceNormals& normals, Fan& fan, const CellGrid& grid,
                const Tile& tile, std::span<const std::uint32_t> order,
                const std::vector<std::uint32_t>& turned, const std::vector<Triangle>& asFound,
                std::vector<std::uint8_t>& changed, TileWork& work) {
    // (A face whose corners are not all in the region waits: the lists of
    // those outside may be another worker's to change.)
    auto inRegion = [&](const Triangle& t) {
        for (std::uint32_t point : t)
            if (!tile.region.holds(grid.of(mesh, point))) return false;
        return true;
    };
    auto unique = [](std::vector<std::uint32_t>& list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    };
    // The triangles a change could pass through: those around the faces'
    // corners and their neighbours (those in the region, likewise).
    std::vector<std::uint32_t> corners, points, triangles;
    for (std::size_t i = tile.begin; i != tile.end; ++i)
        if (inRegion(asFound[order[i]]))
            corners.insert(corners.end(), asFound[order[i]].begin(), asFound[order[i]].end());
    unique(corners);
    for (std::uint32_t corner : corners)
        for (std::uint32_t triangle : fan.of(corner))
            points.insert(points.end(), mesh.triangles[triangle].begin(),
                          mesh.triangles[triangle].end());
    unique(points);
    std::erase_if(points,
                  [&](std::uint32_t point) { return !tile.region.holds(grid.of(mesh, point)); });
    for (std::uint32_t point : points)
        triangles.insert(triangles.end(), fan.of(point).begin(), fan.of(point).end());
    unique(triangles);
    NearTriangles near(mesh, triangles, grid);
    Unfolder unfolder(mesh, normals, fan, near, grid, tile.region, changed, work.changedPoints,
                      work.removed);
    for (std::size_t i = tile.begin; i != tile.end; ++i) {
        const std::uint32_t face = turned[order[i]];
        if (!inRegion(asFound[order[i]])) {
            work.waiting.push_back(face);
            continue;
        }
        if (mesh.triangles[face] != asFound[order[i]]) continue;
        const Change change = unfolder.planFor(face);
        if (change.beyond)
            work.waiting.push_back(face);
        else if (change.writes.empty())
            work.kept.push_back(face);
        else
            unfolder.apply(change);
    }
}

// The faces of `candidates` (in order, each once) that face against the
// surface, looked at on the workers.
std::vector<std::uint32_t> stillTurned(const TriangleMesh& mesh,
                                       const std::vector<std::uint32_t>& candidates,
                                       const SurfaceNormals& normals) {
    std::vector<std::uint8_t> turned(candidates.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, candidates.size(), 256),
                      [&](const auto& range) {
                          for (std::size_t n = range.begin(); n != range.end(); ++n) {
                              const Triangle& t = mesh.triangles[candidates[n]];
                              turned[n] = t != noTriangle && !facesTheSurface(mesh, t, normals);
                          }
                      });
    std::vector<std::uint32_t> faces;
    for (std::size_t n = 0; n < candidates.size(); ++n)
        if (turned[n]) faces.push_back(candidates[n]);
    return faces;
}

} // namespace

std::size_t unfoldFaces(TriangleMesh& mesh, const SurfaceNormals& normals,
                        std::vector<std::uint8_t>& look) {
    constexpr int rounds = 16;
    std::vector<std::uint32_t> turned = turnedFaces(mesh, look, normals);
    std::fill(look.begin(), look.end(), 0);
    // The points whose triangles are kept at hand: the turned faces'
    // corners and their neighbours, more of them when a turned face
    // reaches beyond them.
    Fan fan(mesh.points.size());
    CellGrid grid;
    grid.size = 0.0;
    // (Marks of points, each cleared after use.)
    std::vector<std::uint8_t> near(mesh.points.size(), 0);
    // Tracks the neighbours of the points, and returns those tracked anew.
    auto trackNeighbours = [&](const std::vector<std::uint32_t>& points) {
        constexpr std::size_t block = 1024;
        std::vector<std::vector<std::uint32_t>> found((points.size() + block - 1) / block);
        tbb::parallel_for(std::size_t{0}, found.size(), [&](std::size_t b) {
            for (std::size_t n = b * block; n < std::min(points.size(), (b + 1) * block); ++n)
                for (std::uint32_t triangle : fan.of(points[n]))
                    for (std::uint32_t point : mesh.triangles[triangle])
                        if (!fan.tracks(point) &&
                            std::atomic_ref<std::uint8_t>(near[point]).exchange(1) == 0)
                            found[b].push_back(point);
        });
        std::vector<std::uint32_t> neighbours;
        for (const std::vector<std::uint32_t>& more : found)
            neighbours.insert(neighbours.end(), more.begin(), more.end());
        for (std::uint32_t point : neighbours) near[point] = 0;
        fan.track(mesh, neighbours);
        return neighbours;
    };
    auto track = [&] {
        std::vector<std::uint32_t> corners;
        for (std::uint32_t face : turned)
            for (std::uint32_t point : mesh.triangles[face])
                if (!fan.tracks(point)) corners.push_back(point);
        fan.track(mesh, std::move(corners));
        // (A corner tracked before as a neighbour has neighbours of its
        // own that may not be.)
        std::vector<std::uint32_t> points;
        for (std::uint32_t face : turned)
            points.insert(points.end(), mesh.triangles[face].begin(), mesh.triangles[face].end());
        points = trackNeighbours(points);
        // A cell is twice the longest edge around the first round's
        // points, so that what a change reads and writes lies in the
        // cells next to its face's. The first round tracks the neighbours'
        // neighbours too, as the changes are bound to reach them.
        if (grid.size == 0.0) {
            grid.size = std::max(2.0 * fan.longestEdge(mesh), 1e-30);
            trackNeighbours(points);
        }
    };
    std::vector<std::uint8_t>& changed = look;
    std::vector<std::uint32_t> removed, settled;
    for (int round = 0; !turned.empty() && round < rounds; ++round) {
        track();
        std::vector<Triangle> asFound(turned.size());
        for (std::size_t n = 0; n < turned.size(); ++n) asFound[n] = mesh.triangles[turned[n]];
        // Each face's tile and colour, the faces of a tile together in
        // their order.
        const long shift = round % 2 == 0 ? 0 : tileCells / 2;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(turned.size());
        std::vector<std::array<long, 3>> tileOf(turned.size());
        for (std::size_t n = 0; n < turned.size(); ++n) {
            const Cell at = grid.of(mesh, asFound[n][0]);
            std::uint64_t key = 0;
            for (int axis = 0; axis < 3; ++axis) {
                tileOf[n][axis] = floorDivide(at[axis] + shift, tileCells);
                key |= std::uint64_t(tileOf[n][axis] & 1) << (63 - axis);
                key |= (std::uint64_t(tileOf[n][axis]) & ((1u << 20) - 1)) << (20 * (2 - axis));
            }
            keyed[n] = {key, static_cast<std::uint32_t>(n)};
        }
        std::sort(keyed.begin(), keyed.end());
        std::vector<std::uint32_t> order(turned.size());
        std::vector<Tile> tiles;
        std::vector<std::size_t> colourStart{0};
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            order[i] = keyed[i].second;
            if (i > 0 && keyed[i].first == keyed[i - 1].first) {
                tiles.back().end = i + 1;
                continue;
            }
            if (i > 0 && (keyed[i].first >> 61) != (keyed[i - 1].first >> 61))
                colourStart.push_back(tiles.size());
            Tile tile;
            tile.begin = i;
            tile.end = i + 1;
            for (int axis = 0; axis < 3; ++axis) {
                const long low = tileOf[keyed[i].second][axis] * tileCells - shift;
                tile.region.low[axis] = low - margin;
                tile.region.high[axis] = low + tileCells - 1 + margin;
            }
            tiles.push_back(tile);
        }
        colourStart.push_back(tiles.size());
        std::vector<TileWork> work(tiles.size());
        // (The largest tiles of a colour are started first.)
        std::vector<std::size_t> bySize(tiles.size());
        for (std::size_t n = 0; n < tiles.size(); ++n) bySize[n] = n;
        for (std::size_t colour = 0; colour + 1 < colourStart.size(); ++colour) {
            const auto begin = bySize.begin() + long(colourStart[colour]);
            const auto end = bySize.begin() + long(colourStart[colour + 1]);
            std::stable_sort(begin, end, [&](std::size_t m, std::size_t n) {
                return tiles[m].end - tiles[m].begin > tiles[n].end - tiles[n].begin;
            });
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(colourStart[colour], colourStart[colour + 1], 1),
                [&](const auto& range) {
                    for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        const std::size_t n = bySize[i];
                        repairTile(mesh, normals, fan, grid, tiles[n], order, turned, asFound,
                                   changed, work[n]);
                    }
                },
                tbb::simple_partitioner());
        }
        std::vector<std::uint32_t> kept, waiting;
        bool anyChange = false, beyond = false;
        for (const TileWork& done : work) {
            kept.insert(kept.end(), done.kept.begin(), done.kept.end());
            waiting.insert(waiting.end(), done.waiting.begin(), done.waiting.end());
            removed.insert(removed.end(), done.removed.begin(), done.removed.end());
            anyChange = anyChange || !done.changedPoints.empty();
            for (std::uint32_t point : done.changedPoints) beyond = beyond || !fan.tracks(point);
        }
        if (!anyChange && waiting.empty()) break;
        // The faces to look at again: those around every point a change
        // moved (each tile's on its worker), and those tried again. The
        // points next to a change (those of its points' triangles) are
        // marked on the way.
        auto eachTile = [&](const auto& visit) {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, work.size(), 1),
                              [&](const auto& range) {
                                  for (std::size_t n = range.begin(); n != range.end(); ++n)
                                      visit(work[n]);
                              });
        };
        auto markNear = [&](const TileWork& done, std::uint8_t mark) {
            for (std::uint32_t point : done.changedPoints)
                for (std::uint32_t triangle : fan.of(point))
                    for (std::uint32_t corner : mesh.triangles[triangle])
                        std::atomic_ref<std::uint8_t>(near[corner])
                            .store(mark, std::memory_order_relaxed);
        };
        eachTile([&](TileWork& done) {
            markNear(done, 1);
            if (beyond) return;
            std::vector<std::uint32_t> around;
            for (std::uint32_t point : done.changedPoints)
                around.insert(around.end(), fan.of(point).begin(), fan.of(point).end());
            std::sort(around.begin(), around.end());
            around.erase(std::unique(around.begin(), around.end()), around.end());
            for (std::uint32_t triangle : around) {
                const Triangle& t = mesh.triangles[triangle];
                if (t != noTriangle && !facesTheSurface(mesh, t, normals))
                    done.turned.push_back(triangle);
            }
        });
        // A face no change turned back is tried again only once a change
        // has come near it (written one of its points' triangles, or a
        // triangle next to those): until then the same changes would be
        // refused again.
        auto nearChange = [&](std::uint32_t face) {
            const Triangle& t = mesh.triangles[face];
            return t == noTriangle || near[t[0]] || near[t[1]] || near[t[2]];
        };
        settled.insert(settled.end(), kept.begin(), kept.end());
        std::vector<std::uint32_t> retried;
        std::erase_if(settled, [&](std::uint32_t face) {
            if (!nearChange(face)) return false;
            retried.push_back(face);
            return true;
        });
        eachTile([&](const TileWork& done) { markNear(done, 0); });
        retried.insert(retried.end(), waiting.begin(), waiting.end());
        if (beyond) {
            // (A face kept early in the round may have gone in a later change.)
            for (const TileWork& done : work)
                for (std::uint32_t point : done.changedPoints) look[point] = 1;
            for (std::uint32_t face : retried)
                if (mesh.triangles[face] != noTriangle)
                    for (std::uint32_t point : mesh.triangles[face]) look[point] = 1;
            turned = turnedFaces(mesh, look, normals);
            std::fill(look.begin(), look.end(), 0);
        } else {
            std::sort(retried.begin(), retried.end());
            retried.erase(std::unique(retried.begin(), retried.end()), retried.end());
            turned = stillTurned(mesh, retried, normals);
            for (const TileWork& done : work) {
                turned.insert(turned.end(), done.turned.begin(), done.turned.end());
                for (std::uint32_t point : done.changedPoints) look[point] = 0;
            }
            std::sort(turned.begin(), turned.end());
            turned.erase(std::unique(turned.begin(), turned.end()), turned.end());
        }
    }
    // What is still turned: the faces of the last round and those settled.
    turned.insert(turned.end(), settled.begin(), settled.end());
    std::sort(turned.begin(), turned.end());
    turned.erase(std::unique(turned.begin(), turned.end()), turned.end());
    turned = stillTurned(mesh, turned, normals);
    for (std::uint32_t face : turned)
        for (std::uint32_t point : mesh.triangles[face]) look[point] = 1;
    // The triangles collapses left out go, the last ones taking their places.
    std::sort(removed.begin(), removed.end(), std::greater<>());
    for (std::uint32_t triangle : removed) {
        mesh.triangles[triangle] = mesh.triangles.back();
        mesh.triangles.pop_back();
    }
    return turned.size();
}
