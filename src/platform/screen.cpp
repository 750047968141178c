// The shared software screen: palette, the two screen modes, the drawing
// viewport and world window, and the raster primitives (points, lines,
// boxes, circles, flood fill and the direct disc fill). Every primitive maps
// world coordinates to pixels in single precision, rounds to the nearest
// pixel with halves to even and clips to the viewport. Any float may arrive:
// pixel positions are carried as doubles and clipped before they become
// integers, and a circle too big to walk is worked out per viewport row, so
// that a huge or far-off shape costs no more than one that fills the
// viewport.
#include "screen.h"
#include "backend.h"
#include "errors.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

ScreenState screen;

const std::array<std::uint32_t, 16> paletteRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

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

void checkColour(int colour) {
    if (colour < 0 || colour > 15) raiseError(ErrorCode::illegalFunctionCall);
}

int viewWidth() {
    return screen.viewX2 - screen.viewX1 + 1;
}
int viewHeight() {
    return screen.viewY2 - screen.viewY1 + 1;
}

// The screen column of a world x, rounded in single precision; may be huge,
// infinite or NaN.
double mapX(float worldX) {
    float pixelX = worldX;
    if (screen.windowSet)
        pixelX = (worldX - screen.windowX1) * float(viewWidth() - 1) /
                 (screen.windowX2 - screen.windowX1);
    return double(std::nearbyint(pixelX)) + screen.viewX1;
}

double mapY(float worldY) {
    float pixelY = worldY;
    if (screen.windowSet)
        pixelY = (screen.windowY2 - worldY) * float(viewHeight() - 1) /
                 (screen.windowY2 - screen.windowY1);
    return double(std::nearbyint(pixelY)) + screen.viewY1;
}

// A radius in pixels, measured along x.
double mapRadius(float radius) {
    float pixels = radius;
    if (screen.windowSet)
        pixels = radius * float(viewWidth() - 1) / (screen.windowX2 - screen.windowX1);
    return std::fabs(double(std::nearbyint(pixels)));
}

bool inView(double pixelX, double pixelY) {
    return pixelX >= screen.viewX1 && pixelX <= screen.viewX2 && pixelY >= screen.viewY1 &&
           pixelY <= screen.viewY2;
}

void setPixel(std::int64_t pixelX, std::int64_t pixelY, int colour) {
    screen.pixels[std::size_t(pixelY * screenWidth + pixelX)] = std::uint8_t(colour);
}

// The C library's memset and memcpy, called for long runs: the compiler
// would otherwise expand them inline as rep stos and rep movs, several
// times slower on the rows of a disc.
void* (*volatile libraryFill)(void*, int, std::size_t) = std::memset;
void* (*volatile libraryCopy)(void*, const void*, std::size_t) = std::memcpy;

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
void paintSpan(std::int64_t x1, std::int64_t x2, std::int64_t y, int colour) {
    if (y < screen.viewY1 || y > screen.viewY2) return;
    x1 = std::max<std::int64_t>(x1, screen.viewX1);
    x2 = std::min<std::int64_t>(x2, screen.viewX2);
    if (x1 > x2) return;
    fillRun(screen.pixels.data() + y * screenWidth + x1, colour, std::size_t(x2 - x1 + 1));
}

std::int64_t floorDivide(Wide numerator, Wide denominator) {
    Wide quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
    return std::int64_t(quotient);
}

// Cuts the segment to the square |x|, |y| <= lineLimit, one edge at a time;
// false when nothing of it is left. An end is moved along the line from the
// other end, so that a line from a near point keeps its direction exactly
// enough; between two far points the crossing is as good as long double.
bool clipToLimit(double& x0, double& y0, double& x1, double& y1) {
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
void rasterMajor(std::int64_t a0, std::int64_t b0, std::int64_t a1, std::int64_t b1, bool yMajor,
                 const Writer& writer) {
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
void rasterLine(double x0, double y0, double x1, double y1, const Writer& write) {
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

void rasterLine(double x0, double y0, double x1, double y1, int colour) {
    rasterLine(x0, y0, x1, y1, DirectWriter{colour});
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
std::int64_t rootBelow(Wide n) {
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

std::int64_t lastStep(std::int64_t radius) {
    // The largest a with 8a² - 4a + 1 < 4r².
    Wide bound = Wide(4) * radius * radius;
    auto fits = [&](Wide a) { return 8 * a * a - 4 * a + 1 < bound; };
    auto a = Wide((1.0L + std::sqrt(8.0L * static_cast<long double>(radius) * radius)) / 4.0L);
    while (a > 0 && !fits(a)) --a;
    while (fits(a + 1)) ++a;
    return std::int64_t(a);
}

RowOutline rowOutline(std::int64_t radius, std::int64_t last, std::int64_t t) {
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

bool circleInPixels(float x, float y, float radius, Circle& circle) {
    double centreX = mapX(x), centreY = mapY(y), pixels = mapRadius(radius);
    if (!(std::fabs(centreX) <= circleCentreLimit && std::fabs(centreY) <= circleCentreLimit &&
          pixels <= circleRadiusLimit))
        return false;
    circle = Circle{std::int64_t(centreX), std::int64_t(centreY), std::int64_t(pixels)};
    return true;
}

void plotInView(std::int64_t pixelX, std::int64_t pixelY, int colour) {
    if (pixelX >= screen.viewX1 && pixelX <= screen.viewX2 && pixelY >= screen.viewY1 &&
        pixelY <= screen.viewY2)
        setPixel(pixelX, pixelY, colour);
}

void rasterCircle(const Circle& circle, int colour) {
    std::int64_t cx = circle.centreX, cy = circle.centreY, radius = circle.radius;
    // Nothing to draw when the circle passes wholly beside the viewport.
    if (cx + radius < screen.viewX1 || cx - radius > screen.viewX2 || cy + radius < screen.viewY1 ||
        cy - radius > screen.viewY2)
        return;
    if (cx - radius >= screen.viewX1 && cx + radius <= screen.viewX2 &&
        cy - radius >= screen.viewY1 && cy + radius <= screen.viewY2) {
        // Wholly in view: every pixel of the walk is drawn unchecked.
        std::uint8_t* centre = screen.pixels.data() + cy * screenWidth + cx;
        const auto value = std::uint8_t(colour);
        walkCircle(radius, [&](std::int64_t a, std::int64_t b) {
            for (auto [dx, dy] : {std::pair{a, b}, std::pair{b, a}}) {
                centre[dy * screenWidth + dx] = value;
                centre[dy * screenWidth - dx] = value;
                centre[-dy * screenWidth + dx] = value;
                centre[-dy * screenWidth - dx] = value;
            }
        });
        return;
    }
    if (radius <= walkLimit) {
        walkCircle(radius, [&](std::int64_t a, std::int64_t b) {
            for (auto [dx, dy] : {std::pair{a, b}, std::pair{b, a}}) {
                plotInView(cx + dx, cy + dy, colour);
                plotInView(cx - dx, cy + dy, colour);
                plotInView(cx + dx, cy - dy, colour);
                plotInView(cx - dx, cy - dy, colour);
            }
        });
        return;
    }
    std::int64_t last = lastStep(radius);
    std::int64_t top = std::max<std::int64_t>(cy - radius, screen.viewY1);
    std::int64_t bottom = std::min<std::int64_t>(cy + radius, screen.viewY2);
    for (std::int64_t y = top; y <= bottom; ++y) {
        RowOutline row = rowOutline(radius, last, std::abs(y - cy));
        if (row.runFrom <= row.runTo) {
            paintSpan(cx + row.runFrom, cx + row.runTo, y, colour);
            paintSpan(cx - row.runTo, cx - row.runFrom, y, colour);
        }
        if (row.point >= 0) {
            paintSpan(cx + row.point, cx + row.point, y, colour);
            paintSpan(cx - row.point, cx - row.point, y, colour);
        }
    }
}

// The innermost outline offset of each row offset of the disc being filled.
std::array<std::int64_t, discLimit + 1> innerOffset;

// The inside of a circle about a centre in view: per row, everything
// between the innermost outline pixels. The rows' spans all hold the centre
// column, so they make the one 4-connected piece that a flood fill from the
// centre reaches. A radius of 0 leaves the centre on the outline: nothing.
void rasterDisc(std::int64_t cx, std::int64_t cy, std::int64_t radius, int colour) {
    if (radius > discLimit) {
        for (int y = screen.viewY1; y <= screen.viewY2; ++y)
            paintSpan(screen.viewX1, screen.viewX2, y, colour);
        return;
    }
    std::fill(innerOffset.begin(), innerOffset.begin() + radius + 1, radius);
    walkCircle(radius, [&](std::int64_t a, std::int64_t b) {
        innerOffset[std::size_t(b)] = std::min(innerOffset[std::size_t(b)], a);
        innerOffset[std::size_t(a)] = std::min(innerOffset[std::size_t(a)], b);
    });
    std::int64_t top = std::max<std::int64_t>(cy - radius + 1, screen.viewY1);
    std::int64_t bottom = std::min<std::int64_t>(cy + radius - 1, screen.viewY2);
    for (std::int64_t y = top; y <= bottom; ++y) {
        std::int64_t inner = innerOffset[std::size_t(std::abs(y - cy))];
        paintSpan(cx - inner + 1, cx + inner - 1, y, colour);
    }
}

// -------------------------------------------------------------- flood fill ---

// Pixels already taken by the fill in progress.
std::bitset<screenWidth * screenHeight> filled;

struct Span {
    std::int16_t y = 0, x1 = 0, x2 = 0;
};
// Every span on the stack is a whole run of fillable pixels that is marked
// when pushed, so no run is pushed twice; runs alternate with at least one
// border pixel, which bounds how many a screen can hold.
std::array<Span, screenWidth / 2 * screenHeight + 1> spanStack;

void rasterFlood(int seedX, int seedY, int fillColour, int borderColour) {
    auto fillable = [&](int x, int y) {
        std::size_t at = std::size_t(y * screenWidth + x);
        return !filled[at] && screen.pixels[at] != borderColour;
    };
    std::size_t depth = 0;
    // Marks and stacks the run of fillable pixels through (x, y).
    auto pushRun = [&](int x, int y) {
        int x1 = x, x2 = x;
        while (x1 > screen.viewX1 && fillable(x1 - 1, y)) --x1;
        while (x2 < screen.viewX2 && fillable(x2 + 1, y)) ++x2;
        for (int at = x1; at <= x2; ++at) filled[std::size_t(y * screenWidth + at)] = true;
        spanStack[depth++] = Span{std::int16_t(y), std::int16_t(x1), std::int16_t(x2)};
        return x2;
    };
    filled.reset();
    pushRun(seedX, seedY);
    while (depth > 0) {
        Span span = spanStack[--depth];
        paintSpan(span.x1, span.x2, span.y, fillColour);
        for (int y : {span.y - 1, span.y + 1}) {
            if (y < screen.viewY1 || y > screen.viewY2) continue;
            for (int x = span.x1; x <= span.x2; ++x)
                if (fillable(x, y)) x = pushRun(x, y);
        }
    }
}

// Notes pixels x1..x2 of rows y1..y2 as drawn by graphics.
void noteDrawn(int x1, int y1, int x2, int y2) {
    screen.drawnX1 = std::min(screen.drawnX1, std::max(x1, 0));
    screen.drawnY1 = std::min(screen.drawnY1, std::max(y1, 0));
    screen.drawnX2 = std::max(screen.drawnX2, std::min(x2, screenWidth - 1));
    screen.drawnY2 = std::max(screen.drawnY2, std::min(y2, screenHeight - 1));
}

// After every drawing primitive: the picture is new, and what it drew lies
// in the viewport.
void bump() {
    ++screen.generation;
    noteDrawn(screen.viewX1, screen.viewY1, screen.viewX2, screen.viewY2);
}

} // namespace

// ----------------------------------------------------------------- screens ---

// Reads and writes every field of the screen; only the generation runs on.
void graphicsScreen() {
    std::uint64_t generation = screen.generation;
    screen = ScreenState{};
    screen.generation = generation + 1;
}

// Like graphicsScreen, with the 80 x 25 text grid.
void textScreen() {
    graphicsScreen();
    screen.textMode = true;
    screen.textRows = reportTextRows;
}

void setViewport(int x1, int y1, int x2, int y2, int borderColour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 < 0 || y1 < 0 || x2 >= screenWidth || y2 >= screenHeight)
        raiseError(ErrorCode::illegalFunctionCall);
    if (borderColour != -1) checkColour(borderColour);
    screen.viewportSet = true;
    screen.viewX1 = x1;
    screen.viewY1 = y1;
    screen.viewX2 = x2;
    screen.viewY2 = y2;
    if (borderColour == -1) return;
    // The frame lies outside the viewport, so it is drawn against the screen.
    auto colour = std::uint8_t(borderColour);
    int left = std::max(x1 - 1, 0), right = std::min(x2 + 1, screenWidth - 1);
    int top = std::max(y1 - 1, 0), bottom = std::min(y2 + 1, screenHeight - 1);
    for (int x = left; x <= right; ++x) {
        if (y1 - 1 >= 0) screen.pixels[std::size_t((y1 - 1) * screenWidth + x)] = colour;
        if (y2 + 1 < screenHeight) screen.pixels[std::size_t((y2 + 1) * screenWidth + x)] = colour;
    }
    for (int y = top; y <= bottom; ++y) {
        if (x1 - 1 >= 0) screen.pixels[std::size_t(y * screenWidth + x1 - 1)] = colour;
        if (x2 + 1 < screenWidth) screen.pixels[std::size_t(y * screenWidth + x2 + 1)] = colour;
    }
    noteDrawn(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    bump();
}

namespace {

// Text standing in cleared pixels is gone from the text grid as well.
void clearCells(int x1, int y1, int x2, int y2) {
    for (int row = y1 / cellHeight; row <= y2 / cellHeight && row < graphicsTextRows; ++row)
        for (int column = x1 / cellWidth; column <= x2 / cellWidth; ++column) {
            screen.cellChar[std::size_t(row * textColumns + column)] = '\0';
            screen.cellColour[std::size_t(row * textColumns + column)] = 0;
        }
}

} // namespace

void clearViewport() {
    int x1 = screen.viewX1, y1 = screen.viewY1, x2 = screen.viewX2, y2 = screen.viewY2;
    if (!screen.viewportSet) {
        x1 = 0;
        y1 = 0;
        x2 = screenWidth - 1;
        y2 = screenHeight - 1;
    }
    for (int y = y1; y <= y2; ++y) {
        auto row = screen.pixels.begin() + y * screenWidth;
        std::fill(row + x1, row + x2 + 1, std::uint8_t(0));
    }
    clearCells(x1, y1, x2, y2);
    bump();
}

void setWorldWindow(float x1, float y1, float x2, float y2) {
    if (!(x1 != x2 && y1 != y2) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) ||
        !std::isfinite(y2))
        raiseError(ErrorCode::illegalFunctionCall);
    screen.windowSet = true;
    screen.windowX1 = std::min(x1, x2);
    screen.windowX2 = std::max(x1, x2);
    screen.windowY1 = std::min(y1, y2);
    screen.windowY2 = std::max(y1, y2);
}

void resetWorldWindow() {
    screen.windowSet = false;
    screen.windowX1 = screen.windowY1 = screen.windowX2 = screen.windowY2 = 0.0f;
}

// The argument is a screen pixel: these are the inverses of worldToPixel.
float pixelToWorldX(int pixelX) {
    auto offset = float(pixelX - screen.viewX1);
    if (!screen.windowSet) return offset;
    if (viewWidth() == 1) return screen.windowX1;
    return screen.windowX1 + offset * (screen.windowX2 - screen.windowX1) / float(viewWidth() - 1);
}

float pixelToWorldY(int pixelY) {
    auto offset = float(pixelY - screen.viewY1);
    if (!screen.windowSet) return offset;
    if (viewHeight() == 1) return screen.windowY2;
    return screen.windowY2 - offset * (screen.windowY2 - screen.windowY1) / float(viewHeight() - 1);
}

int worldToPixelX(float worldX) {
    double pixelX = mapX(worldX);
    if (std::isnan(pixelX)) return -farPixel;
    return int(std::clamp(pixelX, double(-farPixel), double(farPixel)));
}

int worldToPixelY(float worldY) {
    double pixelY = mapY(worldY);
    if (std::isnan(pixelY)) return -farPixel;
    return int(std::clamp(pixelY, double(-farPixel), double(farPixel)));
}

// ---------------------------------------------------------------- drawing ---

void plotPoint(float x, float y, int colour) {
    checkColour(colour);
    screen.lastX = x;
    screen.lastY = y;
    double pixelX = mapX(x), pixelY = mapY(y);
    if (!inView(pixelX, pixelY)) return;
    setPixel(std::int64_t(pixelX), std::int64_t(pixelY), colour);
    bump();
}

void drawLine(float x1, float y1, float x2, float y2, int colour) {
    checkColour(colour);
    rasterLine(mapX(x1), mapY(y1), mapX(x2), mapY(y2), colour);
    screen.lastX = x2;
    screen.lastY = y2;
    bump();
}

namespace {

// The columns in view of upright lines from (h[k], bottom) to (h[k], top)
// and the rows they all cover, as rasterLine draws each; a later line over
// an earlier one wins.
struct UprightColumns {
    std::int64_t from = 0, to = -1;
    int count = 0;
    std::array<std::int32_t, screenWidth> column;
    std::array<std::uint8_t, screenWidth> colour;

    UprightColumns(const float* h, const std::uint8_t* colours, int lines, float bottom,
                   float top) {
        double y0 = mapY(bottom), y1 = mapY(top);
        if (!std::isnan(y0) && !std::isnan(y1)) {
            // Far ends are cut to the square that rasterLine cuts lines to;
            // an upright line keeps its column.
            auto limit = [](double y) { return std::clamp(y, -lineLimit, lineLimit); };
            std::int64_t a = std::int64_t(std::nearbyint(limit(y0)));
            std::int64_t b = std::int64_t(std::nearbyint(limit(y1)));
            from = std::max<std::int64_t>(std::min(a, b), screen.viewY1);
            to = std::min<std::int64_t>(std::max(a, b), screen.viewY2);
        }
        for (int k = 0; k < lines; ++k) {
            double x = mapX(h[k]);
            if (!(x >= screen.viewX1 && x <= screen.viewX2)) continue;
            auto at32 = std::int32_t(x);
            int at = 0;
            while (at < count && column[std::size_t(at)] != at32) ++at;
            if (at == count) column[std::size_t(count++)] = at32;
            colour[std::size_t(at)] = colours[k];
        }
    }

    bool coversRow(double y) const { return y >= double(from) && y <= double(to); }

    void stamp(std::uint8_t* row) const {
        for (int at = 0; at < count; ++at) row[column[std::size_t(at)]] = colour[std::size_t(at)];
    }
};

// A line from (x0, y) to (x1, y) in screen pixels, as rasterLine draws it:
// one run of the row when the ends are near enough to need no cutting.
void rasterRow(double x0, double y, double x1, int colour) {
    bool near = std::max(std::fabs(x0), std::fabs(x1)) <= lineLimit && std::fabs(y) <= lineLimit;
    if (!near) {
        rasterLine(x0, y, x1, y, colour);
        return;
    }
    if (std::isnan(x0) || std::isnan(x1) || std::isnan(y)) return;
    if (!(y >= screen.viewY1 && y <= screen.viewY2)) return;
    auto a = std::max<std::int64_t>(std::int64_t(std::min(x0, x1)), screen.viewX1);
    auto b = std::min<std::int64_t>(std::int64_t(std::max(x0, x1)), screen.viewX2);
    if (a > b) return;
    fillRun(screen.pixels.data() + std::int64_t(y) * screenWidth + a, colour,
            std::size_t(b - a + 1));
}

} // namespace

void drawUprightLines(const float* h, const std::uint8_t* colours, int count, float bottom,
                      float top) {
    if (count <= 0) return;
    for (int k = 0; k < count; ++k) checkColour(colours[k]);
    UprightColumns upright(h, colours, count, bottom, top);
    for (std::int64_t y = upright.from; y <= upright.to; ++y)
        upright.stamp(screen.pixels.data() + y * screenWidth);
    screen.lastX = h[count - 1];
    screen.lastY = top;
    bump();
}

void clearViewportWithGrid(const GridLines& grid) {
    for (int k = 0; k < grid.acrossCount; ++k) checkColour(grid.acrossColours[k]);
    for (int k = 0; k < grid.uprightCount; ++k) checkColour(grid.uprightColours[k]);
    if (!screen.viewportSet) {
        clearViewport();
        for (int k = 0; k < grid.acrossCount; ++k)
            drawLine(grid.left, grid.across[k], grid.right, grid.across[k], grid.acrossColours[k]);
        drawUprightLines(grid.upright, grid.uprightColours, grid.uprightCount, grid.bottom,
                         grid.top);
        return;
    }
    // Every row the upright lines cross is the same row of the viewport
    // until the lines across are drawn: it is made once and copied.
    UprightColumns upright(grid.upright, grid.uprightColours, grid.uprightCount, grid.bottom,
                           grid.top);
    std::array<std::uint8_t, screenWidth> pattern{};
    upright.stamp(pattern.data());
    int x1 = screen.viewX1, width = viewWidth();
    for (int y = screen.viewY1; y <= screen.viewY2; ++y) {
        std::uint8_t* row = screen.pixels.data() + y * screenWidth + x1;
        if (upright.coversRow(y))
            copyRow(row, pattern.data() + x1, std::size_t(width));
        else
            fillRun(row, 0, std::size_t(width));
    }
    clearCells(screen.viewX1, screen.viewY1, screen.viewX2, screen.viewY2);
    // The lines across, each under the upright lines where they cross.
    double left = mapX(grid.left), right = mapX(grid.right);
    for (int k = 0; k < grid.acrossCount; ++k) {
        double y = mapY(grid.across[k]);
        rasterRow(left, y, right, grid.acrossColours[k]);
        if (upright.coversRow(y))
            upright.stamp(screen.pixels.data() + std::int64_t(y) * screenWidth);
    }
    if (grid.acrossCount > 0) {
        screen.lastX = grid.right;
        screen.lastY = grid.across[grid.acrossCount - 1];
    }
    if (grid.uprightCount > 0) {
        screen.lastX = grid.upright[grid.uprightCount - 1];
        screen.lastY = grid.top;
    }
    bump();
}

void lineTo(float x, float y, int colour) {
    drawLine(screen.lastX, screen.lastY, x, y, colour);
}

void drawBox(float x1, float y1, float x2, float y2, int colour) {
    checkColour(colour);
    double left = mapX(x1), top = mapY(y1), right = mapX(x2), bottom = mapY(y2);
    rasterLine(left, top, right, top, colour);
    rasterLine(right, top, right, bottom, colour);
    rasterLine(right, bottom, left, bottom, colour);
    rasterLine(left, bottom, left, top, colour);
    screen.lastX = x2;
    screen.lastY = y2;
    bump();
}

void drawCircle(float x, float y, float radius, int colour) {
    checkColour(colour);
    screen.lastX = x;
    screen.lastY = y;
    Circle circle;
    if (!circleInPixels(x, y, radius, circle)) return;
    rasterCircle(circle, colour);
    bump();
}

void floodFill(float x, float y, int fillColour, int borderColour) {
    checkColour(fillColour);
    checkColour(borderColour);
    screen.lastX = x;
    screen.lastY = y;
    double seedX = mapX(x), seedY = mapY(y);
    if (!inView(seedX, seedY)) return;
    if (pixelAt(int(seedX), int(seedY)) == borderColour) return;
    rasterFlood(int(seedX), int(seedY), fillColour, borderColour);
    bump();
}

void fillCircle(float x, float y, float radius, int fillColour) {
    checkColour(fillColour);
    screen.lastX = x;
    screen.lastY = y;
    double centreX = mapX(x), centreY = mapY(y), pixels = mapRadius(radius);
    if (!inView(centreX, centreY) || std::isnan(pixels)) return;
    auto widest = double(discLimit + 1);
    rasterDisc(std::int64_t(centreX), std::int64_t(centreY), std::int64_t(std::min(pixels, widest)),
               fillColour);
    bump();
}

int pixelAt(int pixelX, int pixelY) {
    if (pixelX < 0 || pixelX >= screenWidth || pixelY < 0 || pixelY >= screenHeight) return -1;
    return screen.pixels[std::size_t(pixelY * screenWidth + pixelX)];
}

// ------------------------------------------------------------ disc chains ---
//
// A whole chain of discs in one call, with the picture of the discs, their
// outlines and their joins drawn one after the other, but at a fraction of
// the cost. Every point is mapped once, a disc that misses the viewport
// costs a few comparisons, and a disc is painted row by row from the rows
// of its circle: each row of a circle's outline is one run of pixels on
// either side (inner..outer offsets from the centre), with the fill between
// the two runs. Two ways of painting give the same pixels:
// - back to front, each disc row copied from a row template of its radius
//   and fill colour, and each join drawn over it, as the chain is ordered;
// - front to back, from the last item to the first, each pixel written only
//   where no nearer item has written yet, kept in one bit per pixel, so
//   that every pixel of the viewport is written at most once. This is
//   chosen when the discs together cover the viewport several times over;
//   once every row is covered, the items behind cost nothing.

namespace {

// The outline runs of every row offset of a circle, from its midpoint walk.
struct CircleRows {
    std::int64_t radius = -1;
    std::vector<std::int32_t> inner, outer;
};

// Row templates of a filled disc: row offset t is 2 outer(t) + 1 bytes,
// outline, fill, outline.
struct DiscTemplate {
    std::int64_t radius = -1;
    int fillColour = -1, outlineColour = -1;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> start;
};

// Circles up to walkLimit have their rows in a table; filled discs up to
// templateLimit have row templates.
constexpr std::int64_t templateLimit = 255;
constexpr std::size_t cachedShapes = 4;

const CircleRows& circleRows(std::int64_t radius) {
    static std::array<CircleRows, cachedShapes> cache;
    static std::size_t next = 0;
    for (const CircleRows& rows : cache)
        if (rows.radius == radius) return rows;
    CircleRows& rows = cache[next];
    next = (next + 1) % cachedShapes;
    rows.radius = radius;
    rows.inner.assign(std::size_t(radius + 1), std::int32_t(radius));
    rows.outer.assign(std::size_t(radius + 1), 0);
    auto mark = [&rows](std::int64_t row, std::int64_t offset) {
        auto& inner = rows.inner[std::size_t(row)];
        auto& outer = rows.outer[std::size_t(row)];
        inner = std::min(inner, std::int32_t(offset));
        outer = std::max(outer, std::int32_t(offset));
    };
    walkCircle(radius, [&](std::int64_t a, std::int64_t b) {
        mark(b, a);
        mark(a, b);
    });
    return rows;
}

const DiscTemplate& discTemplate(std::int64_t radius, int fillColour, int outlineColour) {
    static std::array<DiscTemplate, cachedShapes> cache;
    static std::size_t next = 0;
    for (const DiscTemplate& shape : cache)
        if (shape.radius == radius && shape.fillColour == fillColour &&
            shape.outlineColour == outlineColour)
            return shape;
    DiscTemplate& shape = cache[next];
    next = (next + 1) % cachedShapes;
    const CircleRows& rows = circleRows(radius);
    shape.radius = radius;
    shape.fillColour = fillColour;
    shape.outlineColour = outlineColour;
    shape.start.assign(std::size_t(radius + 1), 0);
    shape.bytes.clear();
    for (std::int64_t t = 0; t <= radius; ++t) {
        std::int32_t inner = rows.inner[std::size_t(t)], outer = rows.outer[std::size_t(t)];
        shape.start[std::size_t(t)] = std::int32_t(shape.bytes.size());
        for (std::int32_t dx = -outer; dx <= outer; ++dx)
            shape.bytes.push_back(std::uint8_t(std::abs(dx) < inner ? fillColour : outlineColour));
    }
    return shape;
}

// A disc of the chain in screen pixels. `filled`: the centre is in view and
// the radius at least 1, so the inside is painted; `wholeView`: a filled
// disc so wide that it covers the viewport and its outline lies beyond it;
// `outlined`: some of the outline may fall in view.
struct ChainDisc {
    std::int64_t centreX = 0, centreY = 0, radius = 0;
    std::uint8_t fillColour = 0;
    bool filled = false, wholeView = false, outlined = false;
};

// True when every pixel of the viewport lies nearer the centre than any
// outline pixel: those are all at least r - 1/2 away.
bool viewportInsideCircle(const Circle& circle) {
    Wide reach = Wide(2 * circle.radius - 1) * (2 * circle.radius - 1);
    for (std::int64_t x : {std::int64_t(screen.viewX1), std::int64_t(screen.viewX2)})
        for (std::int64_t y : {std::int64_t(screen.viewY1), std::int64_t(screen.viewY2)}) {
            Wide dx = x - circle.centreX, dy = y - circle.centreY;
            if (4 * (dx * dx + dy * dy) >= reach) return false;
        }
    return true;
}

// The rows of the viewport that a disc may touch, or false when none.
bool discRows(const ChainDisc& disc, std::int64_t& top, std::int64_t& bottom) {
    if (disc.wholeView) {
        top = screen.viewY1;
        bottom = screen.viewY2;
        return true;
    }
    top = std::max<std::int64_t>(disc.centreY - disc.radius, screen.viewY1);
    bottom = std::min<std::int64_t>(disc.centreY + disc.radius, screen.viewY2);
    return top <= bottom;
}

// The outline pixels of row y of a circle too wide for a row table: up to
// two runs on each side, handed to span(x1, x2).
template <typename Span>
void wideOutlineRow(const ChainDisc& disc, std::int64_t last, std::int64_t y, Span span) {
    RowOutline row = rowOutline(disc.radius, last, std::abs(y - disc.centreY));
    std::int64_t cx = disc.centreX;
    if (row.runFrom <= row.runTo) {
        span(cx + row.runFrom, cx + row.runTo);
        span(cx - row.runTo, cx - row.runFrom);
    }
    if (row.point >= 0) {
        span(cx + row.point, cx + row.point);
        span(cx - row.point, cx - row.point);
    }
}

// The shapes of the discs drawn last, kept while the next ones have the
// same radius: the rows, and the templates of the last two fill colours
// (a kemb's first disc has a colour of its own).
struct ShapeAtHand {
    const CircleRows* rows = nullptr;
    std::array<const DiscTemplate*, 2> shapes{};

    // A row table taken from the cache can be given another radius later;
    // its radius then no longer matches, and it is looked up again.
    const CircleRows& rowsOf(const ChainDisc& disc) {
        if (!rows || rows->radius != disc.radius) rows = &circleRows(disc.radius);
        return *rows;
    }
    const DiscTemplate& templateOf(const ChainDisc& disc, int outlineColour) {
        auto fits = [&](const DiscTemplate* shape) {
            return shape && shape->radius == disc.radius && shape->fillColour == disc.fillColour &&
                   shape->outlineColour == outlineColour;
        };
        if (fits(shapes[0])) return *shapes[0];
        if (!fits(shapes[1]))
            shapes[1] = &discTemplate(disc.radius, disc.fillColour, outlineColour);
        std::swap(shapes[0], shapes[1]);
        return *shapes[0];
    }
};

// Every row of a disc, handed to span(x1, x2, y, colour) as runs that may
// reach beyond the viewport's sides.
template <typename Span>
void discSpans(const ChainDisc& disc, int outlineColour, ShapeAtHand& hand, Span span) {
    std::int64_t top = 0, bottom = 0;
    if (!discRows(disc, top, bottom)) return;
    std::int64_t cx = disc.centreX;
    if (disc.wholeView) {
        for (std::int64_t y = top; y <= bottom; ++y)
            span(screen.viewX1, screen.viewX2, y, disc.fillColour);
        return;
    }
    if (disc.radius > walkLimit) {
        std::int64_t last = lastStep(disc.radius);
        for (std::int64_t y = top; y <= bottom; ++y)
            wideOutlineRow(disc, last, y, [&](std::int64_t x1, std::int64_t x2) {
                span(x1, x2, y, outlineColour);
            });
        return;
    }
    const CircleRows& rows = hand.rowsOf(disc);
    for (std::int64_t y = top; y <= bottom; ++y) {
        auto t = std::size_t(std::abs(y - disc.centreY));
        std::int64_t inner = rows.inner[t], outer = rows.outer[t];
        span(cx - outer, cx - inner, y, outlineColour);
        if (disc.filled) span(cx - inner + 1, cx + inner - 1, y, disc.fillColour);
        span(cx + inner, cx + outer, y, outlineColour);
    }
}

// A disc wholly in view over what is there, about the pixel at `centre`:
// rows t above and below the centre are the same template row, copied
// without cutting.
[[gnu::always_inline]] inline void stampDisc(std::uint8_t* centre, std::int64_t radius,
                                             const std::int32_t* outers, const std::int32_t* starts,
                                             const std::uint8_t* bytes) {
    copyRow(centre - outers[0], bytes, std::size_t(2 * outers[0] + 1));
    for (std::int64_t t = 1; t <= radius; ++t) {
        std::int64_t outer = outers[t];
        const std::uint8_t* row = bytes + starts[t];
        auto length = std::size_t(2 * outer + 1);
        copyRow(centre - t * screenWidth - outer, row, length);
        copyRow(centre + t * screenWidth - outer, row, length);
    }
}

// The row table and the templates of both fill colours of one radius, for
// the discs of a chain that lie wholly in view. Taken again whenever the
// radius changes or another shape has been looked up, which may have
// reused their cache places.
struct WholeDiscs {
    std::int64_t radius = -1;
    const std::int32_t* outers = nullptr;
    // Both templates have the same row starts.
    const std::int32_t* starts = nullptr;
    std::array<const std::uint8_t*, 2> bytes{};

    void take(std::int64_t pixels, int outlineColour, int startFill, int joinedFill) {
        const DiscTemplate& start = discTemplate(pixels, startFill, outlineColour);
        const DiscTemplate& joined = discTemplate(pixels, joinedFill, outlineColour);
        starts = start.start.data();
        bytes = {start.bytes.data(), joined.bytes.data()};
        outers = circleRows(pixels).outer.data();
        radius = pixels;
    }
};

// Back to front: a disc over what is there.
void paintDisc(const ChainDisc& disc, int outlineColour, ShapeAtHand& hand) {
    if (disc.filled && !disc.wholeView && disc.radius <= templateLimit) {
        std::int64_t top = 0, bottom = 0;
        if (!discRows(disc, top, bottom)) return;
        const DiscTemplate& shape = hand.templateOf(disc, outlineColour);
        const CircleRows& rows = hand.rowsOf(disc);
        // Held in locals: the pixel stores could otherwise change them, as
        // far as the compiler knows, and every row would read them again.
        const std::int32_t* outers = rows.outer.data();
        const std::int32_t* starts = shape.start.data();
        const std::uint8_t* bytes = shape.bytes.data();
        const std::int64_t left = screen.viewX1, right = screen.viewX2;
        const std::int64_t cx = disc.centreX, cy = disc.centreY, r = disc.radius;
        std::uint8_t* pixels = screen.pixels.data();
        if (top == cy - r && bottom == cy + r && cx - r >= left && cx + r <= right) {
            stampDisc(pixels + cy * screenWidth + cx, r, outers, starts, bytes);
            return;
        }
        for (std::int64_t y = top; y <= bottom; ++y) {
            auto t = std::size_t(std::abs(y - cy));
            std::int64_t outer = outers[t];
            std::int64_t x1 = cx - outer;
            std::int64_t from = std::max(x1, left);
            std::int64_t to = std::min(cx + outer, right);
            if (from > to) continue;
            copyRow(pixels + y * screenWidth + from, bytes + starts[t] + (from - x1),
                    std::size_t(to - from + 1));
        }
        return;
    }
    discSpans(disc, outlineColour, hand,
              [](std::int64_t x1, std::int64_t x2, std::int64_t y, int colour) {
                  paintSpan(x1, x2, y, colour);
              });
}

// Front to back: one bit per viewport pixel, set once the pixel has its
// final colour.
constexpr int coverWords = (screenWidth + 63) / 64;
std::array<std::uint64_t, screenHeight * coverWords> covered;
std::array<bool, screenHeight> rowCovered;
// Rows with no bit set yet, so that a span across all of one fills it at
// once, its bits left unset: a covered row is never looked at again.
std::array<bool, screenHeight> rowOpen;
int coveredRows = 0;

void startCovering() {
    int words = (viewWidth() + 63) / 64;
    for (int y = screen.viewY1; y <= screen.viewY2; ++y)
        std::fill_n(covered.begin() + y * coverWords, words, 0);
    std::fill(rowCovered.begin(), rowCovered.end(), false);
    std::fill(rowOpen.begin(), rowOpen.end(), true);
    coveredRows = 0;
}

// The bits of pixels first..last of a word (0 <= first <= last <= 63).
std::uint64_t bitRange(std::int64_t first, std::int64_t last) {
    std::uint64_t upTo = last == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << last) - 1;
    return upTo & ~((std::uint64_t{1} << first) - 1);
}

// Whether a row's coverage words are all set for a viewport `fullWords`
// whole words wide and `lastWord`'s bits more (0 when it ends on a word).
[[gnu::always_inline]] inline bool wholeRowCovered(const std::uint64_t* words,
                                                   std::int64_t fullWords, std::uint64_t lastWord) {
    for (std::int64_t word = 0; word < fullWords; ++word)
        if (words[word] != ~std::uint64_t{0}) return false;
    return lastWord == 0 || words[fullWords] == lastWord;
}

// The bits a row of the viewport has past its whole words.
std::uint64_t lastWordBits(std::int64_t width) {
    return width % 64 != 0 ? bitRange(0, width % 64 - 1) : 0;
}

void noteRowCovered(std::int64_t y) {
    const std::int64_t width = viewWidth();
    if (!wholeRowCovered(covered.data() + y * coverWords, width / 64, lastWordBits(width))) return;
    rowCovered[std::size_t(y)] = true;
    ++coveredRows;
}

// use(run, length) for each run of set bits of `bits`, lowest first.
template <typename Use> [[gnu::always_inline]] inline void eachRun(std::uint64_t bits, Use use) {
    while (bits != 0) {
        int run = __builtin_ctzll(bits);
        std::uint64_t rest = ~(bits >> run);
        int length = rest == 0 ? 64 - run : __builtin_ctzll(rest);
        use(run, length);
        bits = run + length >= 64 ? 0 : bits & (~std::uint64_t{0} << (run + length));
    }
}

// Pixels x1..x2 of row y, cut to the viewport, where nothing nearer is.
[[gnu::always_inline]] inline void coverSpan(std::int64_t x1, std::int64_t x2, std::int64_t y,
                                             int colour) {
    if (y < screen.viewY1 || y > screen.viewY2 || rowCovered[std::size_t(y)]) return;
    x1 = std::max<std::int64_t>(x1, screen.viewX1);
    x2 = std::min<std::int64_t>(x2, screen.viewX2);
    if (x1 > x2) return;
    std::uint8_t* row = screen.pixels.data() + y * screenWidth + screen.viewX1;
    if (rowOpen[std::size_t(y)] && x1 == screen.viewX1 && x2 == screen.viewX2) {
        fillRun(row, colour, std::size_t(x2 - x1 + 1));
        rowCovered[std::size_t(y)] = true;
        ++coveredRows;
        return;
    }
    rowOpen[std::size_t(y)] = false;
    std::uint64_t* words = covered.data() + y * coverWords;
    std::int64_t first = x1 - screen.viewX1, last = x2 - screen.viewX1;
    // A span wider than a word over pixels that are all still open: one fill.
    if (last / 64 > first / 64) {
        bool open = true;
        for (std::int64_t word = first / 64; word <= last / 64 && open; ++word)
            open = words[word] == 0;
        if (open) {
            words[first / 64] |= bitRange(first % 64, 63);
            for (std::int64_t word = first / 64 + 1; word < last / 64; ++word)
                words[word] = ~std::uint64_t{0};
            words[last / 64] |= bitRange(0, last % 64);
            fillRun(row + first, colour, std::size_t(last - first + 1));
            noteRowCovered(y);
            return;
        }
    }
    bool changed = false;
    for (std::int64_t word = first / 64; word <= last / 64; ++word) {
        std::int64_t from = std::max(first, word * 64) - word * 64;
        std::int64_t to = std::min(last, word * 64 + 63) - word * 64;
        std::uint64_t range = bitRange(from, to);
        std::uint64_t fresh = range & ~words[word];
        if (fresh == 0) continue;
        words[word] |= fresh;
        changed = true;
        std::uint8_t* at = row + word * 64;
        // Each run of fresh pixels in one fill.
        eachRun(fresh,
                [&](int run, int length) { fillRun(at + run, colour, std::size_t(length)); });
    }
    if (changed) noteRowCovered(y);
}

// A line's pixels where nothing nearer is.
struct CoverWriter {
    int colour;
    void pixel(std::int64_t pixelX, std::int64_t pixelY) const {
        if (rowCovered[std::size_t(pixelY)]) return;
        std::uint64_t& word =
            covered[std::size_t(pixelY * coverWords + (pixelX - screen.viewX1) / 64)];
        std::uint64_t bit = std::uint64_t{1} << ((pixelX - screen.viewX1) % 64);
        if (word & bit) return;
        word |= bit;
        rowOpen[std::size_t(pixelY)] = false;
        setPixel(pixelX, pixelY, colour);
        if (word == ~std::uint64_t{0} || (pixelX - screen.viewX1) / 64 == viewWidth() / 64)
            noteRowCovered(pixelY);
    }
    void span(std::int64_t x1, std::int64_t x2, std::int64_t y) const {
        coverSpan(x1, x2, y, colour);
    }
};

// Rows top..bottom of a filled disc about (cx, cy), each at once, outline
// and fill copied from its template row where nothing nearer is. The
// viewport and the tables are held in locals: the pixel stores and the
// library copies could otherwise change them, as far as the compiler knows,
// and every row would read them again. Most rows of a deep model are
// already covered: the bits of the row are looked at once, and such a row
// is passed over at that.
void coverTemplateRows(std::int64_t top, std::int64_t bottom, std::int64_t cx, std::int64_t cy,
                       const std::int32_t* outers, const std::int32_t* starts,
                       const std::uint8_t* bytes) {
    const std::int64_t left = screen.viewX1, right = screen.viewX2;
    const std::int64_t width = right - left + 1;
    const std::int64_t fullWords = width / 64;
    const std::uint64_t lastWord = lastWordBits(width);
    std::uint8_t* const pixels = screen.pixels.data() + left;
    std::uint64_t* const bits = covered.data();
    bool* const done = rowCovered.data();
    bool* const open = rowOpen.data();
    int newlyCovered = 0;
    for (std::int64_t y = top; y <= bottom; ++y) {
        if (done[y]) continue;
        auto t = std::size_t(std::abs(y - cy));
        const std::int64_t outer = outers[t];
        const std::int64_t x1 = cx - outer;
        const std::int64_t from = std::max(x1, left), to = std::min(cx + outer, right);
        if (from > to) continue;
        const std::uint8_t* source = bytes + starts[t] + (from - x1);
        std::uint8_t* row = pixels + y * screenWidth;
        if (open[y]) {
            if (from == left && to == right) {
                copyRow(row, source, std::size_t(width));
                done[y] = true;
                ++newlyCovered;
                continue;
            }
            open[y] = false;
        }
        std::uint64_t* words = bits + y * coverWords;
        const std::int64_t first = from - left, last = to - left;
        const std::int64_t firstWord = first / 64, lastWordAt = last / 64;
        // One look at the bits: any pixel open, and all of them.
        const std::uint64_t low = ~std::uint64_t{0} << (first % 64);
        const std::uint64_t high = ~std::uint64_t{0} >> (63 - last % 64);
        std::uint64_t anyFresh = 0, anyTaken = 0;
        if (firstWord == lastWordAt) {
            anyFresh = low & high & ~words[firstWord];
            anyTaken = low & high & words[firstWord];
        } else {
            // The first and the last word in part, those between whole.
            anyFresh = (low & ~words[firstWord]) | (high & ~words[lastWordAt]);
            anyTaken = (low & words[firstWord]) | (high & words[lastWordAt]);
            for (std::int64_t word = firstWord + 1; word < lastWordAt; ++word) {
                anyFresh |= ~words[word];
                anyTaken |= words[word];
            }
        }
        if (anyFresh == 0) continue;
        if (anyTaken == 0) {
            // All still open: one copy.
            for (std::int64_t word = firstWord; word <= lastWordAt; ++word)
                words[word] |= bitRange(word == firstWord ? first % 64 : 0,
                                        word == lastWordAt ? last % 64 : 63);
            copyRow(row + first, source, std::size_t(last - first + 1));
        } else {
            for (std::int64_t word = firstWord; word <= lastWordAt; ++word) {
                std::uint64_t range = bitRange(word == firstWord ? first % 64 : 0,
                                               word == lastWordAt ? last % 64 : 63);
                std::uint64_t fresh = range & ~words[word];
                if (fresh == 0) continue;
                words[word] |= fresh;
                std::uint8_t* at = row + word * 64;
                const std::int64_t skip = word * 64 - first;
                // Each run of fresh pixels in one copy.
                eachRun(fresh, [&](int run, int length) {
                    copyRow(at + run, source + (skip + run), std::size_t(length));
                });
            }
        }
        if (wholeRowCovered(words, fullWords, lastWord)) {
            done[y] = true;
            ++newlyCovered;
        }
    }
    coveredRows += newlyCovered;
}

void coverDisc(const ChainDisc& disc, int outlineColour, ShapeAtHand& hand) {
    if (!disc.wholeView && disc.radius <= walkLimit) {
        // The common disc, with the rows that nearer items have covered
        // already passed over.
        std::int64_t top = 0, bottom = 0;
        if (!discRows(disc, top, bottom)) return;
        const CircleRows& rows = hand.rowsOf(disc);
        const std::int32_t* inners = rows.inner.data();
        const std::int32_t* outers = rows.outer.data();
        const std::int64_t cx = disc.centreX, cy = disc.centreY;
        if (disc.filled && disc.radius <= templateLimit) {
            const DiscTemplate& shape = hand.templateOf(disc, outlineColour);
            coverTemplateRows(top, bottom, cx, cy, outers, shape.start.data(), shape.bytes.data());
            return;
        }
        const int fill = disc.fillColour;
        const bool inside = disc.filled;
        for (std::int64_t y = top; y <= bottom; ++y) {
            if (rowCovered[std::size_t(y)]) continue;
            auto t = std::size_t(std::abs(y - cy));
            std::int64_t inner = inners[t], outer = outers[t];
            coverSpan(cx - outer, cx - inner, y, outlineColour);
            if (inside) coverSpan(cx - inner + 1, cx + inner - 1, y, fill);
            coverSpan(cx + inner, cx + outer, y, outlineColour);
        }
        return;
    }
    discSpans(disc, outlineColour, hand,
              [](std::int64_t x1, std::int64_t x2, std::int64_t y, int colour) {
                  coverSpan(x1, x2, y, colour);
              });
}

// Single precision round to nearest, halves to even, as nearbyint rounds,
// written without branches so that a loop of them is vectorised: below 2^23
// adding and taking away 2^23 rounds, from there on (and for infinities and
// NaN) the value is kept.
inline float roundToPixel(float value) {
    constexpr float whole = 8388608.0f; // 2^23
    auto bits = std::bit_cast<std::uint32_t>(value);
    float rounded = std::copysign((std::fabs(value) + whole) - whole, value);
    std::uint32_t small = 0u - std::uint32_t((bits & 0x7FFFFFFFu) < 0x4B000000u);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(rounded) & small) | (bits & ~small));
}

// Past this many times over, the discs are painted front to back: the rows
// of small discs that rarely cover a whole row are copied faster than they
// are checked bit by bit.
constexpr std::int64_t frontToBackCoverage = 20;

struct ChainScratch {
    std::vector<float> x, y, radius;
    std::vector<std::uint8_t> shows;
};

} // namespace

void drawDiscChain(const DiscChain& chain) {
    checkColour(chain.outlineColour);
    checkColour(chain.joinColour);
    checkColour(chain.startFillColour);
    checkColour(chain.joinedFillColour);
    if (chain.last < chain.first) return;
    static ChainScratch scratch;
    const auto count = std::size_t(chain.last - chain.first + 1);
    // Points first - 1 .. last, mapped as mapX and mapY map them.
    scratch.x.resize(count + 1);
    scratch.y.resize(count + 1);
    scratch.radius.resize(count);
    const float* worldX = chain.x + chain.first - 1;
    const float* worldY = chain.y + chain.first - 1;
    const float* worldRadius = chain.radius + chain.first;
    float* pixelX = scratch.x.data();
    float* pixelY = scratch.y.data();
    float* pixelRadius = scratch.radius.data();
    const std::int16_t* joinFlag = chain.joinFlag + chain.first;
    const float lastColumn = float(viewWidth() - 1), lastRow = float(viewHeight() - 1);
    const double width = viewWidth(), height = viewHeight();
    const bool window = screen.windowSet;
    const float windowX1 = screen.windowX1, windowY2 = screen.windowY2;
    const float across = float(viewWidth() - 1), down = float(viewHeight() - 1);
    const float windowWidth = screen.windowX2 - screen.windowX1;
    const float windowHeight = screen.windowY2 - screen.windowY1;
    auto radiusInPixels = [&](std::size_t i) {
        return std::fabs(
            roundToPixel(window ? worldRadius[i] * across / windowWidth : worldRadius[i]));
    };
    std::uint8_t* shows = nullptr;

    // Items from..to - 1 mapped, and what of each may show, found in
    // loops without branches: bit 0 its disc, whose box meets the viewport
    // (rounding is monotonic, so the single precision sums never reject a
    // disc that reaches it; a NaN anywhere rejects it), bit 1 its join,
    // unless both ends lie beyond the same side of the viewport.
    // Everything taken by value, so that the stores cannot seem to change it
    // and the loops are vectorised.
    auto mapItems = [=](std::size_t from, std::size_t to) {
        std::uint8_t* const shown = scratch.shows.data();
        const std::size_t points = to + 1;
        if (window) {
            for (std::size_t i = from; i < points; ++i) {
                pixelX[i] = roundToPixel((worldX[i] - windowX1) * across / windowWidth);
                pixelY[i] = roundToPixel((windowY2 - worldY[i]) * down / windowHeight);
            }
            for (std::size_t i = from; i < to; ++i)
                pixelRadius[i] = std::fabs(roundToPixel(worldRadius[i] * across / windowWidth));
        } else {
            for (std::size_t i = from; i < points; ++i) {
                pixelX[i] = roundToPixel(worldX[i]);
                pixelY[i] = roundToPixel(worldY[i]);
            }
            for (std::size_t i = from; i < to; ++i)
                pixelRadius[i] = std::fabs(roundToPixel(worldRadius[i]));
        }
        for (std::size_t i = from; i < to; ++i) {
            const float x = pixelX[i + 1], y = pixelY[i + 1], r = pixelRadius[i];
            const float fromX = pixelX[i], fromY = pixelY[i];
            int disc = int(x + r >= 0.0f) & int(x - r <= lastColumn) & int(y + r >= 0.0f) &
                       int(y - r <= lastRow);
            int beside = (int(fromX < 0.0f) & int(x < 0.0f)) |
                         (int(fromX > lastColumn) & int(x > lastColumn)) |
                         (int(fromY < 0.0f) & int(y < 0.0f)) |
                         (int(fromY > lastRow) & int(y > lastRow));
            int join = int(joinFlag[i] == 1) & (beside ^ 1);
            shown[i] = std::uint8_t(disc | join << 1);
        }
    };

    // How many times over the discs would cover the viewport, from the boxes
    // of a sample of them, wherever they lie.
    const std::size_t sampleStep = std::max<std::size_t>(count / 256, 1);
    double boxArea = 0.0;
    for (std::size_t i = 0; i < count; i += sampleStep) {
        float pixels = radiusInPixels(i);
        float radius = pixels < 1e6f ? pixels : 1e6f; // also NaN
        double side = 2.0 * double(radius) + 1.0;
        boxArea += (side < width ? side : width) * (side < height ? side : height);
    }
    const bool frontToBack =
        boxArea * double(sampleStep) >= double(frontToBackCoverage) * width * height;
    scratch.shows.resize(count);
    shows = scratch.shows.data();

    // Disc i in pixels; false when nothing of it can show.
    auto placeDisc = [&](std::size_t i, ChainDisc& disc) {
        const float offsetX = pixelX[i + 1], offsetY = pixelY[i + 1], pixels = pixelRadius[i];
        disc.fillColour =
            std::uint8_t(joinFlag[i] == 0 ? chain.startFillColour : chain.joinedFillColour);
        bool centreInView =
            offsetX >= 0.0f && offsetX <= lastColumn && offsetY >= 0.0f && offsetY <= lastRow;
        if (centreInView && pixels >= 1.0f && pixels <= float(discLimit)) {
            // The common disc: its centre in view, so inside filled.
            disc.centreX = std::int64_t(offsetX) + screen.viewX1;
            disc.centreY = std::int64_t(offsetY) + screen.viewY1;
            disc.radius = std::int64_t(pixels);
            disc.filled = disc.outlined = true;
            disc.wholeView = false;
            return true;
        }
        disc.filled = disc.outlined = disc.wholeView = false;
        if (centreInView && pixels > float(discLimit)) {
            // Also an infinite radius: the fill covers the viewport, and the
            // outline, if any, lies beyond it.
            disc.filled = disc.wholeView = true;
            return true;
        }
        double centreX = double(offsetX) + screen.viewX1;
        double centreY = double(offsetY) + screen.viewY1;
        if (!(std::fabs(centreX) <= circleCentreLimit && std::fabs(centreY) <= circleCentreLimit &&
              double(pixels) <= circleRadiusLimit))
            return false;
        Circle circle{std::int64_t(centreX), std::int64_t(centreY), std::int64_t(pixels)};
        std::int64_t cx = circle.centreX, cy = circle.centreY, r = circle.radius;
        if (cx + r < screen.viewX1 || cx - r > screen.viewX2 || cy + r < screen.viewY1 ||
            cy - r > screen.viewY2)
            return false;
        if (r > 0 && viewportInsideCircle(circle)) return false;
        disc.centreX = cx;
        disc.centreY = cy;
        disc.radius = r;
        disc.outlined = true;
        return true;
    };

    auto inView = [&](std::size_t i) {
        return pixelX[i] >= 0.0f && pixelX[i] <= lastColumn && pixelY[i] >= 0.0f &&
               pixelY[i] <= lastRow;
    };
    auto joinFrom = [&](std::size_t i, const auto& writer) {
        if (inView(i) && inView(i + 1)) {
            lineInView(std::int64_t(pixelX[i]) + screen.viewX1,
                       std::int64_t(pixelY[i]) + screen.viewY1,
                       std::int64_t(pixelX[i + 1]) + screen.viewX1,
                       std::int64_t(pixelY[i + 1]) + screen.viewY1, writer);
            return;
        }
        rasterLine(double(pixelX[i]) + screen.viewX1, double(pixelY[i]) + screen.viewY1,
                   double(pixelX[i + 1]) + screen.viewX1, double(pixelY[i + 1]) + screen.viewY1,
                   writer);
    };
    ShapeAtHand hand;
    ChainDisc disc;
    if (!frontToBack) {
        mapItems(0, count);
        const DirectWriter join{chain.joinColour};
        WholeDiscs whole;
        std::uint8_t* const pixels = screen.pixels.data();
        const std::int64_t left = screen.viewX1, top = screen.viewY1;
        for (std::size_t i = 0; i < count; ++i) {
            if (shows[i] == 0) continue;
            if (shows[i] & 1) {
                const float x = pixelX[i + 1], y = pixelY[i + 1], r = pixelRadius[i];
                // The common disc, wholly in view (exact in single precision:
                // every value here is a small whole number; NaN fails).
                if (r >= 1.0f && r <= float(templateLimit) && x - r >= 0.0f &&
                    x + r <= lastColumn && y - r >= 0.0f && y + r <= lastRow) {
                    auto radius = std::int64_t(r);
                    if (radius != whole.radius)
                        whole.take(radius, chain.outlineColour, chain.startFillColour,
                                   chain.joinedFillColour);
                    std::uint8_t* centre =
                        pixels + (std::int64_t(y) + top) * screenWidth + std::int64_t(x) + left;
                    stampDisc(centre, radius, whole.outers, whole.starts,
                              whole.bytes[joinFlag[i] == 0 ? 0 : 1]);
                } else if (placeDisc(i, disc)) {
                    paintDisc(disc, chain.outlineColour, hand);
                    whole.radius = -1;
                }
            }
            if (shows[i] & 2) joinFrom(i, join);
        }
    } else {
        startCovering();
        const CoverWriter join{chain.joinColour};
        const int rows = viewHeight();
        // Mapped a batch at a time from the back, so that the items behind
        // a covered viewport are never even mapped.
        constexpr std::size_t batch = 256;
        std::size_t mapped = count;
        for (std::size_t i = count; i-- > 0 && coveredRows < rows;) {
            if (i < mapped) {
                std::size_t from = i + 1 >= batch ? i + 1 - batch : 0;
                mapItems(from, mapped);
                mapped = from;
            }
            if (shows[i] == 0) continue;
            if (shows[i] & 2) joinFrom(i, join);
            if ((shows[i] & 1) && placeDisc(i, disc)) coverDisc(disc, chain.outlineColour, hand);
        }
    }
    screen.lastX = chain.x[chain.last];
    screen.lastY = chain.y[chain.last];
    bump();
}

PixelBox changedBox(const std::uint8_t* shown, const std::uint8_t* now) {
    PixelBox box;
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* a = shown + y * screenWidth;
        const std::uint8_t* b = now + y * screenWidth;
        if (std::memcmp(a, b, screenWidth) == 0) continue;
        int first = 0, last = screenWidth - 1;
        while (a[first] == b[first]) ++first;
        while (a[last] == b[last]) --last;
        box.x1 = std::min(box.x1, first);
        box.x2 = std::max(box.x2, last);
        box.y1 = std::min(box.y1, y);
        box.y2 = y;
    }
    return box;
}
