// The views driven through the program as a user's session would: the grid
// after start-up, the cursor that the pointer moves in each view and the
// title of each view.
#include "platform/screen.h"
#include "support/view_script.h"
#include "views/views.h"

#include <cmath>
#include <string>

namespace {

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

} // namespace
