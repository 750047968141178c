// The volume of the model itself, which the mesh's is measured against:
// the union of the pieces cut into columns along z on a fine square grid,
// each column's length inside the union found exactly (where the line
// enters and leaves each piece, the overlaps counted once), and the
// lengths summed over the grid.
#include "mesh/distance.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace {

using Span = std::pair<double, double>;

// The stretch of the line (x, y, z) with z free inside a sphere.
std::optional<Span> sphereSpan(const Point3& centre, double radius, double x, double y) {
    const double dx = x - centre[0], dy = y - centre[1];
    const double h2 = radius * radius - dx * dx - dy * dy;
    if (!(h2 > 0.0)) return std::nullopt;
    const double h = std::sqrt(h2);
    return Span{centre[2] - h, centre[2] + h};
}

// The stretch of the line inside a round cone. The cone is convex, so the
// line enters and leaves it once, each time through one of its two
// spheres or its side: of the places where the line meets those, the ones
// on the cone's surface are the two ends. With t the way along the axis
// from a, sphere a's surface is the cone's where t is at most
// radiusA * sine (its cap, beyond the side's circle of contact), sphere
// b's where t less the axis' length is at least radiusB * sine, and the
// side's between those two circles; t is linear along the line, so each
// place is told by a product and a sum, without its distance.
std::optional<Span> roundConeSpan(const Piece& piece, double x, double y) {
    const Point3 w{x - piece.a[0], y - piece.a[1], -piece.a[2]};
    const double s = piece.sine, tz = piece.axis[2], t0 = dot(w, piece.axis);
    // t at the line's place u.
    auto along = [&](double u) { return t0 + u * tz; };
    double low = 1e300, high = -1e300;
    auto take = [&](double u) {
        low = std::min(low, u);
        high = std::max(high, u);
    };
    const double capA = piece.radiusA * s;
    const double capB = piece.axisLength + piece.radiusB * s;
    if (const auto span = sphereSpan(piece.a, piece.radiusA, x, y)) {
        if (along(span->first) <= capA) take(span->first);
        if (along(span->second) <= capA) take(span->second);
    }
    if (const auto span = sphereSpan(piece.b, piece.radiusB, x, y)) {
        if (along(span->first) >= capB) take(span->first);
        if (along(span->second) >= capB) take(span->second);
    }
    // The side: with p = (x, y, u) and q the way from the axis, the side is
    // q * cosine = radiusA - t * sine, squared a quadratic in u; a root is
    // the side's where t lies between the two circles of contact (q is
    // then positive, not the other root of the square's).
    const double c2 = piece.cosine * piece.cosine;
    const double k = piece.radiusA - s * t0;
    const double qa = c2 * (1.0 - tz * tz) - s * s * tz * tz;
    const double qb = c2 * (2.0 * w[2] - 2.0 * t0 * tz) + 2.0 * s * tz * k;
    const double qc = c2 * (dot(w, w) - t0 * t0) - k * k;
    auto takeSide = [&](double u) {
        const double t = along(u);
        if (t >= capA && t <= capB) take(u);
    };
    if (std::fabs(qa) > 1e-300) {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc >= 0.0) {
            const double root = std::sqrt(disc);
            const double q = -0.5 * (qb + (qb < 0.0 ? -root : root));
            takeSide(q / qa);
            if (q != 0.0) takeSide(qc / q);
        }
    } else if (qb != 0.0) {
        takeSide(-qc / qb);
    }
    if (!(high > low)) return std::nullopt;
    return Span{low, high};
}

// Of the row of columns at y, the stretch of x where the piece may have
// columns: the round cone lies within the two spheres' hull, so within
// the capsule of the larger radius around its axis, whose outline seen
// along z is two half discs and two straight sides; the row enters and
// leaves it once, where it crosses those. False where the row misses it.
bool rowReach(const Piece& piece, double y, double& low, double& high) {
    const double radius = std::max(piece.radiusA, piece.radiusB) * (1.0 + 1e-9);
    low = 1e300;
    high = -1e300;
    auto take = [&](double x) {
        low = std::min(low, x);
        high = std::max(high, x);
    };
    for (const Point3& centre : {piece.a, piece.b}) {
        const double dy = y - centre[1];
        const double h2 = radius * radius - dy * dy;
        if (!(h2 >= 0.0)) continue;
        const double h = std::sqrt(h2);
        take(centre[0] - h);
        take(centre[0] + h);
        if (!piece.cone) break;
    }
    const double dx = piece.b[0] - piece.a[0], dy = piece.b[1] - piece.a[1];
    const double across = std::sqrt(dx * dx + dy * dy);
    if (piece.cone && across > 0.0 && dy != 0.0) {
        // The sides: a + s (dx, dy) +- radius (-dy, dx) / across, s in 0 .. 1.
        const double nx = -dy / across * radius, ny = dx / across * radius;
        for (const double side : {1.0, -1.0}) {
            const double s = (y - piece.a[1] - side * ny) / dy;
            if (s >= 0.0 && s <= 1.0) take(piece.a[0] + s * dx + side * nx);
        }
    }
    return high >= low;
}

} // namespace

double unionVolume(const std::vector<Piece>& pieces, double spacing) {
    if (pieces.empty()) return 0.0;
    double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
    struct Footprint {
        double lowX, highX, lowY, highY;
    };
    std::vector<Footprint> footprints;
    footprints.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        const Footprint f{std::min(piece.a[0] - piece.radiusA, piece.b[0] - piece.radiusB),
                          std::max(piece.a[0] + piece.radiusA, piece.b[0] + piece.radiusB),
                          std::min(piece.a[1] - piece.radiusA, piece.b[1] - piece.radiusB),
                          std::max(piece.a[1] + piece.radiusA, piece.b[1] + piece.radiusB)};
        lowX = std::min(lowX, f.lowX);
        highX = std::max(highX, f.highX);
        lowY = std::min(lowY, f.lowY);
        highY = std::max(highY, f.highY);
        footprints.push_back(f);
    }
    // The grid's rows of columns, each row with the pieces its band of y
    // meets; a column's centre is at (lowX + (i + 0.5) spacing, ...).
    const auto rows = static_cast<std::size_t>(std::ceil((highY - lowY) / spacing));
    const auto columns = static_cast<std::size_t>(std::ceil((highX - lowX) / spacing));
    std::vector<std::vector<std::uint32_t>> ofRow(rows);
    for (std::size_t n = 0; n < pieces.size(); ++n) {
        const Footprint& f = footprints[n];
        const auto first = static_cast<std::size_t>(std::max(0.0, (f.lowY - lowY) / spacing - 1));
        const auto last = std::min(rows - 1, static_cast<std::size_t>((f.highY - lowY) / spacing));
        for (std::size_t row = first; row <= last; ++row)
            ofRow[row].push_back(static_cast<std::uint32_t>(n));
    }
    // Each row gathers every piece's stretch in each of its columns, puts
    // them in order of column (counted into place) and of start within a
    // column, and adds up the stretches' union.
    const double length = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, rows, 1), 0.0,
        [&](const tbb::blocked_range<std::size_t>& range, double sum) {
            std::vector<std::pair<std::size_t, Span>> spans;
            std::vector<Span> inOrder;
            std::vector<std::size_t> start(columns + 1);
            for (std::size_t row = range.begin(); row != range.end(); ++row) {
                const double y = lowY + (double(row) + 0.5) * spacing;
                spans.clear();
                for (std::uint32_t n : ofRow[row]) {
                    const Footprint& f = footprints[n];
                    if (y < f.lowY || y > f.highY) continue;
                    const Piece& piece = pieces[n];
                    // The columns of the piece's stretch of the row, and one
                    // more at either end for rounding.
                    double reachLow = 0.0, reachHigh = 0.0;
                    if (!rowReach(piece, y, reachLow, reachHigh)) continue;
                    const double from = std::max(f.lowX, reachLow) - spacing;
                    const double to = std::min(f.highX, reachHigh) + spacing;
                    const auto first = static_cast<std::size_t>(
                        std::max(0.0, std::floor((from - lowX) / spacing - 0.5)));
                    const auto last = std::min(
                        columns - 1, static_cast<std::size_t>(std::max(0.0, to - lowX) / spacing));
                    for (std::size_t column = first; column <= last; ++column) {
                        const double x = lowX + (double(column) + 0.5) * spacing;
                        const auto span = piece.cone ? roundConeSpan(piece, x, y)
                                                     : sphereSpan(piece.a, piece.radiusA, x, y);
                        if (span) spans.emplace_back(column, *span);
                    }
                }
                if (spans.empty()) continue;
                std::fill(start.begin(), start.end(), 0);
                for (const auto& [column, span] : spans) ++start[column + 1];
                for (std::size_t column = 0; column < columns; ++column)
                    start[column + 1] += start[column];
                inOrder.resize(spans.size());
                for (const auto& [column, span] : spans) inOrder[start[column]++] = span;
                std::size_t from = 0;
                for (std::size_t column = 0; column < columns; ++column) {
                    const std::size_t to = start[column];
                    if (to == from) continue;
                    std::sort(inOrder.begin() + std::ptrdiff_t(from),
                              inOrder.begin() + std::ptrdiff_t(to));
                    double end = -1e300;
                    for (std::size_t n = from; n < to; ++n) {
                        const Span& span = inOrder[n];
                        if (span.second <= end) continue;
                        sum += span.second - std::max(span.first, end);
                        end = span.second;
                    }
                    from = to;
                }
            }
            return sum;
        },
        std::plus<double>());
    return length * spacing * spacing;
}
