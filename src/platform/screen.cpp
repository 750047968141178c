// The shared software screen: palette, the two screen modes, the drawing
// viewport and world window, and the raster primitives (points, lines,
// boxes, circles, flood fill and the direct disc fill). Every primitive maps
// world coordinates to pixels in single precision, rounds to the nearest
// pixel with halves to even and clips to the viewport. Any float may arrive:
// pixel positions are carried as doubles and clipped before they become
// integers, and a circle too big to walk is worked out per viewport row, so
// that a huge or far-off shape costs no more than one that fills the
// viewport. The raster walks it shares with the disc chain renderer are in
// raster.h; the renderer itself is disc_chain.cpp.
#include "screen.h"
#include "backend.h"
#include "errors.h"
#include "raster.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstring>

ScreenState screen;

const std::array<std::uint32_t, 16> paletteRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

using namespace Raster;

namespace {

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

void rasterLine(double x0, double y0, double x1, double y1, int colour) {
    Raster::rasterLine(x0, y0, x1, y1, DirectWriter{colour});
}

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
