// The exact signed distance to one sphere or to the sweep of a sphere moving
// linearly between two joined spheres (a round cone: two spheres and the
// cone tangent to both), and to the union of such pieces. Negative inside.
// Private to the mesh module.
#pragma once

#include "mesh/mesh.h"

#include <array>
#include <cmath>
#include <span>
#include <vector>

using Point3 = std::array<double, 3>;

inline Point3 operator-(const Point3& a, const Point3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Point3 operator+(const Point3& a, const Point3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Point3 operator*(double k, const Point3& a) {
    return {k * a[0], k * a[1], k * a[2]};
}
inline double dot(const Point3& a, const Point3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double length(const Point3& a) {
    return std::sqrt(dot(a, a));
}

// One piece of the union. A sphere has cone false. A round cone from
// sphere a to sphere b keeps its axis, the sine and cosine of the angle its
// side makes with the axis, and the length of the side's contact stretch.
struct Piece {
    Point3 a{}, b{};
    double radiusA = 0.0, radiusB = 0.0;
    bool cone = false;
    Point3 axis{}; // unit, a to b
    double axisLength = 0.0;
    double sine = 0.0, cosine = 1.0;
    int kemb = 1;
};

struct PieceDistance {
    double distance = 0.0;
    Point3 gradient{}; // unit outward normal of the nearest surface point
};

// Distance from p to the piece. In the plane through the axis and p, with t
// along the axis from a and q away from it, the side is the line with
// outward normal (sine, cosine) touching sphere a; a point whose foot on
// that line falls before a's contact is nearest to sphere a, after b's
// contact nearest to sphere b.
inline double pieceDistance(const Piece& piece, const Point3& p) {
    const Point3 fromA = p - piece.a;
    if (!piece.cone) return length(fromA) - piece.radiusA;
    const double t = dot(fromA, piece.axis);
    const double across2 = dot(fromA, fromA) - t * t;
    const double q = std::sqrt(across2 > 0.0 ? across2 : 0.0);
    const double along = t * piece.cosine - q * piece.sine;
    if (along < 0.0) return length(fromA) - piece.radiusA;
    if (along > piece.axisLength * piece.cosine) return length(p - piece.b) - piece.radiusB;
    return t * piece.sine + q * piece.cosine - piece.radiusA;
}

inline Point3 unitOrAny(const Point3& v, const Point3& fallback) {
    const double n = length(v);
    return n > 0.0 ? (1.0 / n) * v : fallback;
}

// Distance and outward normal of the nearest surface point.
inline PieceDistance pieceDistanceAndGradient(const Piece& piece, const Point3& p) {
    const Point3 fromA = p - piece.a;
    const Point3 up{0.0, 0.0, 1.0};
    if (!piece.cone) return {length(fromA) - piece.radiusA, unitOrAny(fromA, up)};
    const double t = dot(fromA, piece.axis);
    const Point3 radial = fromA - t * piece.axis;
    const double q = length(radial);
    const double along = t * piece.cosine - q * piece.sine;
    if (along < 0.0) return {length(fromA) - piece.radiusA, unitOrAny(fromA, piece.axis)};
    if (along > piece.axisLength * piece.cosine) {
        const Point3 fromB = p - piece.b;
        return {length(fromB) - piece.radiusB, unitOrAny(fromB, piece.axis)};
    }
    // On the axis any direction across it is the side's normal.
    Point3 across = std::fabs(piece.axis[0]) < 0.9 ? Point3{1.0, 0.0, 0.0} : Point3{0.0, 1.0, 0.0};
    across = unitOrAny(across - dot(across, piece.axis) * piece.axis, up);
    const Point3 out = unitOrAny(radial, across);
    return {t * piece.sine + q * piece.cosine - piece.radiusA,
            piece.sine * piece.axis + piece.cosine * out};
}

// The pieces of a model at the given scale: every join between two spheres
// of a radius other than 0 whose centres are apart by more than the difference of
// the radii becomes a round cone; a sphere covered by no cone stays a
// sphere. A join of coincident or nested spheres is the larger sphere alone;
// a sphere of radius 0 is nothing, and a negative radius is its size, as
// the views and the POV-Ray scene draw it. `thinnestJoin` is the smallest
// radius at either end of a cone, -1 without cones.
std::vector<Piece> modelPieces(std::span<const MeshSphere> spheres, double scale,
                               double& thinnestJoin);

// The nearest of some pieces: the smallest distance and the piece that
// gives it, -1 and a large distance when there are none.
struct UnionDistance {
    double distance = 1e300;
    int piece = -1;
};

// The volume of the union of the pieces, from columns along z `spacing`
// apart in x and y: each column's length inside the union is exact, so
// the error is only the columns' spacing across curved sides (0.2 % of a
// sphere 32 columns across).
double unionVolume(const std::vector<Piece>& pieces, double spacing);
