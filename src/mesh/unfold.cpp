// Turning back the faces that face against the surface. Where two pieces
// meet at a crease, the grid's points near it lie close together on either
// side, and a face between three of them can lean over, or a point moved
// onto the surface can pass another. Such a face and a neighbour are cut
// along their other diagonal, or one of the face's edges shrinks to a
// point, whichever leaves the faces it changes facing the surface best.
#include "mesh/unfold.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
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
class Fan {
  public:
    Fan(const TriangleMesh& mesh, const std::vector<std::uint8_t>& tracked)
        : tracked_(tracked), list_(mesh.points.size(), noPoint) {
        tbb::enumerable_thread_specific<std::vector<std::pair<std::uint32_t, std::uint32_t>>> found;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.triangles.size(), 1 << 14),
                          [&](const auto& range) {
                              for (std::size_t n = range.begin(); n != range.end(); ++n)
                                  for (std::uint32_t point : mesh.triangles[n])
                                      if (point != noPoint && tracked[point])
                                          found.local().emplace_back(point,
                                                                     static_cast<std::uint32_t>(n));
                          });
        for (const auto& pairs : found) {
            for (const auto& [point, triangle] : pairs) {
                if (list_[point] == noPoint) {
                    list_[point] = static_cast<std::uint32_t>(around_.size());
                    around_.emplace_back();
                }
                around_[list_[point]].push_back(triangle);
            }
        }
    }
    bool tracks(std::uint32_t point) const { return tracked_[point] != 0; }
    // (Empty for a point not tracked.)
    const std::vector<std::uint32_t>& of(std::uint32_t point) const {
        return list_[point] == noPoint ? none_ : around_[list_[point]];
    }
    void add(std::uint32_t point, std::uint32_t triangle) {
        if (!tracks(point)) return;
        if (list_[point] == noPoint) {
            list_[point] = static_cast<std::uint32_t>(around_.size());
            around_.emplace_back();
        }
        around_[list_[point]].push_back(triangle);
    }
    void remove(std::uint32_t point, std::uint32_t triangle) {
        if (!tracks(point) || list_[point] == noPoint) return;
        std::vector<std::uint32_t>& list = around_[list_[point]];
        list.erase(std::remove(list.begin(), list.end(), triangle), list.end());
    }

  private:
    const std::vector<std::uint8_t>& tracked_;
    std::vector<std::uint32_t> list_; // of each point, its list in around_
    std::vector<std::vector<std::uint32_t>> around_;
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

// The triangles near some points, in the cells of a grid that each meets;
// a cell is twice the longest edge around the points across, so that the
// triangles a change writes there lie in the cells next to theirs.
class NearTriangles {
  public:
    NearTriangles(const TriangleMesh& mesh, const std::vector<std::uint32_t>& points, Fan& fan)
        : mesh_(mesh) {
        double longest2 = 0.0;
        for (std::uint32_t point : points) {
            for (std::uint32_t triangle : fan.of(point)) {
                const Triangle& t = mesh.triangles[triangle];
                for (int i = 0; i < 3; ++i) {
                    const Point3 edge = placeOf(mesh, t[(i + 1) % 3]) - placeOf(mesh, t[i]);
                    longest2 = std::max(longest2, dot(edge, edge));
                }
            }
        }
        cell_ = std::max(2.0 * std::sqrt(longest2), 1e-30);
        for (std::uint32_t point : points) {
            const Cell at = cellOf(placeOf(mesh, point));
            for (long i = -1; i <= 1; ++i)
                for (long j = -1; j <= 1; ++j)
                    for (long k = -1; k <= 1; ++k) {
                        reachBits_[bitOf(key({at[0] + i, at[1] + j, at[2] + k}))] = 1;
                    }
        }
        // The triangles around the points: a change's triangles lie among
        // the first points' neighbours, and what they could pass through
        // among the triangles around those.
        std::vector<std::uint32_t> triangles;
        for (std::uint32_t point : points)
            triangles.insert(triangles.end(), fan.of(point).begin(), fan.of(point).end());
        std::sort(triangles.begin(), triangles.end());
        triangles.erase(std::unique(triangles.begin(), triangles.end()), triangles.end());
        std::size_t buckets = 1024;
        while (buckets < 4 * triangles.size()) buckets *= 2;
        first_.assign(buckets, noPoint);
        for (std::uint32_t triangle : triangles)
            eachCell(mesh.triangles[triangle], [&](std::uint64_t at) {
                if (reachable(at)) file(at, triangle);
            });
    }

    // Whether a triangle `t` a change writes would meet one it leaves as it
    // is; the cells looked in are added to `looked` where it is given.
    template <typename Written>
    bool meetsOthers(const Triangle& t, const Written& isWritten,
                     std::vector<std::uint64_t>* looked) const {
        bool meets = false;
        eachCell(t, [&](std::uint64_t at) {
            if (looked != nullptr) looked->push_back(at);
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

    // From now on, the cells a triangle written anew leaves or enters are
    // told apart from the rest, until the next call.
    void startWatch() {
        if (++watch_ == 0) {
            std::fill(written_.begin(), written_.end(), 0);
            watch_ = 1;
        }
    }
    // Whether a triangle has been written anew in one of the cells since
    // the watch began (or in a cell that shares its bit).
    bool writtenIn(const std::vector<std::uint64_t>& cells) const {
        for (std::uint64_t at : cells)
            if (written_[bitOf(at)] == watch_) return true;
        return false;
    }

    // The cell a point lies in.
    std::uint64_t cellAt(std::uint32_t point) const { return key(cellOf(placeOf(mesh_, point))); }

    // Before the triangle is written anew.
    void rewrite(std::uint32_t triangle, const Triangle& written) {
        // (The corners' cells too: a triangle across too many cells has
        // none of its own.)
        for (const Triangle& t : {mesh_.triangles[triangle], written})
            if (t != noTriangle)
                for (std::uint32_t point : t) written_[bitOf(cellAt(point))] = watch_;
        eachCell(mesh_.triangles[triangle], [&](std::uint64_t at) {
            written_[bitOf(at)] = watch_;
            for (std::uint32_t entry = first_[bucketOf(at)]; entry != noPoint;
                 entry = entries_[entry].next)
                if (entries_[entry].cell == at && entries_[entry].triangle == triangle)
                    entries_[entry].triangle = noPoint;
        });
        if (written == noTriangle) return;
        eachCell(written, [&](std::uint64_t at) {
            written_[bitOf(at)] = watch_;
            if (reachable(at)) file(at, triangle);
        });
    }

  private:
    using Cell = std::array<long, 3>;
    // The cells in reach, as a table of hashed bits: a cell out of reach
    // that shares a bit with one in reach is kept too, which costs only
    // its room.
    static std::size_t bitOf(std::uint64_t at) {
        return static_cast<std::size_t>((at * 0x9E3779B97F4A7C15ull) >> 44);
    }
    bool reachable(std::uint64_t at) const { return reachBits_[bitOf(at)] != 0; }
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
    Cell cellOf(const Point3& p) const {
        return {std::lround(std::floor(p[0] / cell_)), std::lround(std::floor(p[1] / cell_)),
                std::lround(std::floor(p[2] / cell_))};
    }
    static std::uint64_t key(const Cell& at) {
        auto bits = [](long v) { return static_cast<std::uint64_t>(v) & ((1u << 21) - 1); };
        return (bits(at[0]) << 42) | (bits(at[1]) << 21) | bits(at[2]);
    }
    // Calls `visit` with every cell the triangle's box meets; a triangle
    // across more cells than a change can reach (a long sliver of an
    // adaptive mesh) is taken as meeting none.
    template <typename Visit> void eachCell(const Triangle& t, const Visit& visit) const {
        Cell low{}, high{};
        for (int axis = 0; axis < 3; ++axis) {
            double least = 1e300, most = -1e300;
            for (std::uint32_t point : t) {
                least = std::min(least, double(mesh_.points[point][axis]));
                most = std::max(most, double(mesh_.points[point][axis]));
            }
            low[axis] = std::lround(std::floor(least / cell_));
            high[axis] = std::lround(std::floor(most / cell_));
            if (high[axis] - low[axis] > 3) return;
        }
        for (long i = low[0]; i <= high[0]; ++i)
            for (long j = low[1]; j <= high[1]; ++j)
                for (long k = low[2]; k <= high[2]; ++k) visit(key({i, j, k}));
    }

    const TriangleMesh& mesh_;
    double cell_ = 1.0;
    std::vector<std::uint8_t> reachBits_ = std::vector<std::uint8_t>(std::size_t{1} << 20, 0);
    // Of each bit of cells, the watch in which a triangle there was last
    // written anew.
    std::vector<std::uint32_t> written_ = std::vector<std::uint32_t>(std::size_t{1} << 20, 0);
    std::uint32_t watch_ = 0;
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
};

class Unfolder {
  public:
    Unfolder(TriangleMesh& mesh, const SurfaceNormals& normals, Fan& fan, NearTriangles& near,
             std::vector<std::uint8_t>& changed, std::vector<std::uint32_t>& removed)
        : mesh_(mesh), normals_(normals), fan_(fan), near_(near), changed_(changed),
          removed_(removed) {}

    // The change that turns the face back (none if none does), with the
    // mesh left as it is: flips are tried first, as they leave every point
    // where it is. The cells it looked in for triangles a change would
    // pass through, and those of its corners (where the triangles it read
    // lie), are added to `looked` where it is given.
    Change planFor(std::uint32_t face, std::vector<std::uint64_t>* looked) const {
        if (looked != nullptr)
            for (std::uint32_t point : mesh_.triangles[face])
                looked->push_back(near_.cellAt(point));
        std::vector<Change> changes;
        for (int edge = 0; edge < 3; ++edge) changes.push_back(flipOf(face, edge));
        Change best = bestClear(changes, -3.0, looked);
        if (!(best.worst > 0.0)) {
            changes.clear();
            for (int edge = 0; edge < 3; ++edge) {
                const std::uint32_t a = mesh_.triangles[face][edge];
                const std::uint32_t b = mesh_.triangles[face][(edge + 1) % 3];
                changes.push_back(collapseOf(face, a, b, a));
                changes.push_back(collapseOf(face, a, b, b));
            }
            Change collapse = bestClear(changes, best.worst, looked);
            if (!collapse.writes.empty()) best = std::move(collapse);
        }
        if (best.writes.empty() || !(best.worst > best.worstBefore)) return {};
        return best;
    }

    // Whether a change planned since the watch began is still the one
    // planFor would find: no triangle has been written in the cells it
    // looked in.
    bool stillHolds(const std::vector<std::uint64_t>& looked) const {
        return !near_.writtenIn(looked);
    }

    void apply(const Change& change) {
        for (const auto& [triangle, written] : change.writes) {
            for (std::uint32_t point : mesh_.triangles[triangle]) {
                fan_.remove(point, triangle);
                changed_[point] = 1;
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
                changed_[point] = 1;
            }
        }
    }

  private:
    // Of the changes that raise the least facing above what it was and
    // above `least`, the one that raises it most (the first of equals)
    // whose new triangles pass through no other; none if there is none.
    Change bestClear(std::vector<Change>& changes, double least,
                     std::vector<std::uint64_t>* looked) const {
        std::vector<std::size_t> order;
        for (std::size_t n = 0; n < changes.size(); ++n)
            if (changes[n].worst > changes[n].worstBefore && changes[n].worst > least)
                order.push_back(n);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t m, std::size_t n) {
            return changes[m].worst > changes[n].worst;
        });
        for (std::size_t n : order)
            if (passesNoOther(changes[n], looked)) return std::move(changes[n]);
        return {};
    }

    bool passesNoOther(const Change& change, std::vector<std::uint64_t>* looked) const {
        auto isWritten = [&](std::uint32_t triangle) {
            for (const auto& write : change.writes)
                if (write.first == triangle) return true;
            return false;
        };
        for (const auto& [triangle, written] : change.writes)
            if (written != noTriangle && written != mesh_.triangles[triangle] &&
                near_.meetsOthers(written, isWritten, looked))
                return false;
        return true;
    }

    Point3 normalOf(const Triangle& t) const {
        const Point3 a = placeOf(mesh_, t[0]);
        return cross(placeOf(mesh_, t[1]) - a, placeOf(mesh_, t[2]) - a);
    }

    double facingOf(const Triangle& t) const { return facing(mesh_, t, normals_); }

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
    Change flipOf(std::uint32_t face, int edge) const {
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
        change.worstBefore = std::min(facingOf(t), facingOf(mesh_.triangles[other]));
        return change;
    }

    // The edge between a and b of `face` becomes the point `kept` (a or b),
    // if the points the two share are only those of the edge's two
    // triangles (or the surface would pinch).
    Change collapseOf(std::uint32_t face, std::uint32_t a, std::uint32_t b,
                      std::uint32_t kept) const {
        const Triangle& t = mesh_.triangles[face];
        if (after(t, a) != b) std::swap(a, b);
        const std::uint32_t other = across(face, a, b);
        if (other == noPoint) return {};
        const std::uint32_t c = after(t, b), d = after(mesh_.triangles[other], a);
        if (c == d) return {};
        auto neighbours = [&](std::uint32_t point) {
            std::vector<std::uint32_t> points;
            for (std::uint32_t near : fan_.of(point))
                for (std::uint32_t corner : mesh_.triangles[near])
                    if (corner != point) points.push_back(corner);
            std::sort(points.begin(), points.end());
            points.erase(std::unique(points.begin(), points.end()), points.end());
            return points;
        };
        const std::vector<std::uint32_t> ofA = neighbours(a), ofB = neighbours(b);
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
                const double before = facingOf(mesh_.triangles[near]);
                if (before > 0.0 && dot(normalOf(moved), normalOf(mesh_.triangles[near])) <= 0.0)
                    return {};
                change.worst = std::min(change.worst, facingOf(moved));
                change.worstBefore = std::min(change.worstBefore, before);
                change.writes.emplace_back(near, moved);
                Triangle key = moved;
                std::sort(key.begin(), key.end());
                sorted.push_back(key);
            }
        }
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return {};
        change.writes.emplace_back(face, noTriangle);
        change.writes.emplace_back(other, noTriangle);
        change.worstBefore =
            std::min({change.worstBefore, facingOf(t), facingOf(mesh_.triangles[other])});
        return change;
    }

    TriangleMesh& mesh_;
    const SurfaceNormals& normals_;
    Fan& fan_;
    NearTriangles& near_;
    std::vector<std::uint8_t>& changed_;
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

std::size_t unfoldFaces(TriangleMesh& mesh, const SurfaceNormals& normals,
                        std::vector<std::uint8_t>& look) {
    constexpr int rounds = 16;
    std::vector<std::uint32_t> turned = turnedFaces(mesh, look, normals);
    std::fill(look.begin(), look.end(), 0);
    // The points whose triangles are kept at hand: the turned faces'
    // corners and their neighbours, found again when a turned face reaches
    // beyond them.
    std::vector<std::uint8_t> tracked(mesh.points.size(), 0);
    std::unique_ptr<Fan> fan;
    std::unique_ptr<NearTriangles> near;
    auto track = [&] {
        std::fill(tracked.begin(), tracked.end(), 0);
        std::vector<std::uint32_t> points;
        for (std::uint32_t face : turned) {
            for (std::uint32_t point : mesh.triangles[face]) {
                if (!tracked[point]) points.push_back(point);
                tracked[point] = 1;
            }
        }
        // Their neighbours: every point of a triangle at one of them.
        tbb::enumerable_thread_specific<std::vector<std::uint32_t>> around;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.triangles.size(), 1 << 14),
                          [&](const auto& range) {
                              for (std::size_t n = range.begin(); n != range.end(); ++n) {
                                  const Triangle& t = mesh.triangles[n];
                                  if (t != noTriangle &&
                                      (tracked[t[0]] || tracked[t[1]] || tracked[t[2]]))
                                      around.local().push_back(static_cast<std::uint32_t>(n));
                              }
                          });
        for (const auto& triangles : around) {
            for (std::uint32_t triangle : triangles) {
                for (std::uint32_t point : mesh.triangles[triangle]) {
                    if (!tracked[point]) points.push_back(point);
                    tracked[point] = 1;
                }
            }
        }
        fan = std::make_unique<Fan>(mesh, tracked);
        near = std::make_unique<NearTriangles>(mesh, points, *fan);
    };
    std::vector<std::uint32_t> removed, settled;
    for (int round = 0; !turned.empty() && round < rounds; ++round) {
        bool reached = fan != nullptr;
        for (std::uint32_t face : turned)
            for (std::uint32_t point : mesh.triangles[face]) reached = reached && tracked[point];
        if (!reached) track();
        std::vector<std::uint8_t>& changed = look;
        Unfolder unfolder(mesh, normals, *fan, *near, changed, removed);
        std::vector<std::uint32_t> kept;
        std::vector<Triangle> asFound(turned.size());
        for (std::size_t n = 0; n < turned.size(); ++n) asFound[n] = mesh.triangles[turned[n]];
        // The faces' changes are planned on the workers against the mesh as
        // it is, then made one after the other in the faces' order; a face
        // whose plan a change made before it could have altered waits for
        // the next pass. So the outcome does not depend on the workers.
        std::vector<std::size_t> waiting(turned.size());
        for (std::size_t n = 0; n < turned.size(); ++n) waiting[n] = n;
        std::vector<Change> planned(turned.size());
        std::vector<std::vector<std::uint64_t>> looked(turned.size());
        while (!waiting.empty()) {
            near->startWatch();
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, waiting.size(), 64),
                              [&](const auto& range) {
                                  for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                      const std::size_t n = waiting[i];
                                      looked[n].clear();
                                      if (mesh.triangles[turned[n]] == asFound[n])
                                          planned[n] = unfolder.planFor(turned[n], &looked[n]);
                                  }
                              });
            std::vector<std::size_t> later;
            for (std::size_t n : waiting) {
                // A face an earlier change wrote is looked at again next round.
                const std::uint32_t face = turned[n];
                if (mesh.triangles[face] != asFound[n]) continue;
                if (!unfolder.stillHolds(looked[n])) {
                    later.push_back(n);
                } else if (planned[n].writes.empty()) {
                    kept.push_back(face);
                } else {
                    unfolder.apply(planned[n]);
                    planned[n] = {};
                }
            }
            waiting = std::move(later);
        }
        if (kept.size() == turned.size()) break;
        // A face no change turned back is tried again only once a change
        // has come near it (written one of its points' triangles, or a
        // triangle next to those): until then the same changes would be
        // refused again.
        auto nearChange = [&](std::uint32_t face) {
            const Triangle& t = mesh.triangles[face];
            if (t == noTriangle) return true;
            for (std::uint32_t point : t) {
                if (changed[point]) return true;
                for (std::uint32_t triangle : fan->of(point))
                    for (std::uint32_t corner : mesh.triangles[triangle])
                        if (changed[corner]) return true;
            }
            return false;
        };
        settled.insert(settled.end(), kept.begin(), kept.end());
        std::vector<std::uint32_t> again;
        std::erase_if(settled, [&](std::uint32_t face) {
            if (!nearChange(face)) return false;
            again.push_back(face);
            return true;
        });
        const std::vector<std::uint32_t> retried = again;
        // The faces to look at again: around every point a change moved,
        // and those tried again.
        bool beyond = false;
        for (std::size_t point = 0; point < changed.size() && !beyond; ++point) {
            if (!changed[point]) continue;
            if (!tracked[point]) beyond = true;
            const auto& around = fan->of(static_cast<std::uint32_t>(point));
            again.insert(again.end(), around.begin(), around.end());
        }
        if (beyond) {
            // (A face kept early in the round may have gone in a later change.)
            for (std::uint32_t face : retried)
                if (mesh.triangles[face] != noTriangle)
                    for (std::uint32_t point : mesh.triangles[face]) look[point] = 1;
            turned = turnedFaces(mesh, look, normals);
        } else {
            std::sort(again.begin(), again.end());
            again.erase(std::unique(again.begin(), again.end()), again.end());
            turned.clear();
            for (std::uint32_t face : again)
                if (mesh.triangles[face] != noTriangle &&
                    !facesTheSurface(mesh, mesh.triangles[face], normals))
                    turned.push_back(face);
        }
        std::fill(look.begin(), look.end(), 0);
    }
    // What is still turned: the faces of the last round and those settled.
    turned.insert(turned.end(), settled.begin(), settled.end());
    std::sort(turned.begin(), turned.end());
    turned.erase(std::unique(turned.begin(), turned.end()), turned.end());
    std::erase_if(turned, [&](std::uint32_t face) {
        return mesh.triangles[face] == noTriangle ||
               facesTheSurface(mesh, mesh.triangles[face], normals);
    });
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
