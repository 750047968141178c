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
#include <cstdint>
#include <limits>
#include <unordered_map>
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
double facing(const Point3& a, const Point3& b, const Point3& c, const SurfaceNormalAt& normalAt) {
    const Point3 u = b - a, v = c - a, w = c - b;
    const Point3 normal = cross(u, v);
    const double twiceArea = length(normal);
    const double longest2 = std::max({dot(u, u), dot(v, v), dot(w, w)});
    constexpr double thinnest = 1e-4; // height over the longest side
    if (!(twiceArea > thinnest * longest2)) return -2.0;
    return dot(normal, normalAt((1.0 / 3.0) * (a + b + c))) / twiceArea;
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
    Fan(const TriangleMesh& mesh, const std::vector<std::uint8_t>& tracked) : tracked_(tracked) {
        tbb::enumerable_thread_specific<std::vector<std::pair<std::uint32_t, std::uint32_t>>> found;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.triangles.size(), 1 << 14),
                          [&](const auto& range) {
                              for (std::size_t n = range.begin(); n != range.end(); ++n)
                                  for (std::uint32_t point : mesh.triangles[n])
                                      if (point != noPoint && tracked[point])
                                          found.local().emplace_back(point,
                                                                     static_cast<std::uint32_t>(n));
                          });
        for (const auto& pairs : found)
            for (const auto& [point, triangle] : pairs) around_[point].push_back(triangle);
    }
    bool tracks(std::uint32_t point) const { return tracked_[point] != 0; }
    std::vector<std::uint32_t>& of(std::uint32_t point) { return around_[point]; }
    void add(std::uint32_t point, std::uint32_t triangle) {
        if (tracks(point)) around_[point].push_back(triangle);
    }
    void remove(std::uint32_t point, std::uint32_t triangle) {
        if (!tracks(point)) return;
        std::vector<std::uint32_t>& list = around_[point];
        list.erase(std::remove(list.begin(), list.end(), triangle), list.end());
    }

  private:
    const std::vector<std::uint8_t>& tracked_;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> around_;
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
    Unfolder(TriangleMesh& mesh, const SurfaceNormalAt& normalAt, Fan& fan,
             std::vector<std::uint8_t>& changed)
        : mesh_(mesh), normalAt_(normalAt), fan_(fan), changed_(changed) {}

    // Turns the face back if some change does, and says whether one did;
    // flips are tried first, as they leave every point where it is.
    bool unfold(std::uint32_t face) {
        Change best;
        for (int edge = 0; edge < 3; ++edge) consider(flipOf(face, edge), best);
        if (!(best.worst > 0.0)) {
            for (int edge = 0; edge < 3; ++edge) {
                const std::uint32_t a = mesh_.triangles[face][edge];
                const std::uint32_t b = mesh_.triangles[face][(edge + 1) % 3];
                consider(collapseOf(face, a, b, a), best);
                consider(collapseOf(face, a, b, b), best);
            }
        }
        if (!(best.worst > best.worstBefore)) return false;
        apply(best);
        return true;
    }

  private:
    static void consider(Change change, Change& best) {
        if (change.worst > change.worstBefore && change.worst > best.worst)
            best = std::move(change);
    }

    double facingOf(const Triangle& t) const {
        return facing(placeOf(mesh_, t[0]), placeOf(mesh_, t[1]), placeOf(mesh_, t[2]), normalAt_);
    }

    // The triangle other than `face` on the edge from a to b of `face`.
    std::uint32_t across(std::uint32_t face, std::uint32_t a, std::uint32_t b) {
        for (std::uint32_t other : fan_.of(a))
            if (other != face && has(mesh_.triangles[other], b) &&
                after(mesh_.triangles[other], b) == a)
                return other;
        return noPoint;
    }

    // The face (a, b, c) and its neighbour (b, a, d) become (c, a, d) and
    // (d, b, c), unless c and d are joined already.
    Change flipOf(std::uint32_t face, int edge) {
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
    Change collapseOf(std::uint32_t face, std::uint32_t a, std::uint32_t b, std::uint32_t kept) {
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
                change.worst = std::min(change.worst, facingOf(moved));
                change.worstBefore = std::min(change.worstBefore, facingOf(mesh_.triangles[near]));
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

    void apply(const Change& change) {
        for (const auto& [triangle, written] : change.writes) {
            for (std::uint32_t point : mesh_.triangles[triangle]) {
                fan_.remove(point, triangle);
                changed_[point] = 1;
            }
        }
        for (const auto& [triangle, written] : change.writes) {
            mesh_.triangles[triangle] = written;
            if (written == noTriangle) continue;
            for (std::uint32_t point : written) {
                fan_.add(point, triangle);
                changed_[point] = 1;
            }
        }
    }

    TriangleMesh& mesh_;
    const SurfaceNormalAt& normalAt_;
    Fan& fan_;
    std::vector<std::uint8_t>& changed_;
};

// The faces at the points looked at that face against the surface.
std::vector<std::uint32_t> turnedFaces(const TriangleMesh& mesh,
                                       const std::vector<std::uint8_t>& look,
                                       const SurfaceNormalAt& normalAt) {
    tbb::enumerable_thread_specific<std::vector<std::uint32_t>> found;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.triangles.size(), 1 << 12),
                      [&](const auto& range) {
                          for (std::size_t n = range.begin(); n != range.end(); ++n) {
                              const Triangle& t = mesh.triangles[n];
                              if (t == noTriangle || (!look[t[0]] && !look[t[1]] && !look[t[2]]))
                                  continue;
                              if (!facesTheSurface(mesh, t, normalAt))
                                  found.local().push_back(static_cast<std::uint32_t>(n));
                          }
                      });
    std::vector<std::uint32_t> turned;
    for (const auto& faces : found) turned.insert(turned.end(), faces.begin(), faces.end());
    std::sort(turned.begin(), turned.end());
    return turned;
}

} // namespace

bool facesTheSurface(const TriangleMesh& mesh, const Triangle& t, const SurfaceNormalAt& normalAt) {
    return facing(placeOf(mesh, t[0]), placeOf(mesh, t[1]), placeOf(mesh, t[2]), normalAt) > 0.0;
}

std::size_t unfoldFaces(TriangleMesh& mesh, const SurfaceNormalAt& normalAt,
                        std::vector<std::uint8_t>& look) {
    constexpr int rounds = 6;
    std::vector<std::uint32_t> turned;
    bool removed = false;
    for (int round = 0;; ++round) {
        turned = turnedFaces(mesh, look, normalAt);
        std::fill(look.begin(), look.end(), 0);
        if (turned.empty() || round == rounds) break;
        // The turned faces' corners, and every triangle around them.
        std::vector<std::uint8_t> tracked(mesh.points.size(), 0);
        for (std::uint32_t face : turned)
            for (std::uint32_t point : mesh.triangles[face]) tracked[point] = 1;
        Fan fan(mesh, tracked);
        std::vector<std::uint8_t>& changed = look;
        Unfolder unfolder(mesh, normalAt, fan, changed);
        std::vector<std::uint32_t> kept;
        for (std::uint32_t face : turned) {
            // A face an earlier change wrote is looked at again next round.
            const Triangle& t = mesh.triangles[face];
            if (t == noTriangle || changed[t[0]] || changed[t[1]] || changed[t[2]]) continue;
            if (unfolder.unfold(face))
                removed = removed || mesh.triangles[face] == noTriangle;
            else
                kept.push_back(face);
        }
        if (kept.size() == turned.size()) break;
        for (std::uint32_t face : kept)
            for (std::uint32_t point : mesh.triangles[face]) look[point] = 1;
    }
    for (std::uint32_t face : turned)
        for (std::uint32_t point : mesh.triangles[face]) look[point] = 1;
    if (removed)
        mesh.triangles.erase(std::remove(mesh.triangles.begin(), mesh.triangles.end(), noTriangle),
                             mesh.triangles.end());
    return turned.size();
}
