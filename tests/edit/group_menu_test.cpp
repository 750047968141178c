// The Box/Kemb menu driven through scripts: scale, flips, turn, copy, adding
// kembs, the group delete and radius.
#include "edit/edit.h"
#include "edit/edit_script.h"
#include "model/model.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "support/kemb_test.h"

#include <array>
#include <functional>
#include <vector>

namespace {

using GroupMenuTest = KembTest;

// Leaves the Box/Kemb menu and then the Edit menu.
const std::string leaveBoth = "line q\nkey q\n";

// Copies the slots first to last, both included, hence the + 1 on the end iterator. Slots count
// from 1, so 1, 3 gives the first three spheres.
std::vector<float> column(const std::array<float, slotCount>& values, int first, int last) {
    return {values.begin() + first, values.begin() + last + 1};
}

// The same for the 16-bit arrays, widened to int so that the result compares with a plain
// std::vector<int>.
std::vector<int> column(const std::array<std::int16_t, slotCount>& values, int first, int last) {
    return {values.begin() + first, values.begin() + last + 1};
}

// The centre of X 0, 5 and 10 is 5, so 200 percent takes 0 to 5 + (0 - 5) * 2 = -5 and 10 to 15,
// while 5 stays. The radius has a factor of its own: 50 percent makes 0.25 of 0.5, and it does not
// follow the X factor.
TEST_F(GroupMenuTest, ScaleWorksAboutTheCentreOfTheBounds) {
    const std::string store = placeAt("0 0") + placeAt("5 0") + placeAt("10 0");
    struct Case {
        std::string yAnswer, radiusAnswer;
        float radius;
    };
    // A text and an empty answer both leave the factor at 1.
    const std::vector<Case> cases = {{"", "", 0.5f}, {"abc", "100", 0.5f}, {"", "50", 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radiusAnswer);
        ASSERT_EQ(runScript(store + "key e\n" + boxFrom("-1 -1", "11 1") +
                            "line s\nline 200\nline " + c.yAnswer + "\nline\nline " +
                            c.radiusAnswer + "\n" + leaveBoth),
                  0);
        EXPECT_EQ(column(model.sphereX, 1, 3), (std::vector<float>{-5, 5, 15}));
        EXPECT_EQ(column(model.sphereY, 1, 3), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(column(model.sphereRadius, 1, 3), (std::vector<float>(3, c.radius)));
    }
}

// Points at 1, 2 and 5 mirror about their middle 3 to 5, 4 and 1. The uneven spacing matters: with
// evenly spaced points the middle sphere would not move, and a wrong centre would be harder to
// see.
TEST_F(GroupMenuTest, FlipsMirrorAlongTheAxesOfTheView) {
    struct Case {
        std::string viewKey, choice;
        std::vector<std::string> points;
        // Reads the world coordinate that the flip should change, by slot, after the run.
        std::function<float(int)> axis;
    };
    auto x = [](int i) { return model.sphereX[i]; };
    auto y = [](int i) { return model.sphereY[i]; };
    auto z = [](int i) { return model.sphereZ[i]; };
    const std::vector<Case> cases = {
        {"1", "h", {"1 0", "2 0", "5 0"}, x}, // Front: X
        {"2", "h", {"1 0", "2 0", "5 0"}, z}, // Side: Z
        {"1", "v", {"0 1", "0 2", "0 5"}, y}, // Front: Y
        {"2", "v", {"0 1", "0 2", "0 5"}, y}, // Side: Y
        {"3", "v", {"0 1", "0 2", "0 5"}, z}, // Top: Z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewKey + c.choice);
        // The view key comes first, because the points and the box corners are taken in the
        // current view. In the Side view a horizontal 1 therefore lands in Z.
        std::string script = "key " + c.viewKey + "\n";
        for (const std::string& point : c.points) script += placeAt(point);
        ASSERT_EQ(runScript(script + "key e\n" + boxFrom("-1 -1", "6 6") + "line " + c.choice +
                            "\n" + leaveBoth),
                  0);
        EXPECT_EQ(c.axis(1), 5.0f);
        EXPECT_EQ(c.axis(2), 4.0f);
        EXPECT_EQ(c.axis(3), 1.0f);
    }
}

// The bounds come from the selected spheres wherever they lie: beyond
// 9999 a flip mirrors about their own middle.
TEST_F(GroupMenuTest, FlipsOfAFarSelectionStayInPlace) {
    // The two spheres have their middle at X 20001, Y -20002 and share Z 10000. Whole numbers of
    // this size are exact in single precision, so the results can be compared without a tolerance.
    writeFile("far.kmb", " 2 \r\n20000,-20000,10000,.5,0\r\n20002,-20004,10000,.5,1\r\n");
    const std::string setup = "key f\nline l\nline far.kmb\nkey p\nline 20001\nline -20002\nline\n"
                              "key e\n" +
                              keyAt("20000 -20000", "k");
    struct Case {
        std::string choice;
        std::vector<float> x, y;
    };
    // A flip takes a value to twice the middle less the value: X 20000 goes to 40002 - 20000 =
    // 20002, and Y -20000 to -40004 + 20000 = -20004. The other coordinate stays as it was.
    const std::vector<Case> cases = {
        {"h", {20002, 20000}, {-20000, -20004}},
        {"v", {20000, 20002}, {-20004, -20000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        ASSERT_EQ(runScript(setup + "line " + c.choice + "\n" + leaveBoth), 0);
        EXPECT_EQ(edit.selectionCount, 2.0f);
        EXPECT_EQ(column(model.sphereX, 1, 2), c.x);
        EXPECT_EQ(column(model.sphereY, 1, 2), c.y);
        EXPECT_EQ(column(model.sphereZ, 1, 2), (std::vector<float>{10000, 10000}));
        // Both spheres have the same Z, so the centre must be exactly that value. A search for the
        // smallest Z that began at 9999 would give something else.
        EXPECT_EQ(edit.boundsCentre.z, 10000.0f);
    }
}

// Seen from the centre, slot 1 is at (-1, -1, 0). A Z turn of 90 takes (x, y) to (-y, x), which is
// (1, -1), so the sphere lands on (2, 0, 0). An X turn does the same with (y, z) and gives (0, 1,
// -1). Were both applied in turn, slot 1 would end at (2, 1, -1), not at the (2, 0, 0) expected in
// the third case.
TEST_F(GroupMenuTest, TurnAppliesOnlyTheLastNonZeroAngle) {
    // Spheres at (0, 0, 0) and (2, 2, 0) about the centre (1, 1, 0).
    struct Case {
        std::string x, y, z;
        std::array<float, 3> slot1, slot2;
    };
    const std::vector<Case> cases = {
        {"", "", "90", {2, 0, 0}, {0, 2, 0}},
        {"90", "", "", {0, 1, -1}, {2, 1, 1}},
        {"90", "", "90", {2, 0, 0}, {0, 2, 0}}, // the X turn leaves no trace
        {"", "", "", {0, 0, 0}, {2, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + "/" + c.y + "/" + c.z);
        ASSERT_EQ(runScript(placeAt("0 0") + placeAt("2 2") + "key e\n" + boxFrom("-1 -1", "3 3") +
                            "line t\nline " + c.x + "\nline " + c.y + "\nline " + c.z + "\n" +
                            leaveBoth),
                  0);
        // The comparison has a tolerance because the sine and cosine of a right angle do not come
        // out exact in floating point.
        for (auto [slot, want] : {std::pair{1, c.slot1}, std::pair{2, c.slot2}}) {
            EXPECT_NEAR(model.sphereX[slot], want[0], 1e-5);
            EXPECT_NEAR(model.sphereY[slot], want[1], 1e-5);
            EXPECT_NEAR(model.sphereZ[slot], want[2], 1e-5);
        }
    }
}

TEST_F(GroupMenuTest, CopyAppendsWithTheJoinFlagsOfTheOriginals) {
    struct Case {
        std::string name, script;
        std::vector<float> xs, ys;
        std::vector<int> flags, kembs;
    };
    // A copy shifted by 5 in Y alone; the empty answers for X and Z mean no shift.
    const std::string copyUp = "line copy\nline\nline 5\nline\n";
    const std::vector<Case> cases = {
        // A whole kemb becomes a new kemb; Delete last then takes one sphere.
        {"kemb",
         placeAt("0 0") + placeAt("1 0") + "key n\n" + placeAt("2 0") + placeAt("3 0") + "key e\n" +
             keyAt("2 0", "k") + copyUp + "line q\nkey ctrl-d\nline y\n",
         {0, 1, 2, 3, 2},
         {0, 0, 0, 0, 5},
         {0, 1, 0, 1, 0},
         {1, 1, 2, 2, 3}},
        // A box starting mid-kemb: the first copy joins the last stored sphere.
        {"box",
         placeAt("0 0") + placeAt("1 0") + placeAt("2 0") + "key e\n" + boxFrom("0.5 -1", "3 1") +
             copyUp + "line q\n",
         {0, 1, 2, 1, 2},
         {0, 0, 0, 5, 5},
         {0, 1, 1, 1, 1},
         {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runScript(c.script), 0);
        // Both cases end with five spheres. The kemb case reaches six with its two copies, and
        // Delete last takes slot 6 away again.
        ASSERT_EQ(model.nextSlot, 6.0f);
        EXPECT_EQ(column(model.sphereX, 1, 5), c.xs);
        EXPECT_EQ(column(model.sphereY, 1, 5), c.ys);
        EXPECT_EQ(column(model.joinFlag, 1, 5), c.flags);
        EXPECT_EQ(column(model.kembNumber, 1, 5), c.kembs);
        // In the kemb case slot 6 held the copy at X 3, so the delete has to clear the slot as
        // well as lower nextSlot.
        EXPECT_EQ(model.sphereX[6], 0.0f);
    }
}

// Kemb 1 at X 0 and 1, kemb 2 at X 3; K selects kemb 1, A over it adds it
// again, A over no sphere adds the kemb picked last once more.
const std::string kembAddedThrice = placeAt("0 0") + placeAt("1 0") + "key n\n" + placeAt("3 0") +
                                    "key e\n" + keyAt("0 0", "k") + "line a\n" + keyAt("0 0", "x") +
                                    "line a\n" + keyAt("8 8", "x");

// The selection is a list that may hold a slot more than once, and Move all its entries: slots 1
// and 2 are in it three times, so a shift of 1 moves them by 3. Slot 3 is not selected and stays
// at X 3.
TEST_F(GroupMenuTest, AddingAKembAgainShiftsItsSpheresAgain) {
    ASSERT_EQ(runScript(kembAddedThrice + "line m\nline 1\nline\nline\n" + leaveBoth), 0);
    EXPECT_EQ(edit.selectionCount, 6.0f);
    EXPECT_EQ(column(edit.selectionList, 1, 6), (std::vector<int>{1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(column(model.sphereX, 1, 3), (std::vector<float>{3, 4, 3}));
    EXPECT_EQ(beepsSounded(), 0); // "A" over no sphere does not beep
}

// Six entries stand for two slots. Taking one sphere away per entry would remove slot 3 too;
// instead it moves down to slot 1, keeps its flag 0 and is renumbered as kemb 1.
TEST_F(GroupMenuTest, GroupDeleteRemovesEachSelectedSlotOnce) {
    ASSERT_EQ(runScript(kembAddedThrice + "line d\nline y\n" + leaveBoth), 0);
    EXPECT_EQ(model.nextSlot, 2.0f);
    EXPECT_EQ(model.sphereX[1], 3.0f);
    EXPECT_EQ(model.joinFlag[1], 0);
    EXPECT_EQ(model.kembNumber[1], 1);
    EXPECT_EQ(model.currentKemb, 1.0f);
    EXPECT_EQ(edit.selectionCount, 0.0f);
}

TEST_F(GroupMenuTest, GroupRadiusFallsBackToTheCurrentRadius) {
    // The spheres are placed with 0.5 and the current radius is set to 2 afterwards. A result of 2
    // thus shows the fallback, where spheres left unchanged would still have 0.5.
    const std::vector<std::pair<std::string, float>> cases = {
        {"", 2.0f}, {"-1", 2.0f}, {"3", 3.0f}};
    for (const auto& [answer, radius] : cases) {
        SCOPED_TRACE(answer);
        ASSERT_EQ(runScript(placeAt("0 0") + placeAt("1 0") + "key r\nline 2\nkey e\n" +
                            keyAt("0 0", "k") + "line r\nline " + answer + "\n" + leaveBoth),
                  0);
        EXPECT_EQ(model.sphereRadius[1], radius);
        EXPECT_EQ(model.sphereRadius[2], radius);
    }
}

// The script ends inside the menu so that its rows can be read. In row 16 column 62 is the key 1
// and column 68 the V of View, which is no key and has the plain colour.
TEST_F(GroupMenuTest, MenuShowsTheCount) {
    ASSERT_EQ(runScript(placeAt("0 0") + placeAt("1 0") + "key e\n" + keyAt("0 0", "k")), 0);
    EXPECT_EQ(textAt(14, 62, 9), "Box/Kemb:");
    EXPECT_EQ(textAt(15, 62, 13), " 2  Spheres. ");
    EXPECT_EQ(textAt(16, 62, 10), "1/2/3 View");
    EXPECT_EQ(cellColourAt(16, 62), 15);
    EXPECT_EQ(cellColourAt(16, 68), 5);
    EXPECT_EQ(textAt(27, 62, 7), "Choice:");
}

} // namespace

// A copy that fills the store exactly to slot 5000 is made; one sphere more
// and it beeps and copies nothing.
TEST_F(GroupMenuTest, CopyFillsTheStoreToTheLastSlotAndNoFurther) {
    struct Case {
        int stored, kembSize;
        bool copied;
    };
    // The sums are 5000, 5000 and 5001, so the limit is met from two sizes and passed by one. All
    // three need a whole kemb to fit, not just its first sphere.
    for (const Case& c : {Case{4998, 2, true}, Case{4997, 3, true}, Case{4998, 3, false}}) {
        SCOPED_TRACE(std::to_string(c.stored) + " stored, a kemb of " + std::to_string(c.kembSize));
        // One long kemb far from the pointer, then the short one along Y -5.
        const int first = c.stored - c.kembSize;
        std::string file = " " + std::to_string(c.stored) + " \r\n";
        // The long kemb fills rows of 40 from Y 10 upwards, which keeps it away from the pointer
        // at Y -5 where K picks the short one. Flag 0 at i == first is what separates the two.
        for (int i = 0; i < c.stored; ++i) {
            const bool shortKemb = i >= first;
            file += shortKemb
                        ? std::to_string(i - first) + ",-5,0,.5,"
                        : std::to_string(i % 40) + "," + std::to_string(10 + i / 40) + ",0,.5,";
            file += i == 0 || i == first ? "0\r\n" : "1\r\n";
        }
        writeFile("m.kmb", file);
        ASSERT_EQ(runScript("key f\nline l\nline m.kmb\nkey e\n" + keyAt("0 -5", "k") +
                            "line c\nline 0\nline -2\nline 0\nline q\nkey q\n"),
                  0);
        const int expected = c.copied ? c.stored + c.kembSize : c.stored;
        // nextSlot is one past the last stored sphere, so a full store gives 5001.
        EXPECT_EQ(model.nextSlot, static_cast<float>(expected + 1));
        EXPECT_EQ(beepsSounded(), c.copied ? 0 : 1);
        if (c.copied) {
            // The last copy sits in slot 5000 at -5 - 2 = -7. The first copy, in slot 4999 for a
            // kemb of two, keeps flag 0 and so starts a kemb.
            EXPECT_EQ(model.sphereY[maxSpheres], -7.0f);
            EXPECT_EQ(model.sphereX[maxSpheres], static_cast<float>(c.kembSize - 1));
            EXPECT_EQ(model.joinFlag[maxSpheres - c.kembSize + 1], 0);
        }
    }
}
