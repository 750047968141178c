// Radius, the Defaults menu and Move all, driven through scripts.
#include "edit/edit.h"
#include "edit/edit_script.h"
#include "model/model.h"
#include "platform/text.h"
#include "support/kemb_test.h"
#include "views/views.h"

#include <vector>

namespace {

using GlobalCommandsTest = KembTest;

// The first d opens the Defaults menu from the Main Menu, the second picks Decimals, and q leaves
// again, so that a case can put this before its own keys.
const std::string oneDecimal = "key d\nkey d\nline 1\nkey q\n";

// The typed radius is tested first and rounded second. At two decimals 1.234 gives 1.23, while an
// empty, zero or negative answer keeps 0.5. With one decimal a half goes up: 0.25 becomes 0.3 and
// 0.249 becomes 0.2.
TEST_F(GlobalCommandsTest, RadiusIsRoundedToTheDecimals) {
    struct Case {
        std::string settings, answer;
        float radius;
    };
    const std::vector<Case> cases = {
        {"", "1.234", 1.23f},
        {"", "0.004", 0.0f}, // only the typed value is tested against 0
        {"", "", 0.5f},
        {"", "0", 0.5f},
        {"", "-1", 0.5f},
        {oneDecimal, "0.25", 0.3f},
        {oneDecimal, "0.249", 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_EQ(runScript(c.settings + "key r\nline " + c.answer + "\n"), 0);
        EXPECT_FLOAT_EQ(model.currentRadius, c.radius);
        EXPECT_EQ(textAt(12, 62, 10), "Main Menu:");
    }
}

// The script stops at the prompt, so the panel is still on the screen to be read. The number shows
// without a leading zero.
TEST_F(GlobalCommandsTest, RadiusPromptShowsTheRoundedRadius) {
    ASSERT_EQ(runScript("key r\n"), 0);
    EXPECT_EQ(textAt(20, 62, 12), "Radius : .5 ");
    EXPECT_EQ(cellColourAt(20, 62), 5);
    EXPECT_EQ(textAt(21, 62, 8), "New rad:");
    EXPECT_EQ(cellColourAt(21, 62), 15);
}

// The factor is ten to the number of decimals, but at least 10, so 0 acts like 1. A text ends at
// 10 as well, while 4, 2.5 and an empty answer leave the 1000 set before.
TEST_F(GlobalCommandsTest, DecimalsAnswers) {
    // Three decimals first, so that an answer that changes nothing shows.
    const std::vector<std::pair<std::string, float>> cases = {
        {"0", 10.0f},   {"1", 10.0f},     {"2", 100.0f},  {"3", 1000.0f},
        {"4", 1000.0f}, {"2.5", 1000.0f}, {"abc", 10.0f}, {"", 1000.0f},
    };
    for (const auto& [answer, factor] : cases) {
        SCOPED_TRACE(answer);
        ASSERT_EQ(runScript("key d\nkey d\nline 3\nkey d\nline " + answer + "\nkey q\n"), 0);
        EXPECT_EQ(view.decimalsFactor, factor);
    }
}

TEST_F(GlobalCommandsTest, NegativeSnapDistancesBecomeZero) {
    ASSERT_EQ(runScript("key d\nkey m\nline -1\nkey e\nline -1\nkey esc\n"), 0);
    EXPECT_EQ(view.mouseSnap, 0.0f);
    EXPECT_EQ(edit.editSnap, 0.0f);
    EXPECT_EQ(textAt(12, 62, 10), "Main Menu:");

    // Capital letters choose the same items, and Q leaves the menu as esc does.
    ASSERT_EQ(runScript("key d\nkey M\nline 0.5\nkey E\nline 0.75\nkey Q\n"), 0);
    EXPECT_EQ(view.mouseSnap, 0.5f);
    EXPECT_EQ(edit.editSnap, 0.75f);
}

TEST_F(GlobalCommandsTest, DefaultsMenuLayout) {
    ASSERT_EQ(runScript("key d\nkey d\n"), 0);
    EXPECT_EQ(textAt(15, 62, 9), "Defaults:");
    EXPECT_EQ(textAt(17, 62, 10), "  Decimals");
    // Column 64 holds the D after two blanks, the key letter in its own colour; column 65 is the
    // plain rest of the word.
    EXPECT_EQ(cellColourAt(17, 64), 15);
    EXPECT_EQ(cellColourAt(17, 65), 5);
    EXPECT_EQ(textAt(20, 62, 8), "esc exit");
    EXPECT_EQ(textAt(22, 62, 11), "# Decimals:");
}

TEST_F(GlobalCommandsTest, MoveAllOnAnEmptyStoreStillTakesTheUndoCopy) {
    ASSERT_EQ(runScript("key m\nline 1\nline 2\nline 3\nkey u\n"), 0);
    EXPECT_EQ(model.nextSlot, 1.0f);
    // Without a copy taken, Undo would have brought all-zero join flags.
    EXPECT_EQ(model.joinFlag[1], 0);
    EXPECT_EQ(model.joinFlag[2], 1);
}

TEST_F(GlobalCommandsTest, MoveAllShiftsWithoutRoundingAndUndoBringsItBack) {
    // The empty second answer leaves Y alone. A shift rounded to two decimals would give 1.12
    // here.
    ASSERT_EQ(runScript(placeAt("1 1") + placeAt("2 1") + "key m\nline 0.123\nline\nline -2\n"), 0);
    EXPECT_FLOAT_EQ(model.sphereX[1], 1.123f);
    EXPECT_FLOAT_EQ(model.sphereX[2], 2.123f);
    EXPECT_EQ(model.sphereY[1], 1.0f);
    EXPECT_EQ(model.sphereZ[2], -2.0f);
    EXPECT_EQ(model.sphereRadius[1], 0.5f);

    // A run starts with an empty store, so the spheres are placed again before the move that Undo
    // takes back.
    ASSERT_EQ(
        runScript(placeAt("1 1") + placeAt("2 1") + "key m\nline 0.123\nline\nline -2\nkey u\n"),
        0);
    EXPECT_EQ(model.sphereX[1], 1.0f);
    EXPECT_EQ(model.sphereZ[2], 0.0f);
    EXPECT_EQ(model.nextSlot, 3.0f);
}

} // namespace
