// The raster routines that the screen's primitives and the disc chain
// renderer share: the viewport's size, runs of pixels, the line walk and the
// midpoint circle walk. Private to the platform layer: screen.cpp and
// disc_chain.cpp include it, nothing above them does.
#pragma once

#include "errors.h"
#include "screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Raster {

using Wide = __int128;

// Line end points beyond this many pixels are first clipped to a square of
// this size, so that the integer stepping never overflows.
constexpr double lineLimit = 1099511627776.0; // 2^40
// Circle centres and radii up to these sizes are worked out exactly in
// 128-bit integers; a larger radius about a nearer centre lies wholly
// outside the screen.
constexpr double circleCentreLimit = 1152921504606846976.0; // 2^60
constexpr double circleRadiusLimit = 4611686018427387904.0; // 2^62
// A pixel coordinate handed out as an int stays within this.
constexpr int farPixel = 1 << 30;

inline void checkColour(int colour) {
    if (colour < 0 || colour > 15) raiseError(ErrorCode::illegalFunctionCall);
}

inline int viewWidth() {
    return screen.viewX2 - screen.viewX1 + 1;
}
inline int viewHeight() {
    return screen.viewY2 - screen.viewY1 + 1;
}

inline void setPixel(std::int64_t pixelX, std::int64_t pixelY, int colour) {
    screen.pixels[std::size_t(pixelY * screenWidth + pixelX)] = std::uint8_t(colour);
}

// The C library's memset and memcpy, called for long runs: the compiler
// would otherwise expand them inline as rep stos and rep movs, several
// times slower on the rows of a disc.
inline void* (*volatile libraryFill)(void*, int, std::size_t) = std::memset;
inline void* (*volatile libraryCopy)(void*, const void*, std::size_t) = std::memcpy;

// count pixels in one colour; short runs without a call.
[[gnu::always_inline]] inline void fillRun(std::uint8_t* at, int colour, std::size_t count) {
    if (count > 32) {
        libraryFill(at, colour, count);
        return;
    }
    std::uint64_t pattern = 0x0101010101010101u * std::uint8_t(colour);
    if (count > 16) {
        std::uint64_t wide[2] = {pattern, pattern};
        std::memcpy(at, wide, 16);
        std::memcpy(at + count - 16, wide, 16);
    } else if (count >= 8) {
        std::memcpy(at, &pattern, 8);
        std::memcpy(at + count - 8, &pattern, 8);
    } else if (count >= 4) {
        std::memcpy(at, &pattern, 4);
        std::memcpy(at + count - 4, &pattern, 4);
    } else {
        at[0] = at[count / 2] = at[count - 1] = std::uint8_t(colour);
    }
}

// count bytes from `from` to `to`, the short rows of small discs without a
// call.
[[gnu::always_inline]] inline void copyRow(std::uint8_t* to, const std::uint8_t* from,
                                           std::size_t count) {
    if (count > 32) {
        libraryCopy(to, from, count);
    } else if (count > 16) {
        std::uint8_t head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + count - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + count - 16, tail, 16);
    } else if (count >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

// Pixels x1..x2 of row y, cut to the viewport.
inline void paintSpan(std::int64_t x1, std::int64_t x2, std::int64_t y, int colour) {
    if (y < screen.viewY1 || y > screen.viewY2) return;
    x1 = std::max<std::int64_t>(x1, screen.viewX1);
    x2 = std::min<std::int64_t>(x2, screen.viewX2);
    if (x1 > x2) return;
    fillRun(screen.pixels.data() + y * screenWidth + x1, colour, std::size_t(x2 - x1 + 1));
}

inline std::int64_t floorDivide(Wide numerator, Wide denominator) {
    Wide quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
    return std::int64_t(quotient);
}

// Cuts the segment to the square |x|, |y| <= lineLimit, one edge at a time;
// false when nothing of it is left. An end is moved along the line from the
// other end, so that a line from a near point keeps its direction exactly
// enough; between two far points the crossing is as good as long double.
inline bool clipToLimit(double& x0, double& y0, double& x1, double& y1) {
    std::array<long double, 2> a = {x0, y0}, b = {x1, y1};
    const long double limit = lineLimit;
    // Moves `end` to where its coordinate `axis` reaches `edge`.
    auto moveTo = [](std::array<long double, 2>& end, const std::array<long double, 2>& other,
                     int axis, long double edge) {
        long double share = (edge - other[axis]) / (end[axis] - other[axis]);
        end[1 - axis] = other[1 - axis] + (end[1 - axis] - other[1 - axis]) * share;
        end[axis] = edge;
    };
    for (int axis = 0; axis < 2; ++axis)
        for (long double edge : {-limit, limit}) {
            bool aOut = edge < 0 ? a[axis] < edge : a[axis] > edge;
            bool bOut = edge < 0 ? b[axis] < edge : b[axis] > edge;
            if (aOut && bOut) return false;
            if (aOut) moveTo(a, b, axis, edge);
            if (bOut) moveTo(b, a, axis, edge);
        }
    auto whole = [&](long double value) {
        return double(std::clamp(std::nearbyint(value), -limit, limit));
    };
    x0 = whole(a[0]);
    y0 = whole(a[1]);
    x1 = whole(b[0]);
    y1 = whole(b[1]);
    return true;
}

// Writes pixels straight into the screen.
struct DirectWriter {
    int colour;
    void pixel(std::int64_t pixelX, std::int64_t pixelY) const { setPixel(pixelX, pixelY, colour); }
    void span(std::int64_t x1, std::int64_t x2, std::int64_t y) const {
        paintSpan(x1, x2, y, colour);
    }
};

// A line wholly in view, as rasterMajor below takes it: no clipping per
// pixel, and the walk starts at a0 itself, with b = b0 and the remainder
// da (a0 < a1).
template <typename Writer>
[[gnu::always_inline]] inline void walkInView(std::int64_t a0, std::int64_t b0, std::int64_t a1,
                                              std::int64_t b1, bool yMajor, const Writer& write) {
    std::int64_t da = a1 - a0, db = b1 - b0, step = 2 * da;
    if (db == 0) {
        if (!yMajor) {
            write.span(a0, a1, b0);
        } else {
            for (std::int64_t a = a0; a <= a1; ++a) write.pixel(b0, a);
        }
        return;
    }
    std::int64_t b = b0, remainder = da;
    for (std::int64_t a = a0; a <= a1; ++a) {
        yMajor ? write.pixel(b, a) : write.pixel(a, b);
        remainder += 2 * db;
        if (remainder >= step) {
            remainder -= step;
            ++b;
        } else if (remainder < 0) {
            remainder += step;
            --b;
        }
    }
}

// A line between two pixels in view, both ends included: the same pixels
// as rasterLine, without its clipping.
template <typename Writer>
[[gnu::always_inline]] inline void lineInView(std::int64_t ax, std::int64_t ay, std::int64_t bx,
                                              std::int64_t by, const Writer& writer) {
    const Writer write = writer;
    bool yMajor = std::abs(by - ay) > std::abs(bx - ax);
    if (yMajor) {
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    if (ax == bx) {
        yMajor ? write.pixel(ay, ax) : write.pixel(ax, ay);
        return;
    }
    walkInView(ax, ay, bx, by, yMajor, write);
}

// Bresenham along the major axis, visiting only the stretch of it that
// crosses the viewport. `a` is the major coordinate and `b` the minor one;
// a0 <= a1 and |b1 - b0| <= a1 - a0. The writer takes the pixels.
template <typename Writer>
inline void rasterMajor(std::int64_t a0, std::int64_t b0, std::int64_t a1, std::int64_t b1,
                        bool yMajor, const Writer& writer) {
    // A copy of its own, so that its colour stays in a register while the
    // pixel stores go out.
    const Writer write = writer;
    std::int64_t aLow = yMajor ? screen.viewY1 : screen.viewX1;
    std::int64_t aHigh = yMajor ? screen.viewY2 : screen.viewX2;
    std::int64_t bLow = yMajor ? screen.viewX1 : screen.viewY1;
    std::int64_t bHigh = yMajor ? screen.viewX2 : screen.viewY2;
    std::int64_t from = std::max(a0, aLow), to = std::min(a1, aHigh);
    if (from > to) return;
    std::int64_t da = a1 - a0, db = b1 - b0;
    if (da == 0) {
        if (b0 >= bLow && b0 <= bHigh) yMajor ? write.pixel(b0, a0) : write.pixel(a0, b0);
        return;
    }
    std::int64_t step = 2 * da;
    if (from == a0 && to == a1 && std::min(b0, b1) >= bLow && std::max(b0, b1) <= bHigh) {
        walkInView(a0, b0, a1, b1, yMajor, write);
        return;
    }
    // b(a) = b0 + floor(((a - a0) * 2 db + da) / (2 da)): the nearest pixel,
    // halves towards larger b, and exactly b1 at a1.
    Wide numerator = Wide(from - a0) * (2 * db) + da;
    std::int64_t b = b0 + floorDivide(numerator, step);
    std::int64_t remainder = std::int64_t(numerator - Wide(b - b0) * step);
    for (std::int64_t a = from; a <= to; ++a) {
        if (b >= bLow && b <= bHigh) yMajor ? write.pixel(b, a) : write.pixel(a, b);
        remainder += 2 * db;
        if (remainder >= step) {
            remainder -= step;
            ++b;
        } else if (remainder < 0) {
            remainder += step;
            --b;
        }
    }
}

// A line between two screen pixel positions, both ends included.
template <typename Writer>
inline void rasterLine(double x0, double y0, double x1, double y1, const Writer& write) {
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return;
    if (std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)}) > lineLimit) {
        constexpr double huge = 1e39; // beyond any float
        x0 = std::clamp(x0, -huge, huge);
        y0 = std::clamp(y0, -huge, huge);
        x1 = std::clamp(x1, -huge, huge);
        y1 = std::clamp(y1, -huge, huge);
        if (!clipToLimit(x0, y0, x1, y1)) return;
    }
    auto ax = std::int64_t(x0), ay = std::int64_t(y0);
    auto bx = std::int64_t(x1), by = std::int64_t(y1);
    if (std::max(ax, bx) < screen.viewX1 || std::min(ax, bx) > screen.viewX2 ||
        std::max(ay, by) < screen.viewY1 || std::min(ay, by) > screen.viewY2)
        return;
    bool yMajor = std::abs(by - ay) > std::abs(bx - ax);
    if (yMajor) {
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    rasterMajor(ax, ay, bx, by, yMajor, write);
}

// ---------------------------------------------------------------- circles ---
//
// A circle is the midpoint circle of its rounded radius r about its rounded
// centre: for each step (a, b) of the first octant, walked from (0, r) while
// a <= b, the pixels (±a, ±b) and (±b, ±a). Ordinary radii are walked.
// Past walkLimit the outline is worked out per viewport row instead, from
// the closed form of the walk: at step a, b is the largest b with
// 4a² + (2b - 1)² < 4r², and the walk ends at the largest a with a <= b.
// Row offset t of the outline then holds the run of steps a whose b is t
// and, while t is a step, the single offset b(t).

constexpr std::int64_t walkLimit = 4096;
// A disc wider than this about a centre in view covers the whole viewport:
// its outline lies at least r - 1 from the centre, farther than any pixel.
constexpr std::int64_t discLimit = 1024;

template <typename Step> void walkCircle(std::int64_t radius, Step step) {
    std::int64_t a = 0, b = radius, decision = 1 - radius;
    while (a <= b) {
        step(a, b);
        if (decision < 0) {
            decision += 2 * a + 3;
        } else {
            decision += 2 * (a - b) + 5;
            --b;
        }
        ++a;
    }
}

// Largest k >= 0 with k² < n (n >= 1).
inline std::int64_t rootBelow(Wide n) {
    auto k = Wide(std::sqrt(static_cast<long double>(n)));
    while (k > 0 && k * k >= n) --k;
    while ((k + 1) * (k + 1) < n) ++k;
    return std::int64_t(k);
}

// The outline pixels of row offset t (0 <= t <= r) of a circle whose walk
// ends at step `last`: offsets runFrom..runTo (none when runFrom > runTo)
// and the single offset `point` (-1 when absent), each on both sides.
struct RowOutline {
    std::int64_t runFrom = 0, runTo = -1;
    std::int64_t point = -1;
};

inline std::int64_t lastStep(std::int64_t radius) {
    // The largest a with 8a² - 4a + 1 < 4r².
    Wide bound = Wide(4) * radius * radius;
    auto fits = [&](Wide a) { return 8 * a * a - 4 * a + 1 < bound; };
    auto a = Wide((1.0L + std::sqrt(8.0L * static_cast<long double>(radius) * radius)) / 4.0L);
    while (a > 0 && !fits(a)) --a;
    while (fits(a + 1)) ++a;
    return std::int64_t(a);
}

inline RowOutline rowOutline(std::int64_t radius, std::int64_t last, std::int64_t t) {
    RowOutline row;
    Wide fourRSquared = Wide(4) * radius * radius;
    // Steps with b >= t: 4a² < 4r² - (2t - 1)²; with b <= t: 4a² >= 4r² - (2t + 1)².
    Wide below = fourRSquared - Wide(2 * t - 1) * (2 * t - 1);
    Wide atLeast = fourRSquared - Wide(2 * t + 1) * (2 * t + 1);
    if (below > 0) {
        row.runTo = std::min(rootBelow(below) / 2, last);
        row.runFrom = atLeast > 0 ? (rootBelow(atLeast) + 2) / 2 : 0;
    }
    if (t <= last) row.point = (rootBelow(fourRSquared - Wide(4) * t * t) + 1) / 2;
    return row;
}

// The centre and radius of a circle in screen pixels, or false when any is
// NaN or beyond what can be worked out exactly.
struct Circle {
    std::int64_t centreX = 0, centreY = 0, radius = 0;
};

// Notes pixels x1..x2 of rows y1..y2 as drawn by graphics.
inline void noteDrawn(int x1, int y1, int x2, int y2) {
    screen.drawnX1 = std::min(screen.drawnX1, std::max(x1, 0));
    screen.drawnY1 = std::min(screen.drawnY1, std::max(y1, 0));
    screen.drawnX2 = std::max(screen.drawnX2, std::min(x2, screenWidth - 1));
    screen.drawnY2 = std::max(screen.drawnY2, std::min(y2, screenHeight - 1));
}

// After every drawing primitive: the picture is new, and what it drew lies
// in the viewport.
inline void bump() {
    ++screen.generation;
    noteDrawn(screen.viewX1, screen.viewY1, screen.viewX2, screen.viewY2);
}

} // namespace Raster
