// View Size and the pan driven through the program: the grid after each,
// their menu texts and prompts, and pans far out.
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
