// The software screen: the world-window mapping, the raster primitives and
// their clipping, the direct disc fill against a literal circle and flood
// fill, and text output into the cells of the grid.
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "support/kemb_test.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Drives the software screen through its public calls and then reads the shared global `screen`
// back, as pixels, text cells or cursor fields. Every test starts from a fresh graphics screen,
// because SetUp calls graphicsScreen() after the base fixture's own setup. The helpers turn the
// pixel array into sets of coordinates, so comparing two sets catches stray pixels as well as
// missing ones. Expected pictures come from literal tables, from midpointCircle, or from a second
// drawing made by a slower route and compared with the first.
class ScreenTest : public KembTest {
  protected:
    void SetUp() override {
        KembTest::SetUp();
        graphicsScreen();
    }

    // The drawing area of the program: viewport 0-479 with the Front window.
    static void programView() {
        // The window's 50 units span 479 pixel steps, which is 9.58 pixels to a unit: world -25 is
        // column 0 and world 25 is column 479.
        setViewport(0, 0, 479, 479);
        setWorldWindow(-25.0f, -25.0f, 25.0f, 25.0f);
    }

    // Scans the whole screen rather than the current viewport, so a pixel that escaped clipping is
    // found too. Coordinates are absolute: index 645 on a 640-wide screen is column 5, row 1.
    static PixelSet pixelsOfColour(int colour) {
        PixelSet found;
        for (int at = 0; at < screenWidth * screenHeight; ++at)
            if (screen.pixels[std::size_t(at)] == colour)
                found.insert({at % screenWidth, at / screenWidth});
        return found;
    }

    // Moves the set so that (x, y) becomes the origin, which lets a drawn circle be compared with
    // a table or with midpointCircle wherever its centre lies.
    static PixelSet offsetsFrom(const PixelSet& pixels, int x, int y) {
        PixelSet offsets;
        for (auto [px, py] : pixels) offsets.insert({px - x, py - y});
        return offsets;
    }
};

// The midpoint circle walked step by step, as offsets from its centre.
PixelSet midpointCircle(int radius) {
    PixelSet offsets;
    // Starts at the top of the circle, (0, radius). The sign of `decision` tells whether y may
    // stay for the next step or has to drop by one. Radius 0 yields the single offset (0, 0) and
    // then leaves the loop.
    int x = 0, y = radius, decision = 1 - radius;
    // Only one octant is walked, up to the diagonal where x passes y; the mirroring below supplies
    // the other seven.
    while (x <= y) {
        // Swapping the coordinates and flipping both signs gives eight points. On the axes and the
        // diagonal some of them coincide, and the set drops the duplicates.
        for (auto [a, b] : {std::pair{x, y}, std::pair{y, x}})
            for (int sa : {-1, 1})
                for (int sb : {-1, 1}) offsets.insert({sa * a, sb * b});
        // Both updates use x and y from before the step, so they must come ahead of --y and ++x.
        // For radius 2, decision goes -1, 2, 5 while the point goes (0,2), (1,2), (2,1), and the
        // walk stops with twelve offsets.
        if (decision < 0) {
            decision += 2 * x + 3;
        } else {
            decision += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
    return offsets;
}

TEST_F(ScreenTest, WorldToPixelRoundsToNearestWithHalvesToEven) {
    programView();
    // (w + 25) * 479 / 50: w = 0 lands on 239.5 and w = 50 on 718.5.
    struct Case {
        float world;
        int pixel;
    };
    // The exact halves go to the even neighbour: 239.5 to 240, 718.5 to 718 and -239.5 to -240.
    // The case of 718 rules out both rounding halves up and rounding them away from zero, since
    // either would give 719. The values 0.05 and -0.05 land at 239.98 and 239.02, just either side
    // of the middle.
    const Case cases[] = {{-25.0f, 0},  {25.0f, 479},  {0.0f, 240},   {50.0f, 718}, {-50.0f, -240},
                          {0.05f, 240}, {-0.05f, 239}, {24.99f, 479}, {-24.99f, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(worldToPixelX(c.world), c.pixel) << "x " << c.world;
        // y runs downwards from the top of the window: its mirror image.
        EXPECT_EQ(worldToPixelY(-c.world), c.pixel) << "y " << -c.world;
    }
    EXPECT_FLOAT_EQ(pixelToWorldX(0), -25.0f);
    EXPECT_FLOAT_EQ(pixelToWorldX(479), 25.0f);
    EXPECT_FLOAT_EQ(pixelToWorldY(0), 25.0f);
    // A pixel taken to world units and back must return to itself, so the float error of the two
    // conversions together has to stay below half a pixel.
    for (int pixel = 0; pixel < 480; ++pixel) {
        EXPECT_EQ(worldToPixelX(pixelToWorldX(pixel)), pixel);
        EXPECT_EQ(worldToPixelY(pixelToWorldY(pixel)), pixel);
    }
}

TEST_F(ScreenTest, MappingIsRelativeToAnOffsetViewport) {
    setViewport(100, 50, 199, 149);
    EXPECT_EQ(worldToPixelX(0.0f), 100); // without a window: viewport pixels
    // With no window set, y counts downwards from the viewport's top: 50 + 10 is 60.
    EXPECT_EQ(worldToPixelY(10.0f), 60);
    // A range of 99 units over 99 pixel steps makes one unit one pixel. The window also turns y
    // upwards, so world y 99 is the top row, 50.
    setWorldWindow(0.0f, 0.0f, 99.0f, 99.0f);
    EXPECT_EQ(worldToPixelX(99.0f), 199);
    EXPECT_EQ(worldToPixelY(99.0f), 50);
    // The pixel passed in is an absolute screen column, not one counted from the viewport: 150 -
    // 100 gives world 50.
    EXPECT_FLOAT_EQ(pixelToWorldX(150), 50.0f);
    // Dropping the window keeps the viewport, so x is again an offset from column 100.
    resetWorldWindow();
    EXPECT_EQ(worldToPixelX(5.0f), 105);
}

// Converting a float that is out of int's range, or a NaN, to int is undefined in C++, so the
// mapping has to deal with these values before it converts. The test asks only for a pixel far off
// the screen and leaves the sign open.
TEST_F(ScreenTest, HugeAndInvalidCoordinatesGiveFarPixels) {
    programView();
    const float values[] = {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float value : values) {
        int x = worldToPixelX(value), y = worldToPixelY(value);
        EXPECT_TRUE(x < -100000 || x > 100000) << value;
        EXPECT_TRUE(y < -100000 || y > 100000) << value;
    }
}

TEST_F(ScreenTest, BorderIsDrawnJustOutsideTheViewportAndClippedToTheScreen) {
    // The fifth argument draws a frame one pixel outside the viewport. Here its left, top and
    // bottom sides fall off the screen, which leaves column 480 alone.
    setViewport(0, 0, 479, 479, 15);
    PixelSet expected;
    for (int y = 0; y < 480; ++y) expected.insert({480, y});
    EXPECT_EQ(pixelsOfColour(15), expected);

    graphicsScreen();
    // A viewport of 3 by 2 pixels gets a frame of 5 by 4, from (9, 19) to (13, 22), corners
    // included.
    setViewport(10, 20, 12, 21, 4);
    PixelSet frame;
    for (int x = 9; x <= 13; ++x) frame.insert({x, 19}), frame.insert({x, 22});
    for (int y = 19; y <= 22; ++y) frame.insert({9, y}), frame.insert({13, y});
    EXPECT_EQ(pixelsOfColour(4), frame);
}

TEST_F(ScreenTest, SmallCirclesHaveTheirExactPixels) {
    programView();
    struct Case {
        float radius;
        PixelSet offsets;
    };
    // In window units: 0.05 is 0.479 pixels, 0.1 is 0.958, 0.2 is 1.916.
    const Case cases[] = {
        {0.0f, {{0, 0}}},
        {0.05f, {{0, 0}}},
        {0.1f, {{0, -1}, {0, 1}, {-1, 0}, {1, 0}}},
        {0.2f,
         {{2, 0},
          {-2, 0},
          {0, 2},
          {0, -2},
          {2, 1},
          {2, -1},
          {-2, 1},
          {-2, -1},
          {1, 2},
          {-1, 2},
          {1, -2},
          {-1, -2}}},
    };
    for (const Case& c : cases) {
        // Each case counts every pixel of colour 4, so the previous circle has to be wiped first.
        clearViewport();
        drawCircle(0.0f, 0.0f, c.radius, 4);
        // World (0, 0) falls on 239.5 in both directions and rounds to pixel (240, 240). The radii
        // of 0.479, 0.958 and 1.916 pixels give the pictures of whole radii 0, 1 and 2.
        EXPECT_EQ(offsetsFrom(pixelsOfColour(4), 240, 240), c.offsets) << c.radius;
    }
}

TEST_F(ScreenTest, CircleOutlineIsTheMidpointCircleAtEveryRadius) {
    // No window is set, so the arguments of the drawing calls are viewport pixels and the radius
    // needs no scaling.
    setViewport(0, 0, 479, 479);
    for (int radius = 0; radius <= 240; ++radius) {
        clearViewport();
        drawCircle(240.0f, 240.0f, float(radius), 4);
        PixelSet expected;
        // Only the right and bottom edges need a test: at radius 240 the circle reaches 240 - 240
        // = 0 on the left and top, still in view, but 480 on the right and bottom.
        for (auto [dx, dy] : midpointCircle(radius))
            if (240 + dx <= 479 && 240 + dy <= 479) expected.insert({dx, dy});
        ASSERT_EQ(offsetsFrom(pixelsOfColour(4), 240, 240), expected) << "radius " << radius;
    }
    // Large circles about centres off the screen: only what falls in view shows.
    struct Case {
        int centreX, centreY, radius;
    };
    // Each circle has its centre outside the viewport but an arc inside it. The first, for
    // example, reaches its rightmost column at -600 + 700 = 100.
    for (Case c : {Case{-600, 200, 700}, Case{700, 900, 800}, Case{240, -1800, 1900},
                   Case{-5000, 240, 5300}, Case{240, 9000, 8800}, Case{5000, 5000, 6800}}) {
        clearViewport();
        drawCircle(float(c.centreX), float(c.centreY), float(c.radius), 4);
        PixelSet expected;
        for (auto [dx, dy] : midpointCircle(c.radius)) {
            int x = c.centreX + dx, y = c.centreY + dy;
            if (x >= 0 && x <= 479 && y >= 0 && y <= 479) expected.insert({x, y});
        }
        // Guards the comparison below, which would pass on two empty sets if a circle in the table
        // missed the view altogether.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(pixelsOfColour(4), expected) << c.centreX << " " << c.centreY;
    }
}

TEST_F(ScreenTest, LinesIncludeBothEnds) {
    setViewport(0, 0, 479, 479);
    struct Case {
        int x1, y1, x2, y2;
    };
    // Covers a single point, both axes, a shallow line in both directions, steep lines and an
    // exact diagonal.
    const Case cases[] = {{10, 10, 10, 10}, {10, 20, 60, 20},    {30, 5, 30, 90},
                          {5, 5, 100, 37},  {100, 37, 5, 5},     {200, 10, 190, 300},
                          {0, 479, 479, 0}, {300, 300, 301, 400}};
    for (const Case& c : cases) {
        clearViewport();
        drawLine(float(c.x1), float(c.y1), float(c.x2), float(c.y2), 4);
        PixelSet drawn = pixelsOfColour(4);
        EXPECT_TRUE(drawn.count({c.x1, c.y1}) && drawn.count({c.x2, c.y2}))
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        // One pixel per step along the longer axis, each within half a
        // pixel of the true line.
        int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        // An exact count rules out gaps as well as doubled pixels at the steps of the line. From
        // (5, 5) to (100, 37) there are 95 steps and so 96 pixels.
        EXPECT_EQ(int(drawn.size()), steps + 1);
        for (auto [x, y] : drawn) {
            // The cross product divided by the longer extent is the distance from the true line
            // measured along the shorter axis. On the line from (5, 5) to (100, 37), pixel (6, 5)
            // gives 32 / 95, about 0.34. The line from (300, 300) to (301, 400) has a tie at y =
            // 350, where either column is exactly 0.5 away and passes. The single point has no
            // steps, hence the max with 1.
            double cross = double(x - c.x1) * (c.y2 - c.y1) - double(y - c.y1) * (c.x2 - c.x1);
            EXPECT_LE(std::fabs(cross) / std::max(steps, 1), 0.5 + 1e-9);
        }
    }
}

TEST_F(ScreenTest, GraphicsPositionFollowsTheLastPrimitive) {
    setViewport(0, 0, 479, 479);
    drawCircle(50.0f, 60.0f, 5.0f, 4); // a circle leaves its centre
    // Starts at the circle's centre (50, 60), so it runs down through the outline at (50, 65) and
    // paints over it.
    lineTo(50.0f, 100.0f, 2);
    for (int y = 60; y <= 100; ++y) EXPECT_EQ(pixelAt(50, y), 2) << y;
    lineTo(80.0f, 100.0f, 3); // a line leaves its end
    for (int x = 51; x <= 80; ++x) EXPECT_EQ(pixelAt(x, 100), 3) << x;
    drawBox(10.0f, 10.0f, 20.0f, 30.0f, 5);
    // The box is an outline 11 pixels wide and 21 high: two full rows of 11 and two columns of 19
    // between them, 60 pixels.
    EXPECT_EQ(pixelsOfColour(5).size(), 2u * 11 + 2u * 19);
    lineTo(20.0f, 40.0f, 6);
    // Tells which corner the box leaves as the position. From (20, 30) the line runs straight down
    // column 20; from (10, 10) it would pass row 35 near column 18.
    EXPECT_EQ(pixelAt(20, 35), 6);
}

TEST_F(ScreenTest, DrawingIsClippedToTheViewport) {
    setViewport(100, 100, 199, 199);
    // One unit is one pixel here, with world (0, 0) at the bottom left pixel (100, 199).
    setWorldWindow(0.0f, 0.0f, 99.0f, 99.0f);
    drawLine(-1000.0f, 50.0f, 1000.0f, 50.0f, 4);
    drawLine(-1000.0f, -1000.0f, 1000.0f, 1000.0f, 4);
    // The farthest corner is about 71 pixels from the centre, so this circle of radius 80 lies
    // wholly outside and must add nothing.
    drawCircle(50.0f, 50.0f, 80.0f, 4);
    plotPoint(-1.0f, 50.0f, 4);
    // Centred on the bottom right corner pixel (199, 199), so three quarters of the disc would
    // spill out without clipping.
    fillCircle(99.0f, 0.0f, 30.0f, 4);
    for (auto [x, y] : pixelsOfColour(4)) {
        EXPECT_TRUE(x >= 100 && x <= 199 && y >= 100 && y <= 199) << x << "," << y;
    }
    // World y 50 is row 100 + (99 - 50) = 149, and the clipped line still has to cross the full
    // width.
    for (int x = 100; x <= 199; ++x) EXPECT_EQ(pixelAt(x, 149), 4) << x;
    EXPECT_EQ(pixelAt(100, 199), 4); // the diagonal
    EXPECT_EQ(pixelAt(199, 100), 4);
}

TEST_F(ScreenTest, HugeAndNonFiniteValuesDrawOnlyWhatFallsInView) {
    programView();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {1e30f, -1e30f, inf, -inf, nan, 3e38f, 0.0f};
    // The 49 pairs have no expectations of their own: the loop passes when every call returns,
    // without a crash or an endless walk towards a far pixel.
    for (float a : values)
        for (float b : values) {
            plotPoint(a, b, 4);
            drawLine(a, b, 0.0f, 1.0f, 4);
            drawLine(0.0f, 0.0f, a, b, 4);
            drawBox(a, 0.0f, 1.0f, b, 4);
            drawCircle(a, b, 10.0f, 4);
            drawCircle(0.0f, 0.0f, a, 4);
            drawCircle(a, 0.0f, b, 4);
            floodFill(a, b, 3, 4);
            fillCircle(a, b, 5.0f, 3);
            fillCircle(0.0f, 3.0f, a, 3);
        }

    // A line out to a far point keeps its direction into the viewport.
    graphicsScreen();
    setViewport(0, 0, 479, 479);
    drawLine(-1e30f, 100.0f, 1e30f, 100.0f, 4);
    // An end that is not a number gives the line no direction, so nothing is drawn. Row 200 is
    // absent from the expected set for that reason.
    drawLine(nan, 200.0f, 300.0f, 200.0f, 4);
    PixelSet row;
    for (int x = 0; x <= 479; ++x) row.insert({x, 100});
    EXPECT_EQ(pixelsOfColour(4), row);

    // A circle ten million pixels wide still shows its arc; one far larger
    // than the screen about a centre in view shows nothing, its disc fills
    // the viewport.
    clearViewport();
    // The right edge falls at -10000000 + 10000100 = 100. Both numbers are below 2^24, so a float
    // holds them exactly and the arc can be checked to the pixel.
    drawCircle(-1e7f, 240.0f, 10000100.0f, 4);
    EXPECT_EQ(pixelAt(100, 240), 4);
    EXPECT_EQ(pixelAt(101, 240), 0);
    EXPECT_EQ(pixelAt(99, 240), 0);
    clearViewport();
    drawCircle(240.0f, 240.0f, 1e30f, 4);
    EXPECT_TRUE(pixelsOfColour(4).empty());
    fillCircle(240.0f, 240.0f, 1e30f, 9);
    EXPECT_EQ(pixelsOfColour(9).size(), 480u * 480u);
}

TEST_F(ScreenTest, FloodFillPaintsTheFourConnectedRegionUpToTheBorder) {
    setViewport(0, 0, 479, 479);
    drawBox(10.0f, 10.0f, 30.0f, 30.0f, 4);
    drawLine(12.0f, 20.0f, 28.0f, 20.0f, 2); // other colours are painted over
    drawLine(10.0f, 10.0f, 30.0f, 30.0f, 4); // a diagonal wall: no leak through it
    // The seed lies above the diagonal, where x > y. The wall's pixels touch only at their
    // corners, which is enough to stop a fill that moves in four directions.
    floodFill(25.0f, 15.0f, 9, 4);
    for (int y = 11; y <= 29; ++y)
        for (int x = 11; x <= 29; ++x) {
            // Above the diagonal, the colour 2 line has been painted over with 9. Below it the
            // line survives from x = 12 to 19, and the rest is still 0.
            int expected = x > y ? 9 : x == y ? 4 : (y == 20 && x >= 12 ? 2 : 0);
            EXPECT_EQ(pixelAt(x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(pixelAt(5, 5), 0);

    // A seed on the border or outside the viewport paints nothing; the fill
    // stops at the viewport's edge.
    floodFill(10.0f, 20.0f, 9, 4);
    // The triangle above the diagonal in the 19 by 19 interior has 19 * 18 / 2 = 171 pixels, so
    // neither the seed on the wall nor the later fills may change this count.
    EXPECT_EQ(pixelsOfColour(9).size(), 171u);
    setViewport(100, 100, 149, 149);
    // With no window, x = -1 is screen column 99, one pixel left of the viewport.
    floodFill(-1.0f, 5.0f, 9, 4);
    // No border colour lies inside this viewport, so its edges alone hold the fill to 50 by 50
    // pixels.
    floodFill(5.0f, 5.0f, 11, 4);
    EXPECT_EQ(pixelsOfColour(11).size(), 50u * 50u);
    EXPECT_EQ(pixelsOfColour(9).size(), 171u);
}

// Checks fillCircle against a reference built on the same picture: outline in a reserved colour,
// flood from the centre, then the outline removed. The disc therefore covers what lies inside the
// outline but not the outline itself.
TEST_F(ScreenTest, FillCircleIsExactlyACircleAndFloodFill) {
    constexpr int boundary = 14;
    // A constant seed repeats the same sequence on each run, so a reported disc number can be
    // reproduced.
    std::mt19937 random(20240601);
    auto uniform = [&](double low, double high) {
        return float(std::uniform_real_distribution<double>(low, high)(random));
    };
    // Never returns the boundary colour 14, which becomes 15. A stray 14 in the picture would stop
    // the reference flood early and would also be mistaken for outline when that is removed.
    auto colour = [&] {
        int c = std::uniform_int_distribution<int>(0, 14)(random);
        return c == boundary ? 15 : c;
    };
    struct Viewport {
        int x1, y1, x2, y2;
    };
    // The second viewport starts off the origin and is not square, 264 by 390 pixels, so the
    // window's horizontal and vertical scales differ.
    for (Viewport view : {Viewport{0, 0, 479, 479}, Viewport{37, 21, 300, 410}}) {
        graphicsScreen();
        setViewport(view.x1, view.y1, view.x2, view.y2);
        setWorldWindow(-25.0f, -25.0f, 25.0f, 25.0f);
        // The screen is not cleared between discs. Each one meets the lines and discs left by
        // those before it, so the picture grows more varied as the loop goes on.
        for (int disc = 0; disc < 200; ++disc) {
            // Some drawing to overlap: lines and earlier discs.
            for (int i = 0; i < 3; ++i)
                drawLine(uniform(-30, 30), uniform(-30, 30), uniform(-30, 30), uniform(-30, 30),
                         colour());
            float x = uniform(-25, 25), y = uniform(-25, 25), radius = uniform(0, 6);
            switch (disc % 6) {
            case 0:
                radius = uniform(0, 0.25);
                break; // under a few pixels
            case 1:
                // Alternates between the two sides. In the first viewport 25.06 maps to about
                // 479.57 and so to column 480, and -25.06 maps to column -1.
                x = disc / 6 % 2 ? 25.06f : -25.06f;
                break; // centre just outside
            case 2:
                // Puts the centre within about a pixel of the top edge, so its row rounds to the
                // edge or to one beside it.
                y = uniform(24.9, 25.1);
                radius = uniform(0, 30);
                break;
            case 3:
                radius = uniform(20, 60);
                break; // clipped on all sides
            case 4:
                // This case sees discs 4, 10, 16, 22 and so on; every fourth of them is divisible
                // by 8 and gets the radius 1e30.
                radius = disc % 8 ? uniform(1e3, 1e6) : 1e30f;
                break; // huge
            default:
                break;
            }
            int fill = colour();
            // Copies the full screen state, not just the pixels, so that both routes start from
            // the same point.
            ScreenState before = screen;
            drawCircle(x, y, radius, boundary);
            floodFill(x, y, fill, boundary);
            // Puts back what lay under the outline, leaving only the flooded interior as the
            // difference from `before`.
            for (std::size_t at = 0; at < screen.pixels.size(); ++at)
                if (screen.pixels[at] == boundary) screen.pixels[at] = before.pixels[at];
            auto expected = screen.pixels;
            // The reference drawing is undone here. The result of fillCircle then stays on the
            // screen for the next disc to overlap.
            screen = before;
            fillCircle(x, y, radius, fill);
            if (screen.pixels != expected) {
                // The arrays are known to differ, so the search for the first differing pixel ends
                // inside them.
                std::size_t at = 0;
                while (screen.pixels[at] == expected[at]) ++at;
                FAIL() << "disc " << disc << " at " << x << "," << y << " radius " << radius
                       << ": pixel " << at % screenWidth << "," << at / screenWidth << " is "
                       << int(screen.pixels[at]) << ", not " << int(expected[at]);
            }
        }
    }
}

TEST_F(ScreenTest, CharactersFillTheirWholeCellWhateverTheViewport) {
    setViewport(0, 0, 479, 479);
    clearViewport();
    fillCircle(20.0f, 20.0f, 30.0f, 6); // pixels under row 2, column 3
    setTextColour(12);
    // Cells are 8 by 16 pixels and numbered from 1, row first: row 2, column 3 covers x 16 to 23
    // and y 16 to 31.
    locate(2, 3);
    writeText("A");
    int lit = 0;
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 24; ++x) {
            int colour = pixelAt(x, y);
            // None of the disc's colour 6 may remain, because a character paints its background in
            // 0 as well as its strokes.
            EXPECT_TRUE(colour == 12 || colour == 0) << x << "," << y;
            lit += colour == 12;
        }
    EXPECT_GT(lit, 10);
    EXPECT_EQ(pixelAt(24, 20), 6); // the next cell is untouched
    EXPECT_EQ(cellCharAt(2, 3), 'A');
    EXPECT_EQ(cellColourAt(2, 3), 12);

    // A blank is a blank cell in any colour; code 7 beeps and shows nothing.
    writeText(" \a");
    EXPECT_EQ(cellCharAt(2, 4), ' ');
    // The cursor stood at column 4 after the A. The blank moves it to 5 and the beep does not move
    // it.
    EXPECT_EQ(screen.cursorColumn, 5);
    EXPECT_EQ(beepsSounded(), 1);
    // A dump row is 80 characters and a newline, so row 2 starts at offset 81. Colour 12 shows as
    // C and a blank cell as a dot.
    EXPECT_EQ(colourDump().substr(81, 6), "..C...");
    setTextColour(5);
    writeLine("Hi");
    EXPECT_EQ(textDump().substr(81, 8), "  A Hi  ");
    EXPECT_EQ(colourDump().substr(81, 8), "..C.55..");
    EXPECT_EQ(screen.cursorRow, 3);
    EXPECT_EQ(screen.cursorColumn, 1);

    // Clearing the viewport blanks the cells in it, not those beside it.
    locate(1, 60);
    writeText("xy");
    clearViewport();
    EXPECT_EQ(cellCharAt(1, 60), ' ');
    EXPECT_EQ(cellCharAt(1, 61), 'y');
    EXPECT_EQ(cellCharAt(2, 3), ' ');
}

// Text written again over itself is left as it is, but wherever graphics
// or a scroll has been since, or the character or colour differs, the cell
// is painted again.
TEST_F(ScreenTest, TextWrittenAgainShowsItselfWhateverWasDrawnSince) {
    struct Case {
        const char* what;
        void (*between)();
        const char* text;
        int colour;
    };
    const Case cases[] = {
        {"nothing between", [] {}, "X-coord: 1.5", 5},
        {"a disc over the panel",
         [] {
             // Row 6, column 62 puts the text at x 488 to 583 and y 80 to 95, so this disc covers
             // part of it.
             setViewport(0, 0, 639, 479);
             fillCircle(540.0f, 90.0f, 40.0f, 4);
         },
         "X-coord: 1.5", 5},
        {"a frame beside the text", [] { setViewport(584, 40, 620, 479, 9); }, "X-coord: 1.5", 5},
        {"a scroll that moves a drawn row up into the cell",
         [] {
             // Row 7 gets the same characters and then part of a disc. The line end on row 30
             // scrolls it up into row 6, where the cells match the text to be written while the
             // pixels do not. Whatever marks a cell as drawn over has to move with the scroll.
             locate(7, 62);
             writeText("X-coord: 1.5");
             setViewport(0, 96, 639, 111); // row 7 only
             fillCircle(540.0f, 10.0f, 40.0f, 4);
             locate(30, 1);
             writeLine("last row");
         },
         "X-coord: 1.5", 5},
        {"another colour", [] {}, "X-coord: 1.5", 15},
        {"other characters", [] {}, "X-coord: 2.5", 5},
        {"blanks", [] {}, "            ", 5},
    };
    for (const Case& c : cases) {
        graphicsScreen();
        setTextColour(5);
        locate(6, 62);
        writeText("X-coord: 1.5");
        // The picture of the text alone, written once on a clear screen.
        ScreenState clean = screen;
        graphicsScreen();
        setTextColour(c.colour);
        locate(6, 62);
        writeText(c.text);
        auto expected = screen.pixels;
        // Goes back to the state just after the first writing, so that the second writing meets
        // cells that already hold the text.
        screen = clean;
        c.between();
        // The colour and position are set again because the step between may have moved the
        // cursor.
        setTextColour(c.colour);
        locate(6, 62);
        writeText(c.text);
        // Compares only the twelve cells of the text, since the drawing around them is meant to
        // differ from the clean picture.
        for (int y = 80; y < 96; ++y)
            for (int x = 488; x < 488 + 12 * 8; ++x)
                ASSERT_EQ(pixelAt(x, y), expected[std::size_t(y * screenWidth + x)])
                    << c.what << ": pixel " << x << "," << y;
    }
}

TEST_F(ScreenTest, ColumnEightyHoldsTheCursorUntilTheNextCharacterOrLineEnd) {
    locate(3, 79);
    // Filling column 80 does not wrap at once. The cursor stays there with cursorHeld set, and the
    // next character makes the move to row 4.
    writeText("ab");
    EXPECT_EQ(screen.cursorRow, 3);
    EXPECT_EQ(screen.cursorColumn, 80);
    EXPECT_TRUE(screen.cursorHeld);
    writeText("c");
    EXPECT_EQ(textAt(3, 79, 2), "ab");
    EXPECT_EQ(cellCharAt(4, 1), 'c');
    EXPECT_EQ(screen.cursorColumn, 2);

    locate(6, 80);
    // The z leaves the cursor held at column 80, and the line end uses up that pending move
    // instead of adding a second one, so the result is row 7 and not 8.
    writeLine("z"); // the line end moves down once only
    EXPECT_EQ(screen.cursorRow, 7);
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_FALSE(screen.cursorHeld);
}

TEST_F(ScreenTest, WritingPastTheLastRowScrollsTextAndPixels) {
    locate(1, 1);
    writeText("top");
    locate(30, 1);
    writeText("bottom");
    setViewport(0, 0, 479, 479);
    plotPoint(5.0f, 20.0f, 4);
    locate(30, 80);
    writeText("yz"); // y into column 80, z wraps and scrolls
    // One scroll moves everything up a text row, or 16 pixels: "bottom" goes from row 30 to 29,
    // the point from y 20 to y 4, and "top" is lost.
    EXPECT_EQ(textAt(29, 1, 6), "bottom");
    EXPECT_EQ(cellCharAt(29, 80), 'y');
    EXPECT_EQ(cellCharAt(30, 1), 'z');
    EXPECT_EQ(textAt(1, 1, 3), "   ");
    EXPECT_EQ(pixelAt(5, 4), 4);
    EXPECT_EQ(pixelAt(5, 20), 0);
    // The cursor is already on the last row, so the line end scrolls again and the cursor stays on
    // row 30.
    endLine();
    EXPECT_EQ(cellCharAt(29, 1), 'z');
    EXPECT_EQ(textAt(30, 1, 80), std::string(80, ' '));
    // The row that a scroll brings in must be blank in its pixels too, not only in its cells.
    for (int y = 464; y < 480; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(pixelAt(x, y), 0) << x << "," << y;
    EXPECT_EQ(screen.cursorRow, 30);
}

TEST_F(ScreenTest, DumpsHaveOneLineOfEightyPerRowOfTheCurrentScreen) {
    for (bool textMode : {false, true}) {
        if (textMode) textScreen();
        int rows = textMode ? 25 : 30;
        locate(rows, 80);
        writeText("#");
        // The # was written in column 80 without a scroll; this character wraps, which moves the #
        // up to the row before last.
        writeText("!"); // on the text screen this scrolls from row 25
        for (const std::string& dump : {textDump(), colourDump()}) {
            ASSERT_EQ(dump.size(), std::size_t(rows * 81));
            for (int row = 0; row < rows; ++row) EXPECT_EQ(dump[std::size_t(row * 81 + 80)], '\n');
        }
        // The slice starts at column 80 of the row before last and runs over its newline into the
        // last row. The 7s in the colour dump show that 7 is the text colour after either screen
        // switch.
        EXPECT_EQ(textDump().substr(std::size_t((rows - 2) * 81 + 79), 4), "#\n! ");
        EXPECT_EQ(colourDump().substr(std::size_t((rows - 2) * 81 + 79), 4), "7\n7.");
    }
}

TEST_F(ScreenTest, ScreenSwitchesClearEverything) {
    setViewport(10, 10, 100, 100, 3);
    setWorldWindow(0.0f, 0.0f, 1.0f, 1.0f);
    locate(5, 5);
    writeText("x");
    textScreen();
    // The frame, which lies outside the viewport, and the glyph of the x must both be gone.
    EXPECT_TRUE(std::all_of(screen.pixels.begin(), screen.pixels.end(),
                            [](std::uint8_t colour) { return colour == 0; }));
    EXPECT_FALSE(screen.viewportSet || screen.windowSet);
    EXPECT_EQ(cellCharAt(5, 5), ' ');
    EXPECT_EQ(screen.textRows, 25);
    graphicsScreen();
    EXPECT_EQ(screen.textRows, 30);
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST_F(ScreenTest, PngHoldsThePaletteColoursAndFailuresRaiseFileCodes) {
    setViewport(0, 0, 479, 479, 15);
    plotPoint(3.0f, 4.0f, 12);
    writeScreenPng("screen.png");
    png_image image{};
    // libpng checks the version field, so it has to be set before the first call on the image.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder / "screen.png").c_str()));
    // Has to be set between the two read calls: libpng then converts the file's pixels to three
    // bytes each, whatever form they are stored in.
    image.format = PNG_FORMAT_RGB;
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    std::vector<png_byte> rgb(640 * 480 * 3);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    auto rgbAt = [&](int x, int y) {
        std::size_t at = std::size_t(y * 640 + x) * 3;
        // Packs the three bytes as 0xRRGGBB, so the checks below read like ordinary colour values.
        return std::uint32_t(rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2]);
    };
    EXPECT_EQ(rgbAt(3, 4), 0xFF5555u);
    // Column 480 is the frame in colour 15, just right of the viewport.
    EXPECT_EQ(rgbAt(480, 100), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(0, 0), 0x000000u);

    try {
        writeScreenPng("no-such-folder/screen.png");
        // Reached only if the call returns normally, so a write that fails silently is caught as
        // well.
        FAIL() << "no error raised";
    } catch (const KembError& error) {
        EXPECT_TRUE(isFileErrorCode(error.code)) << error.code;
    }
}

} // namespace
