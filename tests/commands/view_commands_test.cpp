// View Size and the pan driven through the program: the grid after each,
// their menu texts and prompts, and pans far out.
#include "frame/frame.h"
#include "model/model.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "support/view_script.h"
#include "views/views.h"

#include <string>

namespace {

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

} // namespace

// ------------------------------------------------- the wheel and the drag ---

namespace {

// The start-up window's h and v at a pixel (Front, Side and Top alike).
float startH(int pixelX) {
    return -25.0f + float(pixelX) * 50.0f / 479.0f;
}
float startV(int pixelY) {
    return 25.0f - float(pixelY) * 50.0f / 479.0f;
}

} // namespace

// The wheel steps through the View Size choices in the order of their
// sizes, about the pointer: the point under it stays under it, in every
// view; the steps stop at the smallest and the largest size.
TEST_F(ViewScript, WheelZoomsAboutThePointer) {
    struct Case {
        const char* viewKey;
        int pixelX, pixelY, steps;
        float halfSize, gridStep;
    };
    const Case cases[] = {
        {"1", 100, 300, 1, 15.0f, 1.0f}, {"2", 400, 50, -2, 75.0f, 5.0f},
        {"3", 479, 0, 5, 10.0f, 1.0f},   {"1", 0, 479, -9, 200.0f, 5.0f},
        {"2", 240, 240, 2, 10.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("view ") + c.viewKey + ", wheel " + std::to_string(c.steps));
        resetAll();
        ASSERT_EQ(runScript(std::string("key ") + c.viewKey + "\nmouse " +
                            std::to_string(c.pixelX) + " " + std::to_string(c.pixelY) + "\nwheel " +
                            std::to_string(c.steps) + "\nwait 1\n"),
                  0);
        EXPECT_EQ(view.viewHalfSize, c.halfSize);
        EXPECT_EQ(view.gridStep, c.gridStep);
        EXPECT_NEAR(windowH(c.pixelX), startH(c.pixelX), 1e-4f * c.halfSize);
        EXPECT_NEAR(windowV(c.pixelY), startV(c.pixelY), 1e-4f * c.halfSize);
        // The depth axis's centre stays.
        const float depthCentre = c.viewKey[0] == '1'   ? view.viewCentreZ
                                  : c.viewKey[0] == '2' ? view.viewCentreX
                                                        : view.viewCentreY;
        EXPECT_EQ(depthCentre, 0.0f);
        EXPECT_EQ(textAt(12, 62, 10), "Main Menu:");
    }
}

// Wheel steps reach the view only at the main loop: those of a prompt are
// dropped, and without a mouse there are none.
TEST_F(ViewScript, WheelStepsOutsideTheMainLoopAreDropped) {
    ASSERT_EQ(runScript("key r\nwheel 1\nline 2\nwait 2\n"), 0);
    EXPECT_EQ(view.viewHalfSize, 25.0f);
    EXPECT_EQ(model.currentRadius, 2.0f);
    resetAll();
    ASSERT_EQ(runScript("wheel 1\nwait 1\n", true), 0);
    EXPECT_EQ(view.viewHalfSize, 25.0f);
}

// A middle drag carries the point under the pointer with it and places no
// sphere; the Top view moves X and Z.
TEST_F(ViewScript, MiddleDragMovesTheView) {
    ASSERT_EQ(runScript("key 3\nmouse 100 100\npress middle\nwait 1\nmouse 300 50\nwait 1\n"
                        "mouse 320 60\nwait 1\nrelease middle\nmouse 100 100\nwait 1\n"),
              0);
    EXPECT_NEAR(windowH(320), startH(100), 1e-4f);
    EXPECT_NEAR(windowV(60), startV(100), 1e-4f);
    EXPECT_EQ(view.viewCentreY, 0.0f);
    EXPECT_NE(view.viewCentreZ, 0.0f);
    EXPECT_EQ(model.nextSlot, 1.0f);
    // Let go, the view stays where the drag left it.
    EXPECT_NEAR(windowH(320), startH(100), 1e-4f);
}

// --record writes the wheel and the middle button as a script, and the
// replay zooms and drags alike.
TEST_F(ViewScript, WheelAndDragAreRecorded) {
    RunOptions options;
    options.scriptText = "mouse 200 200\nwheel 2\nwait 1\npress middle\nwait 1\nmouse 250 260\n"
                         "wait 1\nrelease middle\nwait 1\nkey space\n";
    options.recordPath = "session.script";
    ASSERT_EQ(runProgram(options), 0);
    const ViewState recorded = view;
    const auto pixels = screen.pixels;
    EXPECT_EQ(fileText("session.script"), "# A Kemb session: replay it with kemb --script FILE\n"
                                          "mouse 200 200\n"
                                          "wheel 2\n"
                                          "wait 1\n"
                                          "press middle\n"
                                          "wait 1\n"
                                          "mouse 250 260\n"
                                          "wait 1\n"
                                          "release middle\n"
                                          "wait 1\n"
                                          "key space\n");
    resetAll();
    RunOptions replay;
    replay.scriptPath = "session.script";
    ASSERT_EQ(runProgram(replay), 0);
    EXPECT_EQ(view.viewHalfSize, recorded.viewHalfSize);
    EXPECT_EQ(view.viewCentreX, recorded.viewCentreX);
    EXPECT_EQ(view.viewCentreY, recorded.viewCentreY);
    EXPECT_TRUE(screen.pixels == pixels);
}

// The events' words: the middle button is held and let go, never clicked.
TEST_F(ViewScript, WheelAndMiddleButtonScriptLines) {
    struct Case {
        const char* line;
        const char* message; // "" for a line that is taken
    };
    const Case cases[] = {
        {"wheel -3", ""},
        {"press middle", ""},
        {"release middle", ""},
        {"wheel", "wheel needs a whole number of steps, -1000 to 1000"},
        {"wheel 1.5", "wheel needs a whole number of steps, -1000 to 1000"},
        {"wheel 1001", "wheel needs a whole number of steps, -1000 to 1000"},
        {"click middle", "click needs left or right"},
        {"press up", "press needs left, right or middle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RunOptions options;
        options.scriptText = std::string(c.line) + "\n";
        std::string error;
        const bool taken = makeScriptBackend(options, error) != nullptr;
        EXPECT_EQ(taken, *c.message == '\0');
        if (!taken) {
            EXPECT_EQ(error, std::string("script line 1: ") + c.message);
        }
    }
}
