// The three orthographic views (Front, Side, Top) of the world: the view
// state and cursor, the mapping between world points and the viewport, the
// grid and snapping; drawing the spheres and joins; the picture of the
// perspective preview.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct ViewPoint {
    float h = 0.0f; // to the right
    float v = 0.0f; // upwards
};

enum class Axis : std::uint8_t { X, Y, Z };

struct WorldPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // The coordinate along a world axis.
    float& operator[](Axis axis) { return axis == Axis::X ? x : axis == Axis::Y ? y : z; }
    float operator[](Axis axis) const { return axis == Axis::X ? x : axis == Axis::Y ? y : z; }
};

// One view as data: the world axis that runs across it (h, to the right),
// the one that runs up it (v), the one it hides (its depth); the sign with
// which each of h and v follows its world axis; the title the view keys
// write in the panel (19 characters).
struct ViewAxes {
    Axis across, up, depth;
    float acrossSign, upSign;
    std::string_view title;
};

// The views by number: 1 Front (X, Y), 2 Side (Z, Y), 3 Top (X, Z). Every
// routine that depends on the view reads its axes from here.
constexpr int viewCount = 3;
constexpr std::array<ViewAxes, viewCount> viewAxesTable = {{
    {Axis::X, Axis::Y, Axis::Z, 1.0f, 1.0f, "Front View (X,Y)   "},
    {Axis::Z, Axis::Y, Axis::X, 1.0f, 1.0f, "Side View (Y,Z)    "},
    {Axis::X, Axis::Z, Axis::Y, 1.0f, 1.0f, "Top View (X,Z)     "},
}};

// The axes of view 1 .. 3; any other number is the Front view.
const ViewAxes& axesOfView(int viewNumber);
// The axes of the current view (view.viewNumber).
const ViewAxes& currentView();
// (h, v) of a world point in a view.
ViewPoint toView(const ViewAxes& axes, const WorldPoint& point);
// Sets the two coordinates of `point` that a view shows from (h, v); its
// depth coordinate stays.
void setViewPlane(const ViewAxes& axes, WorldPoint& point, ViewPoint planePoint);

struct ViewState {
    int viewNumber = 1; // 1 Front, 2 Side, 3 Top
    std::string_view viewTitle = "Front View (X,Y)";
    float viewCentreX = 0.0f, viewCentreY = 0.0f, viewCentreZ = 0.0f;
    float viewHalfSize = 25.0f;
    float gridStep = 1.0f;
    // The cursor, a world point in every view and in every loop: the point
    // the next placed sphere takes. A point being marked is not the cursor
    // (markPoint returns it and the panel shows it in the X and Y rows).
    float cursorX = 0.0f, cursorY = 0.0f, cursorZ = 0.0f;
    float savedCursorX = 0.0f, savedCursorY = 0.0f, savedCursorZ = 0.0f;
    // Settings, changed by the Defaults menu.
    float decimalsFactor = 100.0f;
    float mouseSnap = 0.25f;
    // The fill colour of the next placed sphere: 9 when it starts a kemb.
    int sphereColour = 9;
    float previewEyeZ = -1500.0f;
    // The pointer pixel of the last pointer read; without a mouse it keeps
    // the start-up position.
    int pointerPixelX = 400, pointerPixelY = 239;
};
extern ViewState view;

void resetViews();

enum class MouseButton { Left, Right };

// One pointer poll: the pixel column and row (kept in pointerPixelX/Y, so
// that without a mouse the last position stays) and the two buttons.
void readPointer(int& pixelX, int& pixelY, bool& leftDown, bool& rightDown);

// (h, v) of a world point in the current view.
ViewPoint worldToView(float x, float y, float z);
// The world point of (h, v), its depth taken from the saved cursor.
WorldPoint viewToWorld(float h, float v);
// Window h of a viewport pixel column and window v of a pixel row.
float windowH(int pixelX);
float windowV(int pixelY);
// floor(q * decimalsFactor + 0.5) / decimalsFactor.
float roundToDecimals(float q);
// The grid colour of a line at coordinate w: 1, 9 at multiples of 5, 3 at
// multiples of 10, 15 at 0.
int gridColour(float w);
// Puts the cursor's depth coordinate back to the saved cursor's.
void restoreCursorDepth();
// The view centre in the current view's (h, v), and setting those two of
// its coordinates (the depth coordinate stays).
ViewPoint windowCentre();
void setWindowCentre(ViewPoint centre);

// Keys 1, 2, 3: the view, its title, a redraw.
void selectView(int viewNumberWanted);
// The same for menus that take argument-free commands.
void selectFrontView();
void selectSideView();
void selectTopView();
// Clear, border, window, grid, frame and the model.
void redrawView();
// The same without the model (Load and Append draw theirs as they read it).
void redrawBackground();
// The main-loop tail: the pointer pixel into the view-plane cursor fields.
void updateCursorFromMouse(int pixelX, int pixelY);
// Rounds all three cursor coordinates to the decimals, then to mouseSnap.
void snapCursor();
// The same rounding of one coordinate.
float snapCoordinate(float q);
// A mark in colour 7 around a view-plane point: a circle, or a dot for
// radius 0. Marks are not stored; the next redraw removes them.
void drawMark(ViewPoint point, float radius);
// Sets the view's world window on the viewport (used by redraw and preview).
void setViewWindow();

// One sphere in the current view: a disc of the radius around the centre,
// filled with `fillColour` and outlined in red.
void drawSphere(const WorldPoint& centre, float radius, int fillColour);
// One join line between two world points.
void drawJoin(const WorldPoint& from, const WorldPoint& to);
// The world centre of a stored sphere.
WorldPoint slotCentre(int slot);
// The join line from the sphere in slot - 1 to the one in `slot`.
void drawJoinToSlot(int slot);
// Every stored sphere and join in slot order.
void drawModel();
// The projection and drawing of every sphere that the preview shows.
void drawPreviewModel();
