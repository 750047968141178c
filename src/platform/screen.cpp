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
#include "errors.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Pixels x1..x2 of row y, cut to the viewport.
void paintSpan(std::int64_t x1, std::int64_t x2, std::int64_t y, int colour) {
    if (y < screen.viewY1 || y > screen.viewY2) return;
    x1 = std::max<std::int64_t>(x1, screen.viewX1);
    x2 = std::min<std::int64_t>(x2, screen.viewX2);
    if (x1 > x2) return;
    std::uint8_t* at = screen.pixels.data() + y * screenWidth + x1;
    auto count = std::size_t(x2 - x1 + 1);
    if (count > 16) {
        std::memset(at, colour, count);
        return;
    }
    // The short spans of small discs: two overlapping stores, no call.
    std::uint64_t pattern = 0x0101010101010101u * std::uint8_t(colour);
    if (count >= 8) {
        std::memcpy(at, &pattern, 8);
        std::memcpy(at + count - 8, &pattern, 8);
    } else if (count >= 4) {
        std::memcpy(at, &pattern, 4);
        std::memcpy(at + count - 4, &pattern, 4);
    } else {
        at[0] = at[count / 2] = at[count - 1] = std::uint8_t(colour);
    }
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

// Bresenham along the major axis, visiting only the stretch of it that
// crosses the viewport. `a` is the major coordinate and `b` the minor one;
// a0 <= a1 and |b1 - b0| <= a1 - a0.
void rasterMajor(std::int64_t a0, std::int64_t b0, std::int64_t a1, std::int64_t b1, bool yMajor,
                 int colour) {
    std::int64_t aLow = yMajor ? screen.viewY1 : screen.viewX1;
    std::int64_t aHigh = yMajor ? screen.viewY2 : screen.viewX2;
    std::int64_t bLow = yMajor ? screen.viewX1 : screen.viewY1;
    std::int64_t bHigh = yMajor ? screen.viewX2 : screen.viewY2;
    std::int64_t from = std::max(a0, aLow), to = std::min(a1, aHigh);
    if (from > to) return;
    std::int64_t da = a1 - a0, db = b1 - b0;
    if (da == 0) {
        if (b0 >= bLow && b0 <= bHigh) yMajor ? setPixel(b0, a0, colour) : setPixel(a0, b0, colour);
        return;
    }
    std::int64_t step = 2 * da;
    // A line wholly in view: no clipping per pixel, and the walk starts at
    // a0 itself, with b = b0 and the remainder da.
    if (from == a0 && to == a1 && std::min(b0, b1) >= bLow && std::max(b0, b1) <= bHigh) {
        if (db == 0 && !yMajor) {
            paintSpan(a0, a1, b0, colour);
            return;
        }
        std::int64_t b = b0, remainder = da;
        std::uint8_t* pixels = screen.pixels.data();
        const auto value = std::uint8_t(colour);
        for (std::int64_t a = a0; a <= a1; ++a) {
            pixels[yMajor ? a * screenWidth + b : b * screenWidth + a] = value;
            remainder += 2 * db;
            if (remainder >= step) {
                remainder -= step;
                ++b;
            } else if (remainder < 0) {
                remainder += step;
                --b;
            }
        }
        return;
    }
    // b(a) = b0 + floor(((a - a0) * 2 db + da) / (2 da)): the nearest pixel,
    // halves towards larger b, and exactly b1 at a1.
    Wide numerator = Wide(from - a0) * (2 * db) + da;
    std::int64_t b = b0 + floorDivide(numerator, step);
    std::int64_t remainder = std::int64_t(numerator - Wide(b - b0) * step);
    for (std::int64_t a = from; a <= to; ++a) {
        if (b >= bLow && b <= bHigh) yMajor ? setPixel(b, a, colour) : setPixel(a, b, colour);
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
void rasterLine(double x0, double y0, double x1, double y1, int colour) {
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
    rasterMajor(ax, ay, bx, by, yMajor, colour);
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

void bump() {
    ++screen.generation;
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
    bump();
}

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
    // Text standing in the cleared pixels is gone from the grid as well.
    for (int row = y1 / cellHeight; row <= y2 / cellHeight && row < graphicsTextRows; ++row)
        for (int column = x1 / cellWidth; column <= x2 / cellWidth; ++column) {
            screen.cellChar[std::size_t(row * textColumns + column)] = '\0';
            screen.cellColour[std::size_t(row * textColumns + column)] = 0;
        }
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
