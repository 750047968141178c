// Drawing the model: disc colours, outlines and joins as placed and as
// redrawn, discs at and beyond the window's edge, tiny and huge discs, and
// the perspective preview.
#include "model/model.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "support/kemb_test.h"
#include "views/views.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

class ViewDrawing : public KembTest {
  protected:
    static int colourAt(float h, float v) { return pixelAt(worldToPixelX(h), worldToPixelY(v)); }
    // Puts a sphere into the store directly, for shapes a mouse cannot
    // place; the next redraw shows it.
    static void storeSphere(float x, float y, float z, float radius, int joinFlag) {
        appendSphere({x, y, z, radius, static_cast<std::int16_t>(joinFlag)});
    }
    // How many pixels of the box (x1, y1)-(x2, y2) have the colour.
    static int countColour(int x1, int y1, int x2, int y2, int colour) {
        int count = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (pixelAt(x, y) == colour) ++count;
        return count;
    }
};

// Three spheres along the X axis: a kemb of two, then a new kemb.
const char* const threeSpheres = "at 0 0\nkey space\nat 5 0\nkey space\n"
                                 "key n\nat 10 0\nkey space\nwait 1\n";

TEST_F(ViewDrawing, PlacedAndRedrawnSpheresLookAlike) {
    for (std::string script : {std::string(threeSpheres), threeSpheres + std::string("key 1\n")}) {
        resetAll();
        ASSERT_EQ(runScript(script), 0);
        ASSERT_EQ(model.nextSlot, 4.0f);
        EXPECT_EQ(model.sphereX[2], 5.0f);
        EXPECT_EQ(model.joinFlag[2], 1);
        EXPECT_EQ(model.joinFlag[3], 0);
        struct Spot {
            float h, v;
            int colour;
            const char* what;
        };
        const Spot spots[] = {
            {0.0f, 0.25f, 9, "first sphere of a kemb"},
            {5.0f, 0.25f, 15, "joined sphere"},
            {10.0f, 0.25f, 9, "first sphere of the second kemb"},
            {2.5f, 0.0f, 4, "join line"},
            {5.0f, 0.0f, 4, "join line over the disc it ends in"},
            {7.5f, 0.0f, 15, "no join across kembs: the axis shows"},
        };
        for (const Spot& s : spots) EXPECT_EQ(colourAt(s.h, s.v), s.colour) << s.what;
        // The red outline: radius 0.5 is 5 pixels at this size.
        int cx = worldToPixelX(10.0f), cy = worldToPixelY(0.0f);
        for (auto [dx, dy] : {std::pair{5, 0}, {-5, 0}, {0, 5}, {0, -5}})
            EXPECT_EQ(pixelAt(cx + dx, cy + dy), 4) << "outline " << dx << "," << dy;
        EXPECT_EQ(pixelAt(cx + 6, cy - 1), 0) << "outside the disc";
        EXPECT_EQ(view.sphereColour, 15) << "the next sphere joins the kemb";
    }
}

TEST_F(ViewDrawing, SphereJustOutsideTheWindowShowsOnlyRedArcs) {
    // The sphere at X = 0 with radius 0.5 reaches 0.2 into the window that
    // starts at X = 0.3; its centre is 3 pixels left of the viewport.
    ASSERT_EQ(runScript("at 0 0\nkey space\nkey p\nline 25.3\nline\nline\n"), 0);
    EXPECT_EQ(countColour(0, 230, 10, 250, 9), 0) << "no fill";
    EXPECT_GT(countColour(0, 230, 3, 250, 4), 0) << "the arc";
}

TEST_F(ViewDrawing, OverlappingSpheresShowTheLaterSlotOnTop) {
    storeSphere(0.0f, 0.0f, 0.0f, 2.0f, 0);
    storeSphere(1.0f, 0.0f, -10.0f, 2.0f, 1); // nearer the eye in no way matters
    redrawView();
    EXPECT_EQ(colourAt(-0.5f, 1.0f), 15) << "inside both";
    EXPECT_EQ(colourAt(-1.5f, 0.5f), 9) << "inside the first only";
    EXPECT_EQ(colourAt(0.5f, 0.0f), 4) << "the join on top of both";
    EXPECT_EQ(colourAt(3.5f, 0.5f), 0) << "outside both";
}

TEST_F(ViewDrawing, DiscEdgeCases) {
    struct Case {
        float x, y, radius;
        const char* what;
        int centre, beside; // the colour at the centre and one pixel to the right
    };
    const Case cases[] = {
        // 0.04 is 0.4 of a pixel: the fill starts on the one-pixel circle.
        {0.5f, 0.5f, 0.04f, "a sphere under one pixel is a red dot", 4, 0},
        {0.5f, 0.5f, 0.5f, "a normal sphere", 9, 9},
        {24.7f, 0.5f, 0.5f, "clipped at the right edge", 9, 9},
        {0.5f, 0.5f, 1e5f, "a disc far larger than the viewport", 9, 9},
        {0.5f, 0.5f, 1e30f, "a disc of astronomical size", 9, 9},
        {3e9f, 0.5f, 1.0f, "far out of view", -1, -1},
        {0.5f, 0.5f, 0.0f, "radius 0", 4, 0},
    };
    for (const Case& c : cases) {
        resetAll();
        storeSphere(c.x, c.y, 0.0f, c.radius, 0);
        redrawView();
        int px = worldToPixelX(c.x), py = worldToPixelY(c.y);
        if (c.centre < 0) {
            EXPECT_EQ(countColour(0, 0, 479, 479, 4), 0) << c.what;
            continue;
        }
        EXPECT_EQ(pixelAt(px, py), c.centre) << c.what;
        EXPECT_EQ(pixelAt(px + 1, py), c.beside) << c.what;
        EXPECT_EQ(model.currentRadius, 0.5f) << "kept, " << c.what;
    }
}

TEST_F(ViewDrawing, HugeSpheresAreDrawnAndTheProgramGoesOn) {
    for (const char* radius : {"1e5", "1e30"}) {
        resetAll();
        std::string script = std::string("key r\nline ") + radius +
                             "\nat 0 0\nkey space\nkey 2\nkey 1\nkey 4\nline\nkey v\nline 8\n";
        ASSERT_EQ(runScript(script), 0) << radius;
        EXPECT_EQ(model.nextSlot, 2.0f) << radius;
        EXPECT_EQ(pixelAt(100, 100), 9) << "the viewport lies inside the disc, " << radius;
        EXPECT_EQ(textAt(12), "Main Menu:         ") << radius;
    }
}

TEST_F(ViewDrawing, PreviewProjectsFromTheEyePoint) {
    // Sphere 1 at (0, 0, 25), seen from the Side view; the preview always
    // uses the Front view's window.
    ASSERT_EQ(runScript("at 0 0\nwait 1\nkey 2\nat 25 0\nkey space\nkey 4\n"), 0);
    ASSERT_EQ(model.nextSlot, 2.0f);
    EXPECT_EQ(model.sphereZ[1], 25.0f);
    EXPECT_EQ(view.previewEyeZ, -1500.0f);
    float shifted = 239.0f - 239.0f * 1500.0f / 1525.0f; // about 3.92
    int cx = worldToPixelX(shifted), cy = worldToPixelY(shifted);
    EXPECT_EQ(cx, worldToPixelX(3.92f));
    EXPECT_EQ(pixelAt(cx + 5, cy), 9) << "outline of radius 0.5";
    EXPECT_EQ(pixelAt(cx - 5, cy), 9);
    EXPECT_EQ(pixelAt(cx, cy), 0) << "not filled";
    EXPECT_EQ(colourAt(0.0f, 10.5f), 0) << "no grid";
    EXPECT_EQ(pixelAt(480, 100), 15) << "the border";
    EXPECT_EQ(textAt(16), "Preview:           ");
    EXPECT_EQ(cellColourAt(16, 62), 15);
    EXPECT_EQ(textAt(18), "Press ENTER        ");
    EXPECT_EQ(textAt(19), "  to continue.     ");
    EXPECT_EQ(cellColourAt(18, 62), 5);
}

TEST_F(ViewDrawing, PreviewLeavesOutSpheresAtAndBehindTheEyePlane) {
    // After sphere 1 at (0, 0, 25), a kemb continues at Z = -1500, -1510
    // and -1480; every join touches a sphere at or behind the eye plane.
    const std::string script = "at 0 0\nwait 1\nkey 2\nat 25 0\nkey space\n"
                               "key p\nline\nline\nline -1500\n"
                               "at -1500 0\nkey space\nat -1510 0\nkey space\n"
                               "at -1480 0\nkey space\nkey 4\n";
    ASSERT_EQ(runScript(script), 0);
    ASSERT_EQ(model.nextSlot, 5.0f);
    EXPECT_EQ(model.sphereZ[2], -1500.0f);
    EXPECT_EQ(model.sphereZ[3], -1510.0f);
    EXPECT_EQ(countColour(0, 0, 479, 479, 4), 0) << "no join drawn";
    int cx = worldToPixelX(3.92f), cy = worldToPixelY(3.92f);
    EXPECT_EQ(pixelAt(cx + 5, cy), 9) << "sphere 1 still drawn";
}

TEST_F(ViewDrawing, PreviewRadiusIsRoundedToTwoDecimalsHalvesUp) {
    // Three decimals let the radius be 0.145; the preview draws 0.15, which
    // at -10 to 10 is 4 pixels (0.145 or 0.14 would be 3).
    const std::string script = "key d\nkey d\nline 3\nkey q\nkey r\nline 0.145\n"
                               "key v\nline 3\nat 1 1\nkey space\nkey 4\n";
    ASSERT_EQ(runScript(script), 0);
    ASSERT_EQ(model.nextSlot, 2.0f);
    EXPECT_EQ(model.sphereRadius[1], 0.145f);
    int cx = worldToPixelX(1.0f), cy = worldToPixelY(1.0f);
    EXPECT_EQ(pixelAt(cx + 4, cy), 9);
    EXPECT_EQ(pixelAt(cx + 3, cy), 0);
    EXPECT_EQ(pixelAt(cx, cy - 4), 9);
}

} // namespace
