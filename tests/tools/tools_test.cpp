// The shape tools driven as a user's replayed session: points are marked by
// moving the pointer onto a point of the view and clicking the awaited
// button, answers are typed at the side panel's prompts.
#include "model/model.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "support/kemb_test.h"
#include "tools/tools.h"
#include "views/views.h"

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A few units in the last place of coordinates of about 10, for values that
// go through the sine and cosine.
constexpr float trigTolerance = 1e-5f;
// The spiral's distance is a sum of one step per sphere.
constexpr float sumTolerance = 1e-4f;

// Pointer onto (h, v) of the current view, then a click of the button that
// the marking loop waits for. The wait ends the batch of pointer events that
// one keyboard read carries out, so that the next mark's events reach the
// next marking loop.
std::string mark(float h, float v, const char* button) {
    // The stream's default format keeps numbers short: mark(10, 0.5f, "left") gives "at 10 0.5",
    // "click left" and "wait 1", each on a line of its own.
    std::ostringstream out;
    out << "at " << h << ' ' << v << "\nclick " << button << "\nwait 1\n";
    return out.str();
}

// Cursor depth 2 in the Front view, set through the Side view.
const std::string frontAtDepth2 = "key 2\nat 2 0\nkey 1\n";

// Columns 62-80 of a row of a text dump.
std::string panelRow(const std::string& dump, int row) {
    // Rows count from 1, so row 15 takes 15 reads. Offset 61 is column 62, and 19 characters from
    // there end at column 80. A line shorter than 80 gives an empty string, which matches none of
    // the expected rows.
    std::istringstream in(dump);
    std::string line;
    for (int r = 1; r <= row; ++r) std::getline(in, line);
    return line.size() >= 80 ? line.substr(61, 19) : std::string();
}

// Slots are filled from 1 and nextSlot is the one to be filled next, so 11 spheres leave it at 12
// and an empty store at 1.
int spheresStored() {
    return slotIndex(model.nextSlot) - 1;
}

class ToolsTest : public KembTest {
  protected:
    // With the default tolerance of 0 the coordinates must match exactly. Tests whose values pass
    // through sine, cosine or a running sum hand in a tolerance of their own. The trace adds the
    // slot number to a failure, since most callers check several slots.
    void expectSphere(int slot, float x, float y, float z, float tolerance = 0.0f) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_NEAR(model.sphereX[slot], x, tolerance);
        EXPECT_NEAR(model.sphereY[slot], y, tolerance);
        EXPECT_NEAR(model.sphereZ[slot], z, tolerance);
    }
};

TEST_F(ToolsTest, LinePlacesElevenSpheresAtTheCursorDepth) {
    // The empty answers take what the tool offers: 10 steps, which make 11 spheres with the marked
    // start included, and an end radius equal to the start radius. The dump sits between the two
    // answers, so mid.txt shows the panel after the count is given and before the end radius is.
    ASSERT_EQ(runScript(frontAtDepth2 + "at 0 0\nkey l\n" + mark(0, 0, "left") +
                        mark(10, 0, "right") + "line\ntext mid.txt\nline\n"),
              0);
    ASSERT_EQ(spheresStored(), 11);
    EXPECT_EQ(model.lastAddCount, 11.0f);
    for (int slot = 1; slot <= 11; ++slot) {
        expectSphere(slot, static_cast<float>(slot - 1), 0.0f, 2.0f);
        EXPECT_EQ(model.sphereRadius[slot], 0.5f);
        EXPECT_EQ(model.joinFlag[slot], slot == 1 ? 0 : 1);
        EXPECT_EQ(model.kembNumber[slot], 1);
    }
    std::string mid = fileText("mid.txt");
    EXPECT_EQ(panelRow(mid, 15), "Mark Line end(R)   ");
    EXPECT_EQ(panelRow(mid, 17), "Length: 10         ");
    EXPECT_EQ(panelRow(mid, 18), "Angle: 0           ");
    EXPECT_EQ(panelRow(mid, 19), "Spheres(10)        ");
    EXPECT_EQ(panelRow(mid, 21), "Start Rad: .5      ");
    // The first sphere starts the kemb (light blue), the next is joined
    // (white); look just above the centres, off the join line.
    EXPECT_EQ(pixelAt(worldToPixelX(0.0f), worldToPixelY(0.0f) - 2), 9);
    EXPECT_EQ(pixelAt(worldToPixelX(1.0f), worldToPixelY(0.0f) - 2), 15);
    // The marks move the pointer within the view's plane only, so the depth set through the Side
    // view has to survive the run.
    EXPECT_EQ(view.cursorZ, 2.0f);
}

// Eleven spheres go in with one tool, and a single "u" must empty the store again, not just drop
// the last sphere.
TEST_F(ToolsTest, UndoTakesAWholeRunBack) {
    ASSERT_EQ(runScript("at 0 0\nkey l\n" + mark(0, 0, "left") + mark(10, 0, "right") +
                        "line\nline\nkey u\n"),
              0);
    EXPECT_EQ(model.nextSlot, 1.0f);
}

TEST_F(ToolsTest, LineFromTheLastSphereOrFromAMarkedStart) {
    struct Case {
        const char* answer;
        bool yes;
        int added;
        float firstX;
    };
    // After a yes the stored sphere at X = 0 serves as the start, so 10 new ones follow, the first
    // at X = 1. Otherwise the start is marked and gets a sphere of its own: 11 new ones, the first
    // at X = 0, where the stored one already lies. An empty answer counts as no.
    for (const Case& c : {Case{"y", true, 10, 1.0f}, Case{"Yes", true, 10, 1.0f},
                          Case{"n", false, 11, 0.0f}, Case{"", false, 11, 0.0f}}) {
        SCOPED_TRACE(std::string("answer '") + c.answer + "'");
        // The left-button mark belongs to the script only when the tool asks for a start; after a
        // yes the next thing it waits for is the right button.
        std::string start = c.yes ? "" : mark(0, 0, "left");
        ASSERT_EQ(runScript(frontAtDepth2 + "at 0 0\nkey space\nkey l\nline " + c.answer + "\n" +
                            start + mark(10, 0, "right") + "line\nline\n"),
                  0);
        ASSERT_EQ(spheresStored(), 1 + c.added);
        EXPECT_EQ(model.lastAddCount, static_cast<float>(c.added));
        expectSphere(2, c.firstX, 0.0f, 2.0f);
        expectSphere(1 + c.added, 10.0f, 0.0f, 2.0f);
        // Slot 2 is joined even when its start was marked by hand, because the sphere placed
        // before the tool ran already opened the kemb. In an empty store the first sphere of a run
        // has flag 0.
        for (int slot = 2; slot <= 1 + c.added; ++slot) EXPECT_EQ(model.joinFlag[slot], 1);
    }
}

TEST_F(ToolsTest, LineRadiiRunFromTheCurrentToTheEndRadius) {
    ASSERT_EQ(runScript("at 0 0\nkey l\n" + mark(0, 0, "left") + mark(10, 0, "right") +
                        "line 4\nline 1.5\n"),
              0);
    ASSERT_EQ(spheresStored(), 5);
    // Four steps from .5 to 1.5 grow the radius by .25 each, and the centres lie 10 / 4 = 2.5
    // apart. All these values are exact in binary, so they can be compared without a tolerance.
    const float radii[] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f};
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_EQ(model.sphereRadius[slot], radii[slot - 1]);
        expectSphere(slot, 2.5f * static_cast<float>(slot - 1), 0.0f, 0.0f);
    }
    // The end radius stays behind as the current one, so it is what the next sphere or run would
    // start from.
    EXPECT_EQ(model.currentRadius, 1.5f);
}

// From the last sphere the run's first new sphere is one step on from the
// start radius and its last has the end radius.
TEST_F(ToolsTest, RunsFromTheLastSphereStepTheRadiusFromIt) {
    const std::string lastSphere = "at 5 0\nkey space\n";
    struct Case {
        const char* name;
        std::string script;
    };
    // Both runs add four spheres to the one placed by "key space", with a step of (2.5 - .5) / 4 =
    // .5. Slot 1 is that earlier sphere with .5, slot 2 has 1.0 and slot 5 the full 2.5. Had the
    // run repeated the start radius, slot 2 would still have .5.
    const Case cases[] = {
        {"line", lastSphere + "key l\nline y\n" + mark(9, 0, "right") + "line 4\nline 2.5\n"},
        {"arc", lastSphere + "key a\nline y\n" + mark(0, 0, "right") + mark(0, 7, "left") +
                    "line 1\nline 4\nline 2.5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runScript(c.script), 0);
        ASSERT_EQ(spheresStored(), 5);
        const float radii[] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f};
        for (int slot = 1; slot <= 5; ++slot)
            EXPECT_EQ(model.sphereRadius[slot], radii[slot - 1]) << "slot " << slot;
        EXPECT_EQ(model.currentRadius, 2.5f);
    }
}

TEST_F(ToolsTest, LineAngleOfTheEndSeenFromTheStart) {
    struct Case {
        float h, v;
        const char* angleRow;
    };
    // The angle runs counter-clockwise from the positive horizontal axis and is shown from 0 up,
    // so (-5, -5) reads 225, not -135. The last case has its end on its start: the angle is then
    // 0, and the run still lays its 11 spheres.
    for (const Case& c : {Case{0, -10, "Angle: 270         "}, Case{-10, 0, "Angle: 180         "},
                          Case{-5, 5, "Angle: 135         "}, Case{-5, -5, "Angle: 225         "},
                          Case{5, -5, "Angle: 315         "}, Case{0, 10, "Angle: 90          "},
                          Case{0, 0, "Angle: 0           "}}) {
        SCOPED_TRACE(c.angleRow);
        ASSERT_EQ(runScript("at 0 0\nkey l\n" + mark(0, 0, "left") + mark(c.h, c.v, "right") +
                            "text mid.txt\nline\nline\n"),
                  0);
        EXPECT_EQ(panelRow(fileText("mid.txt"), 18), c.angleRow);
        ASSERT_EQ(spheresStored(), 11);
        expectSphere(11, c.h, c.v, 0.0f, trigTolerance);
    }
}

TEST_F(ToolsTest, LineCountIsTakenAsItsWholePart) {
    struct Case {
        const char* count;
        int spheres;
    };
    // The answer is a number of steps, one less than the spheres stored: 2.7 becomes 2 steps and 3
    // spheres. A whole part below 1, as from 0.5 or -3, falls back to the offered 10 steps and so
    // 11 spheres. The last sphere is on the end mark in each case.
    for (const Case& c : {Case{"2.7", 3}, Case{"0.5", 11}, Case{"-3", 11}, Case{"1", 2}}) {
        SCOPED_TRACE(c.count);
        ASSERT_EQ(runScript("at 0 0\nkey l\n" + mark(0, 0, "left") + mark(10, 0, "right") +
                            "line " + c.count + "\nline\n"),
                  0);
        ASSERT_EQ(spheresStored(), c.spheres);
        EXPECT_EQ(model.lastAddCount, static_cast<float>(c.spheres));
        expectSphere(c.spheres, 10.0f, 0.0f, 0.0f);
    }
}

TEST_F(ToolsTest, JoinsToTheFirstTwoSpheresWaitForTheRedraw) {
    // Spheres at X = 0, 5 and 10 on the white axis; the joins are red.
    const std::string run =
        "at 0 0\nkey l\n" + mark(0, 0, "left") + mark(10, 0, "right") + "line 2\nline\n";
    // X = 2.5 lies halfway along the first join and 7.5 halfway along the second, well clear of
    // the spheres, so the colour there is that of the axis or the join and nothing else.
    auto axisColourAt = [](float x) { return pixelAt(worldToPixelX(x), worldToPixelY(0.0f)); };
    ASSERT_EQ(runScript(run), 0);
    EXPECT_EQ(axisColourAt(2.5f), 15);
    EXPECT_EQ(axisColourAt(7.5f), 4);
    // The session is replayed from an empty store, not continued, and differs only in the closing
    // "key 1", which redraws the Front view. The first join turns from axis white to red, while
    // the second was red already.
    ASSERT_EQ(runScript(run + "key 1\n"), 0);
    EXPECT_EQ(axisColourAt(2.5f), 4);
    EXPECT_EQ(axisColourAt(7.5f), 4);
}

TEST_F(ToolsTest, ArcSweepsFromTheStartTowardsTheEndDirection) {
    struct Checkpoint {
        int slot;
        float h, v;
    };
    struct Case {
        const char* direction;
        float endH, endV;
        const char* angleRow;
        const char* spheresRow;
        int spheres;
        std::vector<Checkpoint> checkpoints;
    };
    // The end mark gives a direction only: (0, 7) is 7 from the centre, yet the arc keeps the
    // start's distance of 5. Direction 1 turns counter-clockwise, 0 or an empty answer clockwise.
    // One step is offered per ten degrees, so 90 degrees give 9 steps and 10 spheres, and 270 the
    // other way 27 steps and 28 spheres. An end in the start's own direction means a full turn, 36
    // steps, with sphere 37 back on the start.
    const Case cases[] = {
        {"1",
         0,
         7,
         "Angle: 90          ",
         "Spheres( 9 )       ",
         10,
         {{1, 5, 0}, {2, 5 * std::cos(0.17453292f), 5 * std::sin(0.17453292f)}, {10, 0, 5}}},
        {"0",
         0,
         7,
         "Angle:-270         ",
         "Spheres( 27 )      ",
         28,
         {{1, 5, 0}, {10, 0, -5}, {19, -5, 0}, {28, 0, 5}}},
        {"", 0, 7, "Angle:-270         ", "Spheres( 27 )      ", 28, {{28, 0, 5}}},
        {"0",
         10,
         0,
         "Angle: 360         ",
         "Spheres( 36 )      ",
         37,
         {{1, 5, 0}, {19, -5, 0}, {37, 5, 0}}},
        {"1", 10, 0, "Angle: 360         ", "Spheres( 36 )      ", 37, {{37, 5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("dir '") + c.direction + "' " + c.angleRow);
        // The dump comes after the direction but before the count is answered, so row 19 holds the
        // count on offer.
        ASSERT_EQ(runScript("at 5 0\nkey a\n" + mark(5, 0, "left") + mark(0, 0, "right") +
                            mark(c.endH, c.endV, "left") + "line " + c.direction +
                            "\ntext mid.txt\nline\nline\n"),
                  0);
        std::string mid = fileText("mid.txt");
        EXPECT_EQ(panelRow(mid, 15), "Mark Arc center(R) ");
        EXPECT_EQ(panelRow(mid, 16), "Mark Arc end(L)    ");
        EXPECT_EQ(panelRow(mid, 18), c.angleRow);
        EXPECT_EQ(panelRow(mid, 19), c.spheresRow);
        ASSERT_EQ(spheresStored(), c.spheres);
        EXPECT_EQ(model.lastAddCount, static_cast<float>(c.spheres));
        EXPECT_EQ(model.joinFlag[1], 0);
        for (const Checkpoint& p : c.checkpoints)
            expectSphere(p.slot, p.h, p.v, 0.0f, trigTolerance);
        for (int slot = 1; slot <= c.spheres; ++slot)
            EXPECT_NEAR(std::hypot(model.sphereX[slot], model.sphereY[slot]), 5.0f, trigTolerance);
    }
}

TEST_F(ToolsTest, ArcShrinkingRadiiBeginAtTheStartRadius) {
    ASSERT_EQ(runScript("at 5 0\nkey a\n" + mark(5, 0, "left") + mark(0, 0, "right") +
                        mark(0, 7, "left") + "line 1\nline 5\nline 0.25\n"),
              0);
    ASSERT_EQ(spheresStored(), 6);
    for (int slot = 1; slot <= 6; ++slot) {
        // Five steps from .5 to .25 take .05 off each time: slot 1 keeps .5, slot 2 has .45 and
        // slot 6 reaches .25. As .05 has no exact binary form, the comparison allows 1e-6.
        float expected = 0.5f - 0.05f * static_cast<float>(slot - 1);
        EXPECT_NEAR(model.sphereRadius[slot], expected, 1e-6f) << "slot " << slot;
    }
    EXPECT_EQ(model.currentRadius, 0.25f);
}

TEST_F(ToolsTest, ArcSweepUnderTenDegreesTakesOneStep) {
    // The end mark (10, 0.5) lies about 2.9 degrees above the start's direction. That holds no
    // full ten degrees, so the panel offers 0 steps, but accepting the offer still makes one step.
    ASSERT_EQ(runScript("at 5 0\nkey a\n" + mark(5, 0, "left") + mark(0, 0, "right") +
                        mark(10, 0.5f, "left") + "line 1\ntext mid.txt\nline\nline 1\n"),
              0);
    EXPECT_EQ(panelRow(fileText("mid.txt"), 19), "Spheres( 0 )       ");
    ASSERT_EQ(spheresStored(), 2);
    EXPECT_EQ(model.lastAddCount, 2.0f);
    // The single step covers the actual sweep, whose tangent is 0.5 / 10, and is not stretched to
    // ten degrees. The one new sphere also takes the end radius of 1 at once.
    float angleRad = std::atan(0.05f);
    expectSphere(2, 5 * std::cos(angleRad), 5 * std::sin(angleRad), 0.0f, trigTolerance);
    EXPECT_EQ(model.sphereRadius[2], 1.0f);
}

// Marks start (5, 0), centre (0, 0) and end (10, 0); then the answers.
std::string spiralScript(const std::string& answers) {
    // The answers come in the order direction, turns, count, end radius and depth, after the three
    // marks.
    return "at 5 0\nkey s\n" + mark(5, 0, "left") + mark(0, 0, "right") + mark(10, 0, "left") +
           answers;
}

TEST_F(ToolsTest, SpiralTurnsOutwardsFromTheStart) {
    struct Case {
        const char* revs;
        const char* spheresRow;
        int spheres;
        float lastH;
    };
    // Each turn is offered as 36 steps, so 2.5 turns give 90 steps and 91 spheres. The distance
    // grows evenly from the start mark's 5 to the end mark's 10. The half turn left over puts the
    // last sphere on the opposite side, at -10.
    for (const Case& c : {Case{"1", "Spheres( 36 )      ", 37, 10.0f},
                          Case{"2.5", "Spheres( 90 )      ", 91, -10.0f}}) {
        SCOPED_TRACE(c.revs);
        ASSERT_EQ(runScript(frontAtDepth2 + spiralScript("line 1\nline " + std::string(c.revs) +
                                                         "\ntext mid.txt\nline\nline\nline\n")),
                  0);
        std::string mid = fileText("mid.txt");
        EXPECT_EQ(panelRow(mid, 15), "Mark center(R)     ");
        EXPECT_EQ(panelRow(mid, 16), "Mark end Rad(L)    ");
        EXPECT_EQ(panelRow(mid, 19), c.spheresRow);
        ASSERT_EQ(spheresStored(), c.spheres);
        EXPECT_EQ(model.lastAddCount, static_cast<float>(c.spheres));
        expectSphere(1, 5.0f, 0.0f, 2.0f, trigTolerance);
        EXPECT_EQ(model.sphereRadius[1], 0.5f);
        EXPECT_EQ(model.joinFlag[1], 0);
        expectSphere(c.spheres, c.lastH, 0.0f, 2.0f, sumTolerance);
        for (int slot = 1; slot <= c.spheres; ++slot) {
            EXPECT_EQ(model.sphereZ[slot], 2.0f);
            EXPECT_EQ(model.joinFlag[slot], slot == 1 ? 0 : 1);
        }
        // Counter-clockwise: the second sphere lies above the start.
        EXPECT_GT(model.sphereY[2], 0.0f);
    }
}

// The depth is the view's own: Z in the Front view, X in the Side view, Y
// in the Top view.
TEST_F(ToolsTest, SpiralAdvancesInDepthPerSphere) {
    struct View {
        const char* name;
        std::string setDepth; // cursor depth 2, then the view
        // These two are references into the live model and view. The table is built before the
        // first run, so copies would keep the values from before it and the checks would never see
        // what a run stored.
        const std::array<float, slotCount>& depth;
        const float& cursorDepth;
    };
    const View views[] = {{"front", frontAtDepth2, model.sphereZ, view.cursorZ},
                          {"side", "at 2 0\nkey 2\n", model.sphereX, view.cursorX},
                          {"top", "at 0 2\nkey 3\n", model.sphereY, view.cursorY}};
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        ASSERT_EQ(runScript(v.setDepth + spiralScript("line 1\nline 1\nline 10\nline\nline 10\n")),
                  0);
        ASSERT_EQ(spheresStored(), 11);
        for (int slot = 1; slot <= 11; ++slot)
            EXPECT_EQ(v.depth[slot], 2.0f + static_cast<float>(slot - 1)) << "slot " << slot;
        // A total depth of 10 over 10 steps moves each sphere on by 1, from 2 for slot 1 to 12 for
        // slot 11. The cursor is left one step further, at 13.
        EXPECT_EQ(v.cursorDepth, 13.0f);
    }
}

// One turn in 4 steps means 90 degrees and (10 - 5) / 4 = 1.25 of distance per step. The new
// spheres lie at distances 5, 6.25, 7.5 and 8.75. The last has turned the full 360 degrees and so
// sits on the horizontal axis at 8.75, short of the end mark's 10.
TEST_F(ToolsTest, SpiralClockwiseFromTheLastSphere) {
    ASSERT_EQ(runScript("at 5 0\nkey space\nkey s\nline y\n" + mark(0, 0, "right") +
                        mark(10, 0, "left") + "line 0\nline 1\nline 4\nline\nline\n"),
              0);
    ASSERT_EQ(spheresStored(), 5);
    EXPECT_EQ(model.lastAddCount, 4.0f);
    // One step of -90 degrees past the last sphere, at its distance 5.
    expectSphere(2, 0.0f, -5.0f, 0.0f, trigTolerance);
    // Distance and depth start at the last sphere's and stop one step short.
    expectSphere(5, 8.75f, 0.0f, 0.0f, trigTolerance);
    for (int slot = 2; slot <= 5; ++slot) EXPECT_EQ(model.joinFlag[slot], 1);
}

// Marks start (0, 0) and end (10, 0), then the count and end radius, then
// the control points and choices.
std::string curveScript(const std::string& counts, const std::string& rest) {
    return "at 0 0\nkey ctrl-a\n" + mark(0, 0, "left") + mark(10, 0, "right") + counts + rest;
}

// The first control point is taken with the left button and the second with the right. With ends
// (0, 0) and (10, 0) these controls put the middle of the cubic curve at height (3 * 10 + 3 * 10)
// / 8 = 7.5; the ones below mirror it to -7.5.
const std::string controlsAbove = mark(0, 10, "left") + mark(10, 10, "right");
const std::string controlsBelow = mark(0, -10, "left") + mark(10, -10, "right");

// Line, Arc and Spiral round the start radius to the decimals in force;
// the curve takes it as it is.
TEST_F(ToolsTest, OnlyTheCurveTakesTheStartRadiusUnrounded) {
    // Radius .125 at three decimals, then one decimal.
    const std::string radius =
        "key d\nkey d\nline 3\nkey esc\nkey r\nline .125\nkey d\nkey d\nline 1\nkey esc\n";
    // One decimal is in force by the time either tool starts. The curve still shows and stores
    // .125, whereas the line further down shows and stores .1.
    ASSERT_EQ(
        runScript(radius + curveScript("line 2\ntext mid.txt\nline\n", controlsAbove + "line 2\n")),
        0);
    EXPECT_EQ(panelRow(fileText("mid.txt"), 21), "Start Rad: .125    ");
    EXPECT_EQ(model.sphereRadius[1], 0.125f);
    ASSERT_EQ(runScript(radius + "at 0 0\nkey l\n" + mark(0, 0, "left") + mark(10, 0, "right") +
                        "line 2\ntext mid.txt\nline\n"),
              0);
    EXPECT_EQ(panelRow(fileText("mid.txt"), 21), "Start Rad: .1      ");
    EXPECT_EQ(model.sphereRadius[1], 0.1f);
}

TEST_F(ToolsTest, CurveChoicesAcceptRedoAndAbort) {
    struct Case {
        const char* name;
        std::string rest;
        int spheres;
    };
    // The answer is read as a number from its front: "2x" counts as 2 and accepts, "x2" and an
    // empty answer count as 0 and abort. A 1 asks for both control points again. The redo case
    // first marks the controls below, so its middle sphere at +7.5 proves that the second pair was
    // used.
    const Case cases[] = {
        {"accept", controlsAbove + "line 2\n", 21},
        {"accept with text after the digit", controlsAbove + "line 2x\n", 21},
        {"redo then accept", controlsBelow + "line 1\n" + controlsAbove + "line 2\n", 21},
        {"abort", controlsAbove + "line 0\n", 0},
        {"empty answer aborts", controlsAbove + "line\n", 0},
        {"a letter aborts", controlsAbove + "line x2\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runScript(curveScript("line\nline\n", c.rest)), 0);
        ASSERT_EQ(spheresStored(), c.spheres);
        // An aborted curve stores nothing, so there are no positions, flags or radii to look at.
        if (c.spheres == 0) continue;
        EXPECT_EQ(model.lastAddCount, 21.0f);
        expectSphere(1, 0.0f, 0.0f, 0.0f);
        // With 20 steps, slot 11 is halfway along the curve: (3 * 10 + 10) / 8 = 5 across and 7.5
        // up.
        expectSphere(11, 5.0f, 7.5f, 0.0f);
        expectSphere(21, 10.0f, 0.0f, 0.0f);
        for (int slot = 1; slot <= 21; ++slot) {
            EXPECT_EQ(model.joinFlag[slot], slot == 1 ? 0 : 1);
            EXPECT_EQ(model.sphereRadius[slot], 0.5f);
        }
    }
}

// In the Side view the marks move the cursor's X; Accept and Abort alike
// put back the depth X the run started with.
TEST_F(ToolsTest, CurvePutsBackTheCursorDepthAfterAcceptAndAbort) {
    const std::string depth3InSide = "at 3 0\nwait 1\nkey 2\n";
    for (const char* choice : {"line 2\n", "line 0\n"}) {
        SCOPED_TRACE(choice);
        ASSERT_EQ(runScript(depth3InSide + curveScript("line\nline\n", controlsAbove + choice)), 0);
        // The depth check below means something only in the Side view, where X is the depth, so
        // the view must not have changed.
        EXPECT_EQ(view.viewNumber, 2);
        EXPECT_EQ(view.cursorX, 3.0f);
    }
}

TEST_F(ToolsTest, CurveAbortKeepsTheRadiusMovedBackOneStep) {
    ASSERT_EQ(runScript(curveScript("line 10\nline 1.5\n", controlsAbove + "line 0\n")), 0);
    EXPECT_EQ(spheresStored(), 0);
    EXPECT_EQ(model.lastAddCount, 0.0f);
    // Ten steps from .5 to 1.5 are .1 each, so one step back from the start radius is .4. This
    // value stays current after the abort, although no sphere was added.
    EXPECT_NEAR(model.currentRadius, 0.4f, 1e-6f);
}

TEST_F(ToolsTest, CurveEndsOnTheEndPointForLargeCounts) {
    ASSERT_EQ(runScript(curveScript("line 100\nline\n", controlsAbove + "line 2\n")), 0);
    ASSERT_EQ(spheresStored(), 101);
    EXPECT_EQ(model.lastAddCount, 101.0f);
    // Exact equality matters here: a hundred float steps of .01 need not add up to 1, so an end
    // point reached by plain summing could miss the mark or lose its sphere.
    expectSphere(101, 10.0f, 0.0f, 0.0f);
}

TEST_F(ToolsTest, CurveFromTheLastSphere) {
    ASSERT_EQ(runScript("at 0 0\nkey space\nkey ctrl-a\nline y\n" + mark(10, 0, "right") +
                        "line\nline 1\n" + controlsAbove + "line 2\n"),
              0);
    ASSERT_EQ(spheresStored(), 21);
    EXPECT_EQ(model.lastAddCount, 20.0f);
    // The stored sphere stands for the start of the curve, so only 20 are added and slot 11 is
    // still the halfway point. The radius grows by (1 - .5) / 20 = .025 per step, which gives slot
    // 2 its .525.
    expectSphere(11, 5.0f, 7.5f, 0.0f);
    expectSphere(21, 10.0f, 0.0f, 0.0f);
    EXPECT_NEAR(model.sphereRadius[2], 0.525f, 1e-6f);
    EXPECT_NEAR(model.sphereRadius[21], 1.0f, 1e-6f);
    for (int slot = 2; slot <= 21; ++slot) EXPECT_EQ(model.joinFlag[slot], 1);
}

TEST_F(ToolsTest, EachToolInTheSideAndTopViews) {
    struct Tool {
        const char* name;
        std::string script;
        int spheres;
        float lastH, lastV;
    };
    // The last sphere is given in the view's own horizontal and vertical, so one table serves both
    // views. The arc takes its 9 offered steps; the others use small counts, each storing one
    // sphere more than its steps.
    const Tool toolCases[] = {
        {"line", "at 0 0\nkey l\n" + mark(0, 0, "left") + mark(4, 6, "right") + "line 2\nline\n", 3,
         4, 6},
        {"arc",
         "at 5 0\nkey a\n" + mark(5, 0, "left") + mark(0, 0, "right") + mark(0, 7, "left") +
             "line 1\nline\nline\n",
         10, 0, 5},
        {"spiral", spiralScript("line 1\nline 1\nline 4\nline\nline\n"), 5, 10, 0},
        {"curve", curveScript("line 2\nline\n", controlsAbove + "line 2\n"), 3, 10, 0},
    };
    struct View {
        const char* name;
        std::string setDepth; // cursor depth 3 from the Front view, then the view key
        int number;
    };
    // The depth is set in the Front view, where the pointer moves X and Y: X = 3 becomes the depth
    // of the Side view, Y = 3 that of the Top view.
    const View views[] = {{"side", "at 3 0\nkey 2\n", 2}, {"top", "at 0 3\nkey 3\n", 3}};
    for (const View& v : views) {
        for (const Tool& t : toolCases) {
            SCOPED_TRACE(std::string(t.name) + " in the " + v.name + " view");
            ASSERT_EQ(runScript(v.setDepth + t.script), 0);
            ASSERT_EQ(spheresStored(), t.spheres);
            for (int slot = 1; slot <= t.spheres; ++slot) {
                float depth = v.number == 2 ? model.sphereX[slot] : model.sphereY[slot];
                EXPECT_EQ(depth, 3.0f) << "slot " << slot;
            }
            int last = t.spheres;
            // The Side view shows Z across and Y up, the Top view X across and Z up. The
            // coordinate left over is the depth, which each sphere must have at exactly 3.
            float h = v.number == 2 ? model.sphereZ[last] : model.sphereX[last];
            float vertical = v.number == 2 ? model.sphereY[last] : model.sphereZ[last];
            EXPECT_NEAR(h, t.lastH, trigTolerance);
            EXPECT_NEAR(vertical, t.lastV, trigTolerance);
            // The spiral is given no depth of its own, so none of the four tools may move the
            // cursor out of the plane.
            EXPECT_EQ(v.number == 2 ? view.cursorX : view.cursorY, 3.0f);
        }
    }
}

TEST_F(ToolsTest, ARunStopsAtTheLastSlot) {
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"line",
         "at 0 0\nkey l\n" + mark(0, 0, "left") + mark(10, 0, "right") + "line 6000\nline\n"},
        {"curve", curveScript("line 6000\nline\n", controlsAbove + "line 2\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dump is taken while the store is full; "key u" then takes the whole run back. The
        // model checks below therefore see the state after the undo, and the panel row the state
        // before it.
        ASSERT_EQ(runScript(c.script + "text full.txt\nkey u\n"), 0);
        EXPECT_EQ(panelRow(fileText("full.txt"), 10), "Sphere:  5001      ");
        // The count covers the spheres that found a slot, not the 6000 steps asked for, and the
        // undo leaves it standing.
        EXPECT_EQ(model.lastAddCount, static_cast<float>(maxSpheres));
        EXPECT_EQ(model.joinFlag[spareSlot], 1);
        // The run stops at the first sphere that doesn't fit, so there is one beep rather than one
        // for each sphere left over.
        EXPECT_EQ(beepsSounded(), 1);
        EXPECT_EQ(model.nextSlot, 1.0f);
    }
}

} // namespace
