// The view geometry helpers on their own: decimal rounding, grid colours,
// the axes of each view, the window mapping, snapping and the cursor fields
// that each view moves.
#include "model/model.h"
#include "support/kemb_test.h"
#include "views/views.h"

#include <cmath>
#include <limits>

namespace {

// The tests set fields of the shared view object by hand and then call one geometry helper
// directly, with no script run and no redraw. A helper reads its settings from view, so each test
// must assign the fields its helper depends on before the call.
class ViewGeometry : public KembTest {};

// A tie goes towards positive infinity, not away from zero: at factor 100, 0.125 becomes 12.5 and
// then 13, giving 0.13, while -0.125 becomes -12.5 and then -12, giving -0.12. Values such as
// 0.125 and 0.25 are exact in binary, so they are true ties.
TEST_F(ViewGeometry, RoundToDecimalsSendsTiesUp) {
    struct Case {
        float q, factor, expected;
    };
    const Case cases[] = {
        {0.125f, 100.0f, 0.13f},    {-0.125f, 100.0f, -0.12f}, {3.1419f, 100.0f, 3.14f},
        {0.25f, 10.0f, 0.3f},       {0.249f, 10.0f, 0.2f},     {-0.25f, 10.0f, -0.2f},
        {1.2345f, 1000.0f, 1.235f}, {-7.0f, 100.0f, -7.0f},    {0.004f, 100.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The factor is ten to the number of decimals kept, so 100 keeps two and 1000 keeps three.
        view.decimalsFactor = c.factor;
        EXPECT_EQ(roundToDecimals(c.q), c.expected) << c.q << " at " << c.factor;
    }
}

TEST_F(ViewGeometry, GridColourOfALine) {
    struct Case {
        float w;
        int colour;
    };
    const Case cases[] = {
        {0.0f, 15},  {-0.0f, 15}, {10.0f, 3},  {-20.0f, 3}, {150.0f, 3},  {5.0f, 9},
        {-15.0f, 9}, {25.0f, 9},  {-75.0f, 9}, {1.0f, 1},   {-24.0f, 1},  {0.5f, 1},
        {2.5f, 1},   {-2.5f, 1},  {7.5f, 1},   {12.5f, 1},  {4.9999f, 1}, {-24.5f, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(gridColour(c.w), c.colour) << c.w;
}

// 3e9 already exceeds a 32-bit int, and converting such a float, an infinity or a NaN to int is
// undefined in C++. The test therefore asks for one of the four grid colours without fixing which.
TEST_F(ViewGeometry, GridColourFarOutOfRangeIsAColour) {
    const float far[] = {3e9f,
                         -3e9f,
                         1e10f,
                         1e30f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (float w : far) {
        int colour = gridColour(w);
        EXPECT_TRUE(colour == 1 || colour == 9 || colour == 3 || colour == 15) << w;
    }
}

// The world point has three different coordinates, so a swapped axis shows up. In the other
// direction the pair (h, v) fills two coordinates and the depth comes from the saved cursor: in
// view 2, (7, 8) gives Z = 7 and Y = 8 and keeps X = -1.
TEST_F(ViewGeometry, EachViewShowsItsTwoAxes) {
    struct Case {
        int viewNumber;
        ViewPoint shown;   // of the world point (1, 2, 3)
        WorldPoint placed; // of (h, v) = (7, 8) with the saved cursor (-1, -2, -3)
    };
    const Case cases[] = {
        {1, {1.0f, 2.0f}, {7.0f, 8.0f, -3.0f}},
        {2, {3.0f, 2.0f}, {-1.0f, 8.0f, 7.0f}},
        {3, {1.0f, 3.0f}, {7.0f, -2.0f, 8.0f}},
    };
    view.savedCursorX = -1.0f;
    view.savedCursorY = -2.0f;
    view.savedCursorZ = -3.0f;
    for (const Case& c : cases) {
        view.viewNumber = c.viewNumber;
        ViewPoint shown = worldToView(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(shown.h, c.shown.h) << "view " << c.viewNumber;
        EXPECT_EQ(shown.v, c.shown.v) << "view " << c.viewNumber;
        WorldPoint placed = viewToWorld(7.0f, 8.0f);
        EXPECT_EQ(placed.x, c.placed.x) << "view " << c.viewNumber;
        EXPECT_EQ(placed.y, c.placed.y) << "view " << c.viewNumber;
        EXPECT_EQ(placed.z, c.placed.z) << "view " << c.viewNumber;
    }
}

// A view's signs turn its axes round: a view that looked at the front from
// behind would show X growing to the left. Every view keeps its depth.
TEST_F(ViewGeometry, AViewsSignsTurnItsAxesRound) {
    // The axes stand in the order right, up, depth, followed by the signs of right and up. Passing
    // them directly to toView and setViewPlane tests the signs without depending on
    // view.viewNumber.
    const ViewAxes fromBehind{Axis::X, Axis::Y, Axis::Z, -1.0f, 1.0f, "Back"};
    const ViewAxes upsideDown{Axis::Z, Axis::X, Axis::Y, 1.0f, -1.0f, "Under"};
    struct Case {
        const ViewAxes* axes;
        ViewPoint shown;   // of the world point (1, 2, 3)
        WorldPoint placed; // (h, v) = (7, 8) set into (-1, -2, -3)
    };
    const Case cases[] = {
        {&fromBehind, {-1.0f, 2.0f}, {-7.0f, 8.0f, -3.0f}},
        {&upsideDown, {3.0f, -1.0f}, {-8.0f, -2.0f, 7.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axes->title);
        const ViewPoint shown = toView(*c.axes, {1.0f, 2.0f, 3.0f});
        EXPECT_EQ(shown.h, c.shown.h);
        EXPECT_EQ(shown.v, c.shown.v);
        WorldPoint placed{-1.0f, -2.0f, -3.0f};
        // The same sign applies when placing as when showing: upsideDown shows X = 1 as v = -1,
        // and v = 8 sets X to -8. The point is changed in place, so its depth must already be
        // filled in.
        setViewPlane(*c.axes, placed, {7.0f, 8.0f});
        EXPECT_EQ(placed.x, c.placed.x);
        EXPECT_EQ(placed.y, c.placed.y);
        EXPECT_EQ(placed.z, c.placed.z);
    }
}

// Pixels 0 and 479 lie exactly on the window's edges, so the full width of twice viewHalfSize
// spans 479 steps, not 480. Rows count downwards while v grows upwards: in the Front view row 0 is
// 2 + 25 = 27 and row 479 is 2 - 25 = -23.
TEST_F(ViewGeometry, WindowEdgesFallOnTheOuterPixels) {
    struct Case {
        int viewNumber;
        float halfSize;
        float left, right, top, bottom;
    };
    // Centre (1, 2, 3): Front shows (1, 2), Side (3, 2), Top (1, 3).
    const Case cases[] = {
        {1, 25.0f, -24.0f, 26.0f, 27.0f, -23.0f},
        {2, 25.0f, -22.0f, 28.0f, 27.0f, -23.0f},
        {3, 10.0f, -9.0f, 11.0f, 13.0f, -7.0f},
    };
    view.viewCentreX = 1.0f;
    view.viewCentreY = 2.0f;
    view.viewCentreZ = 3.0f;
    for (const Case& c : cases) {
        view.viewNumber = c.viewNumber;
        view.viewHalfSize = c.halfSize;
        // These comparisons allow a few units in the last place, as the mapping may pick up
        // rounding error.
        EXPECT_FLOAT_EQ(windowH(0), c.left);
        EXPECT_FLOAT_EQ(windowH(479), c.right);
        EXPECT_FLOAT_EQ(windowV(0), c.top);
        EXPECT_FLOAT_EQ(windowV(479), c.bottom);
    }
}

// Both steps send ties up. For -0.375 the decimals give -0.37, which is -1.48 quarters and so
// snaps to -0.25; 2.5 on a grid of 5 is an exact tie and goes to 5. A snap of 0 turns the grid off
// and leaves just the decimal rounding.
TEST_F(ViewGeometry, SnapRoundsToDecimalsThenToTheSnapGrid) {
    struct Case {
        float q, snap, factor, expected;
    };
    const Case cases[] = {
        {3.1419f, 0.25f, 100.0f, 3.25f}, // 3.14, then the nearest quarter
        {3.1419f, 0.0f, 100.0f, 3.14f},    {3.1419f, 0.0f, 10.0f, 3.1f},
        {0.125f, 0.25f, 100.0f, 0.25f}, // 0.13 is past the half-way mark
        {-0.125f, 0.25f, 100.0f, 0.0f},    {-0.13f, 0.25f, 100.0f, -0.25f},
        {-0.375f, 0.25f, 100.0f, -0.25f},  {0.124f, 0.25f, 100.0f, 0.0f},
        {16.7537f, 0.25f, 100.0f, 16.75f}, {2.5f, 5.0f, 100.0f, 5.0f},
        {2.4f, 5.0f, 100.0f, 0.0f},
    };
    for (const Case& c : cases) {
        view.mouseSnap = c.snap;
        view.decimalsFactor = c.factor;
        view.cursorX = view.cursorY = view.cursorZ = c.q;
        snapCursor();
        EXPECT_EQ(view.cursorX, c.expected) << c.q << " snap " << c.snap;
        EXPECT_EQ(view.cursorY, c.expected) << c.q << " snap " << c.snap;
        EXPECT_EQ(view.cursorZ, c.expected) << "the depth is snapped too";
    }
}

// The member pointers let one loop check every view, by naming the field that should follow each
// pointer direction.
TEST_F(ViewGeometry, PointerMovesTheTwoFieldsOfTheViewPlane) {
    struct Case {
        int viewNumber;
        float WorldPoint::*right; // the field that grows to the right
        float WorldPoint::*up;    // the field that grows upwards
    };
    const Case cases[] = {
        {1, &WorldPoint::x, &WorldPoint::y},
        {2, &WorldPoint::z, &WorldPoint::y},
        {3, &WorldPoint::x, &WorldPoint::z},
    };
    // Returns a copy, so the position kept in before is not changed by the second pointer move.
    auto cursor = [] { return WorldPoint{view.cursorX, view.cursorY, view.cursorZ}; };
    for (const Case& c : cases) {
        view.viewNumber = c.viewNumber;
        // 99 marks a field nobody has written. It must lie outside the window the pointer maps
        // into, or a moved field could be mistaken for the untouched depth.
        view.cursorX = view.cursorY = view.cursorZ = 99.0f;
        updateCursorFromMouse(100, 300);
        WorldPoint before = cursor();
        // Pixel rows grow downwards, so going from row 300 to row 200 is a move up and must raise
        // the vertical field.
        updateCursorFromMouse(200, 200); // right and up
        WorldPoint after = cursor();
        EXPECT_GT(after.*c.right, before.*c.right) << "view " << c.viewNumber;
        EXPECT_GT(after.*c.up, before.*c.up) << "view " << c.viewNumber;
        int untouched = 0;
        for (float WorldPoint::*field : {&WorldPoint::x, &WorldPoint::y, &WorldPoint::z})
            if (after.*field == 99.0f) ++untouched;
        EXPECT_EQ(untouched, 1) << "the depth stays, view " << c.viewNumber;
    }
}

// The cursor is positive and the saved cursor negative, so the sign of each result tells which one
// it came from. The field taken from the saved cursor is the view's depth: Z in view 1, X in view
// 2 and Y in view 3.
TEST_F(ViewGeometry, RestoringTheDepthTouchesOnlyTheDepth) {
    struct Case {
        int viewNumber;
        WorldPoint expected;
    };
    const Case cases[] = {
        {1, {1.0f, 2.0f, -3.0f}},
        {2, {-1.0f, 2.0f, 3.0f}},
        {3, {1.0f, -2.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        view.viewNumber = c.viewNumber;
        // The cursor is set again for each case because restoreCursorDepth overwrites one of its
        // fields, which would otherwise carry over into the next view.
        view.cursorX = 1.0f, view.cursorY = 2.0f, view.cursorZ = 3.0f;
        view.savedCursorX = -1.0f, view.savedCursorY = -2.0f, view.savedCursorZ = -3.0f;
        restoreCursorDepth();
        EXPECT_EQ(view.cursorX, c.expected.x) << "view " << c.viewNumber;
        EXPECT_EQ(view.cursorY, c.expected.y) << "view " << c.viewNumber;
        EXPECT_EQ(view.cursorZ, c.expected.z) << "view " << c.viewNumber;
    }
}

} // namespace
