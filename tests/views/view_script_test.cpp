// The views driven through the program as a user's session would: the grid
// after start-up, after View Size and after a pan; the cursor that the
// pointer moves in each view; the menu texts of View Size and Pan.
#include "model/model.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "support/kemb_test.h"
#include "tools/tools.h"
#include "views/views.h"

#include <cmath>
#include <string>

namespace {

class ViewScript : public KembTest {
  protected:
    // The screen colour at world point (h, v) of the window the run left.
    static int colourAt(float h, float v) { return pixelAt(worldToPixelX(h), worldToPixelY(v)); }
};

// The colour the start-up grid gives the line at whole coordinate k.
int startUpLineColour(int k) {
    if (k == 25 || k == -25) return 15; // under the frame
    if (k == 0) return 15;
    if (k % 10 == 0) return 3;
    if (k % 5 == 0) return 9;
    return 1;
}

TEST_F(ViewScript, StartUpGridColours) {
    ASSERT_EQ(runScript(""), 0);
    for (int k = -25; k <= 25; ++k) {
        // Each line crossed half-way between two lines of the other direction.
        EXPECT_EQ(colourAt(float(k), 0.5f), startUpLineColour(k)) << "vertical line " << k;
        EXPECT_EQ(colourAt(0.5f, float(k)), startUpLineColour(k)) << "horizontal line " << k;
        if (k < 25) {
            EXPECT_EQ(colourAt(k + 0.5f, 0.5f), 0) << "between lines " << k;
        }
    }
    for (int row : {0, 240, 479}) EXPECT_EQ(pixelAt(480, row), 15) << "border row " << row;
    EXPECT_EQ(pixelAt(481, 240), 0);
    EXPECT_EQ(textAt(1), "    KEMB(v0.5a)    ");
}

TEST_F(ViewScript, ViewSizeFiveDrawsEveryFifthLine) {
    ASSERT_EQ(runScript("key v\nline 5\n"), 0);
    EXPECT_EQ(view.viewHalfSize, 75.0f);
    EXPECT_EQ(view.gridStep, 5.0f);
    for (int k = -75; k <= 75; k += 5) {
        int expected = (k == 0 || k == 75 || k == -75) ? 15 : (k % 10 == 0 ? 3 : 9);
        EXPECT_EQ(colourAt(float(k), 2.5f), expected) << "vertical line " << k;
        EXPECT_EQ(colourAt(2.5f, float(k)), expected) << "horizontal line " << k;
        if (k < 75) {
            EXPECT_EQ(colourAt(k + 1.0f, 2.5f), 0) << "no line at " << k + 1;
        }
    }
    // The side panel survives the clear of the viewport.
    EXPECT_EQ(textAt(1), "    KEMB(v0.5a)    ");
}

TEST_F(ViewScript, ViewSizeChoicesOutsideTheTableChangeNothing) {
    for (const char* answer : {"9", "0", "", "1.5", "-3"}) {
        resetAll();
        std::string answerLine = *answer ? std::string("line ") + answer : std::string("line");
        ASSERT_EQ(runScript("key v\nline 4\nkey v\n" + answerLine + "\n"), 0);
        EXPECT_EQ(view.viewHalfSize, 50.0f) << "answer '" << answer << "'";
        EXPECT_EQ(view.gridStep, 1.0f) << "answer '" << answer << "'";
    }
}

TEST_F(ViewScript, ViewSizeMenuTexts) {
    ASSERT_EQ(runScript("key v\n"), 0); // the run ends at the prompt
    struct Row {
        int row;
        const char* text;
    };
    const Row rows[] = {
        {15, "View Size:         "}, {17, "1  -25 to 25       "}, {18, "2  -15 to 15       "},
        {19, "3  -10 to 10       "}, {20, "4  -50 to 50       "}, {21, "5  -75 to 75       "},
        {22, "6 -100 to 100      "}, {23, "7 -150 to 150      "}, {24, "8 -200 to 200      "},
        {25, "Choice:            "},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(textAt(r.row), r.text) << "row " << r.row;
        if (r.row == 25) continue;
        EXPECT_EQ(cellColourAt(r.row, 62), 15) << "key of row " << r.row;
        EXPECT_EQ(cellColourAt(r.row, 65), 5) << "label of row " << r.row;
    }
    EXPECT_EQ(cellColourAt(25, 62), 5);
}

TEST_F(ViewScript, PanPromptsAndKeptValues) {
    // An empty answer keeps the centre, one that is not a number gives 0.
    ASSERT_EQ(runScript("key p\nline 3\nline 4\nline 5\nkey p\nline\nline\nline abc\nkey p\n"), 0);
    EXPECT_EQ(view.viewCentreX, 3.0f);
    EXPECT_EQ(view.viewCentreY, 4.0f);
    EXPECT_EQ(view.viewCentreZ, 0.0f);
    EXPECT_EQ(textAt(20), "New X center:      ");
    EXPECT_EQ(cellColourAt(20, 62), 15);
}

TEST_F(ViewScript, PanToAHalfPutsTheLinesBetweenWholeNumbers) {
    ASSERT_EQ(runScript("key p\nline 0.5\nline\nline\n"), 0);
    EXPECT_EQ(view.viewCentreX, 0.5f);
    for (int i = 0; i <= 50; ++i) {
        float h = -24.5f + float(i);
        int expected = (i == 0 || i == 50) ? 15 : 1; // the outer two under the frame
        EXPECT_EQ(colourAt(h, 0.5f), expected) << "vertical line " << h;
    }
    EXPECT_EQ(colourAt(0.0f, 0.5f), 0) << "no white axis";
    EXPECT_EQ(colourAt(0.0f, 0.0f), 15) << "the horizontal axis stays";
}

TEST_F(ViewScript, FarPansAreSurvived) {
    for (const char* centre : {"3e9", "-2.5e9", "1e30", "1e39", "-1e38"}) {
        resetAll();
        std::string script = "key p\nline " + std::string(centre) +
                             "\nline\nline\nmouse 10 10\nwait 1\nkey 2\nkey 3\nkey 1\n"
                             "key v\nline 8\nkey p\nline 0\nline\nline\n";
        ASSERT_EQ(runScript(script), 0) << centre;
        EXPECT_EQ(colourAt(0.0f, 2.5f), 15) << "the grid is back after " << centre;
    }
}

TEST_F(ViewScript, PointerDrivesTheCursorOfEachView) {
    struct Case {
        const char* script;
        bool noMouse;
        float x, y, z;
    };
    // Pixel 383 is about 15 right of (or below) the centre, 96 as far the
    // other way; at start the pointer is at (400, 239).
    const Case cases[] = {
        {"mouse 383 96\nwait 1\n", false, 15.0f, 15.0f, 0.0f},
        {"key 2\nmouse 383 96\nwait 1\n", false, 0.0f, 15.0f, 15.0f}, // right: more Z
        {"key 3\nmouse 96 96\nwait 1\n", false, -15.0f, 0.0f, 15.0f}, // up: more Z
        {"key 2\nmouse 383 96\nwait 1\nkey 1\nmouse 96 383\nwait 1\n", false, -15.0f, -15.0f,
         15.0f}, // Front keeps the Z set in the Side view
        {"mouse 270 239\nwait 1\n", false, 3.25f, 0.0f, 0.0f}, // 3.18 to the quarter
        {"mouse 96 96\nwait 1\n", true, 16.75f, 0.0f, 0.0f},   // no mouse: the start point
    };
    for (const Case& c : cases) {
        resetAll();
        ASSERT_EQ(runScript(c.script, c.noMouse), 0) << c.script;
        EXPECT_EQ(view.cursorX, c.x) << c.script;
        EXPECT_EQ(view.cursorY, c.y) << c.script;
        EXPECT_EQ(view.cursorZ, c.z) << c.script;
    }
}

TEST_F(ViewScript, ViewKeysSetTheTitle) {
    struct Case {
        const char* key;
        int number;
        const char* title;
    };
    const Case cases[] = {
        {"2", 2, "Side View (Y,Z)    "},
        {"3", 3, "Top View (X,Z)     "},
        {"1", 1, "Front View (X,Y)   "},
    };
    for (const Case& c : cases) {
        resetAll();
        ASSERT_EQ(runScript(std::string("key ") + c.key + "\n"), 0);
        EXPECT_EQ(view.viewNumber, c.number);
        EXPECT_EQ(view.viewTitle, c.title);
        EXPECT_EQ(textAt(5), c.title);
    }
}

TEST_F(ViewScript, MarkingEndsOnTheAwaitedButtonOrAKey) {
    // The Line tool marks its start with the left button.
    struct Case {
        const char* script;
        bool marked;
        float h, v;
    };
    const Case cases[] = {
        {"key l\nat 2 3\nclick right\nwait 2\n", false, 2.0f, 3.0f},
        {"key l\nat 2 3\nclick left\nwait 2\n", true, 2.0f, 3.0f},
        {"key l\nat 2 3\nwait 1\nkey x\nwait 2\n", true, 2.0f, 3.0f},
        {"key 2\nkey l\nat -4 5\nclick right\nwait 2\n", false, -4.0f, 5.0f},
        {"key 3\nkey l\nat -4 5\nclick left\nwait 2\n", true, -4.0f, 5.0f},
    };
    for (const Case& c : cases) {
        resetAll();
        ASSERT_EQ(runScript(c.script), 0) << c.script;
        // While a point is marked the cursor holds (h, v) in every view.
        EXPECT_EQ(view.cursorX, c.h) << c.script;
        EXPECT_EQ(view.cursorY, c.v) << c.script;
        EXPECT_EQ(tools.runStart.h, c.marked ? c.h : 0.0f) << c.script;
        EXPECT_EQ(tools.runStart.v, c.marked ? c.v : 0.0f) << c.script;
    }
}

} // namespace
