// The view state and the geometry of the three views: which world axes each
// view shows, the window of world coordinates on the 480 x 480 viewport, the
// background redraw (grid and frame), and the cursor taken from the pointer
// with its snapping.
#include "model/model.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "views/view_window.h"
#include "views/views.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

ViewState view;

namespace {

constexpr int viewportLast = 479; // last pixel column and row of the viewport
constexpr int frameColour = 15;

// The grid never has more lines than this in one direction, whatever the
// size: the largest View Size choice gives 101.
constexpr int maxGridLines = 1024;

WorldPoint viewCentre() {
    return {view.viewCentreX, view.viewCentreY, view.viewCentreZ};
}

WorldPoint cursorPoint() {
    return {view.cursorX, view.cursorY, view.cursorZ};
}

void setCursorPoint(const WorldPoint& point) {
    view.cursorX = point.x;
    view.cursorY = point.y;
    view.cursorZ = point.z;
}

WorldPoint savedCursorPoint() {
    return {view.savedCursorX, view.savedCursorY, view.savedCursorZ};
}

// How many grid lines at most a run from `first` to `last` by `step` may
// draw: one for each whole step that fits, one for the first line and one
// to spare for the rounding of the running sum.
int gridLineLimit(float first, float last, float step) {
    float steps = (last - first) / step;
    if (!(steps >= 0.0f)) return 0; // also NaN
    if (steps > float(maxGridLines)) return maxGridLines;
    return roundHalfEven(std::floor(steps)) + 2;
}

// The grid lines across one direction, at first, first + step, ... while
// not past `last`, as a running sum. Far from 0 a step can become too small
// to change the sum; the run then ends instead of drawing one line for ever.
template <typename DrawLine>
void drawGridLines(float first, float last, float step, DrawLine draw) {
    int limit = gridLineLimit(first, last, step);
    float w = first;
    for (int count = 0; count < limit && w <= last; ++count) {
        draw(w);
        float next = w + step;
        if (!(next > w)) break;
        w = next;
    }
}

} // namespace

void resetViews() {
    view = ViewState{};
}

const ViewAxes& axesOfView(int viewNumber) {
    const bool known = viewNumber >= 1 && viewNumber <= viewCount;
    return viewAxesTable[static_cast<std::size_t>(known ? viewNumber - 1 : 0)];
}

const ViewAxes& currentView() {
    return axesOfView(view.viewNumber);
}

ViewPoint toView(const ViewAxes& axes, const WorldPoint& point) {
    return {axes.acrossSign * point[axes.across], axes.upSign * point[axes.up]};
}

void setViewPlane(const ViewAxes& axes, WorldPoint& point, ViewPoint planePoint) {
    point[axes.across] = axes.acrossSign * planePoint.h;
    point[axes.up] = axes.upSign * planePoint.v;
}

ViewPoint worldToView(float x, float y, float z) {
    return toView(currentView(), {x, y, z});
}

// Reads the saved cursor for the depth.
WorldPoint viewToWorld(float h, float v) {
    WorldPoint point = savedCursorPoint();
    setViewPlane(currentView(), point, {h, v});
    return point;
}

// Reads the view centre and viewNumber.
ViewPoint windowCentre() {
    return toView(currentView(), viewCentre());
}

// Writes the view centre's two coordinates of the current view plane.
void setWindowCentre(ViewPoint centre) {
    WorldPoint point = viewCentre();
    setViewPlane(currentView(), point, centre);
    view.viewCentreX = point.x;
    view.viewCentreY = point.y;
    view.viewCentreZ = point.z;
}

float windowH(int pixelX) {
    float half = view.viewHalfSize;
    return windowCentre().h - half + float(pixelX) * 2.0f * half / float(viewportLast);
}

float windowV(int pixelY) {
    float half = view.viewHalfSize;
    return windowCentre().v + half - float(pixelY) * 2.0f * half / float(viewportLast);
}

float roundToDecimals(float q) {
    // So far out that the scaling overflows, every float is a whole number
    // many times over: the rounding leaves q as it is.
    float scaled = q * view.decimalsFactor;
    if (!std::isfinite(scaled)) return q;
    return std::floor(scaled + 0.5f) / view.decimalsFactor;
}

int gridColour(float w) {
    // A whole multiple of n: the nearest whole number, divided by n with the
    // fraction dropped, is w / n. Far out of range the rounding saturates
    // and the test simply fails, giving blue.
    auto wholeMultipleOf = [w](int n) { return float(roundHalfEven(w) / n) == w / float(n); };
    int colour = 1;
    if (wholeMultipleOf(5)) colour = 9;
    if (wholeMultipleOf(10)) colour = 3;
    if (w == 0.0f) colour = 15;
    return colour;
}

// Reads viewNumber and the saved cursor; writes the cursor's depth field.
void restoreCursorDepth() {
    const Axis depth = currentView().depth;
    WorldPoint cursor = cursorPoint();
    cursor[depth] = savedCursorPoint()[depth];
    setCursorPoint(cursor);
}

// Writes viewNumber and viewTitle, then redraws.
void selectView(int viewNumberWanted) {
    if (viewNumberWanted >= 1 && viewNumberWanted <= viewCount) {
        view.viewNumber = viewNumberWanted;
        view.viewTitle = axesOfView(viewNumberWanted).title;
    }
    redrawView();
}

void selectFrontView() {
    selectView(1);
}
void selectSideView() {
    selectView(2);
}
void selectTopView() {
    selectView(3);
}

WindowSpan windowSpan(float centre, float half) {
    WindowSpan span{centre - half, centre + half};
    if (std::isfinite(span.low) && std::isfinite(span.high) && span.low < span.high) return span;
    constexpr float largest = std::numeric_limits<float>::max();
    float middle = std::isnan(centre) ? 0.0f : std::clamp(centre, -largest, largest);
    span.low = std::nextafter(middle, -largest);
    span.high = std::nextafter(middle, largest);
    return span;
}

void setWindowAround(float centreH, float centreV) {
    WindowSpan across = windowSpan(centreH, view.viewHalfSize);
    WindowSpan upwards = windowSpan(centreV, view.viewHalfSize);
    setWorldWindow(across.low, upwards.low, across.high, upwards.high);
}

// Reads the view centre, viewHalfSize and viewNumber; sets the world window.
void setViewWindow() {
    ViewPoint centre = windowCentre();
    setWindowAround(centre.h, centre.v);
}

namespace {

// Clear, border, window, grid and frame.
void paintBackground() {
    // The viewport is set before the clear so that the clear never reaches
    // the side panel; the border at column 480 lies outside what it clears.
    setViewport(0, 0, viewportLast, viewportLast, frameColour);
    setViewWindow();

    ViewPoint centre = windowCentre();
    WindowSpan across = windowSpan(centre.h, view.viewHalfSize);
    WindowSpan upwards = windowSpan(centre.v, view.viewHalfSize);
    float left = across.low, right = across.high;
    float bottom = upwards.low, top = upwards.high;
    // Clear and grid in one call, which paints the viewport row by row.
    std::array<float, maxGridLines + 2> rows, columns;
    std::array<std::uint8_t, maxGridLines + 2> rowColours, columnColours;
    GridLines grid;
    grid.left = left;
    grid.right = right;
    grid.bottom = bottom;
    grid.top = top;
    drawGridLines(bottom, top, view.gridStep, [&](float v) {
        rows[std::size_t(grid.acrossCount)] = v;
        rowColours[std::size_t(grid.acrossCount++)] = std::uint8_t(gridColour(v));
    });
    drawGridLines(left, right, view.gridStep, [&](float h) {
        columns[std::size_t(grid.uprightCount)] = h;
        columnColours[std::size_t(grid.uprightCount++)] = std::uint8_t(gridColour(h));
    });
    grid.across = rows.data();
    grid.acrossColours = rowColours.data();
    grid.upright = columns.data();
    grid.uprightColours = columnColours.data();
    clearViewportWithGrid(grid);
    drawBox(left, bottom, right, top, frameColour);
}

} // namespace

// Reads the view state and nextSlot; repaints the viewport.
void redrawView() {
    hidePointer();
    paintBackground();
    if (model.nextSlot > 1.0f) drawModel();
    showPointer();
}

// Reads the view state.
void redrawBackground() {
    hidePointer();
    paintBackground();
    showPointer();
}

// Reads the view state; writes the two cursor fields of the view plane.
void updateCursorFromMouse(int pixelX, int pixelY) {
    WorldPoint cursor = cursorPoint();
    setViewPlane(currentView(), cursor, {windowH(pixelX), windowV(pixelY)});
    setCursorPoint(cursor);
}

// Reads decimalsFactor and mouseSnap; rounds cursorX, cursorY and cursorZ.
void snapCursor() {
    for (float* q : {&view.cursorX, &view.cursorY, &view.cursorZ}) *q = snapCoordinate(*q);
}

// Reads decimalsFactor and mouseSnap.
float snapCoordinate(float q) {
    q = roundToDecimals(q);
    if (view.mouseSnap > 0.0f) {
        // A step so small, or a coordinate so large, that the division
        // overflows leaves the coordinate where it is.
        float snapped = std::floor((view.mouseSnap / 2.0f + q) / view.mouseSnap) * view.mouseSnap;
        if (std::isfinite(snapped)) q = snapped;
    }
    return q;
}

// Writes pointerPixelX and pointerPixelY from the mouse driver.
void readPointer(int& pixelX, int& pixelY, bool& leftDown, bool& rightDown) {
    std::int16_t function = 3, buttons = 0;
    auto column = static_cast<std::int16_t>(view.pointerPixelX);
    auto row = static_cast<std::int16_t>(view.pointerPixelY);
    mouseDriver(function, buttons, column, row);
    view.pointerPixelX = column;
    view.pointerPixelY = row;
    std::int16_t left = 0, right = 0;
    readMouse(left, right);
    pixelX = view.pointerPixelX;
    pixelY = view.pointerPixelY;
    leftDown = left != 0;
    rightDown = right != 0;
}
