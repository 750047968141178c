// The Edit menu driven through scripts: the pick, the single-sphere
// commands, Delete last, leaving the menu, the selections and the backup
// file written on entry.
#include "edit/edit.h"
#include "edit/edit_script.h"
#include "files/files.h"
#include "model/model.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "support/kemb_test.h"
#include "views/views.h"

#include <filesystem>
#include <vector>

namespace {

using EditMenuTest = KembTest;

std::vector<int> joinFlags(int first, int last) {
    std::vector<int> flags;
    for (int i = first; i <= last; ++i) flags.push_back(model.joinFlag[i]);
    return flags;
}

std::vector<int> kembNumbers(int first, int last) {
    std::vector<int> numbers;
    for (int i = first; i <= last; ++i) numbers.push_back(model.kembNumber[i]);
    return numbers;
}

std::vector<float> sphereXs(int first, int last) {
    std::vector<float> xs;
    for (int i = first; i <= last; ++i) xs.push_back(model.sphereX[i]);
    return xs;
}

std::vector<int> selection() {
    std::vector<int> slots;
    for (int k = 1; k <= static_cast<int>(edit.selectionCount); ++k)
        slots.push_back(edit.selectionList[k]);
    return slots;
}

// Kemb 1 at X 0 and 1, kemb 2 at X 2 and 3, kemb 3 at X 4, all on Y 0.
const std::string threeKembs = placeAt("0 0") + placeAt("1 0") + "key n\n" + placeAt("2 0") +
                               placeAt("3 0") + "key n\n" + placeAt("4 0");

TEST_F(EditMenuTest, HighestSlotInReachWinsThePick) {
    // Slot 1 lies under the pointer, slot 2 half a unit off: still in reach.
    ASSERT_EQ(runScript(placeAt("0 0") + placeAt("0.5 0") + placeAt("3 3") + "key e\n" +
                        keyAt("0 0", "1")),
              0);
    EXPECT_EQ(edit.pickedSphere, 2.0f);
    EXPECT_EQ(textAt(26, 62, 9), "Sphere 2 ");
    EXPECT_EQ(cellColourAt(26, 62), 5);
    EXPECT_EQ(beepsSounded(), 0);
}

TEST_F(EditMenuTest, EditSnapZeroPicksOnlyAnExactMatch) {
    std::string zeroSnap = "key d\nkey e\nline 0\nkey q\n";
    ASSERT_EQ(runScript(zeroSnap + placeAt("0 0") + "key e\n" + keyAt("0.25 0", "1")), 0);
    EXPECT_EQ(edit.pickedSphere, 0.0f);
    EXPECT_EQ(beepsSounded(), 1);

    ASSERT_EQ(runScript(zeroSnap + placeAt("0 0") + "key e\n" + keyAt("0 0", "1")), 0);
    EXPECT_EQ(edit.pickedSphere, 1.0f);
    EXPECT_EQ(beepsSounded(), 0);
}

TEST_F(EditMenuTest, FreeSlotIsNeverPicked) {
    // Undo twice leaves the second sphere's values in the free slot.
    ASSERT_EQ(
        runScript(placeAt("5 5") + placeAt("3 3") + "key u\nkey u\nkey e\n" + keyAt("3 3", "d")),
        0);
    ASSERT_EQ(model.nextSlot, 2.0f);
    ASSERT_EQ(model.sphereX[2], 3.0f);
    EXPECT_EQ(edit.pickedSphere, 0.0f);
    EXPECT_EQ(beepsSounded(), 1);
    EXPECT_NE(textAt(18, 62, 13), "Delete? (y/N)");
}

TEST_F(EditMenuTest, DeletingTheOnlySphereEmptiesTheStore) {
    ASSERT_EQ(runScript(placeAt("2 2") + "key e\n" + keyAt("2 2", "d") + "line y\n" +
                        keyAt("4 4", "d") + "key q\n" + placeAt("4 4")),
              0);
    // The second D finds nothing to pick and beeps.
    EXPECT_EQ(beepsSounded(), 1);
    EXPECT_EQ(model.nextSlot, 2.0f);
    EXPECT_EQ(model.joinFlag[1], 0);
    EXPECT_EQ(model.kembNumber[1], 1);
    EXPECT_EQ(model.sphereX[1], 4.0f);
}

TEST_F(EditMenuTest, DeletingTheFirstSphereOfKemb2MergesItIntoKemb1) {
    ASSERT_EQ(runScript(threeKembs + "key e\n" + keyAt("2 0", "d") + "line y\n"), 0);
    EXPECT_EQ(model.nextSlot, 5.0f);
    EXPECT_EQ(sphereXs(1, 4), (std::vector<float>{0, 1, 3, 4}));
    EXPECT_EQ(joinFlags(1, 5), (std::vector<int>{0, 1, 1, 0, 1}));
    EXPECT_EQ(kembNumbers(1, 4), (std::vector<int>{1, 1, 1, 2}));
    EXPECT_EQ(model.currentKemb, 2.0f);
}

// The sphere that becomes the first starts the first kemb: flag 0, kemb 1,
// and no join line from the world origin. Delete and the group Delete
// alike.
TEST_F(EditMenuTest, DeletingTheModelsFirstSphereStartsTheFirstKembAtTheNext) {
    const std::string store = placeAt("3 0") + placeAt("5 0") + placeAt("7 0") + "key e\n";
    const std::string deletes[] = {
        keyAt("3 0", "d") + "line y\n",
        boxFrom("2 -1", "4 1") + "line d\nline y\nline q\n",
    };
    for (const std::string& deleteFirst : deletes) {
        SCOPED_TRACE(deleteFirst);
        ASSERT_EQ(runScript(store + deleteFirst), 0);
        EXPECT_EQ(model.nextSlot, 3.0f);
        EXPECT_EQ(sphereXs(1, 2), (std::vector<float>{5, 7}));
        EXPECT_EQ(joinFlags(1, 3), (std::vector<int>{0, 1, 1}));
        EXPECT_EQ(kembNumbers(1, 2), (std::vector<int>{1, 1}));
        EXPECT_EQ(model.currentKemb, 1.0f);
        // On the way from the origin to the new first sphere.
        EXPECT_NE(pixelAt(worldToPixelX(2.0f), worldToPixelY(0.0f)), 4);
    }
}

TEST_F(EditMenuTest, DeclinedDeleteKeepsTheQuestionShown) {
    ASSERT_EQ(runScript(threeKembs + "key e\n" + keyAt("2 0", "d") + "line n\n"), 0);
    EXPECT_EQ(model.nextSlot, 6.0f);
    EXPECT_EQ(textAt(18, 62, 14), "Delete? (y/N)n");
}

TEST_F(EditMenuTest, NewKembSplitsOnlyInsideAKemb) {
    struct Case {
        std::string pick;
        std::vector<int> kembs;
    };
    const std::vector<Case> cases = {
        {"0 0", {1, 1, 2, 2, 3}}, // first sphere of kemb 1: nothing changes
        {"1 0", {1, 2, 3, 3, 4}}, // second sphere: a new kemb, later ones +1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        ASSERT_EQ(runScript(threeKembs + "key e\n" + keyAt(c.pick, "n") + "line y\n"), 0);
        EXPECT_EQ(kembNumbers(1, 5), c.kembs);
        EXPECT_EQ(model.currentKemb, static_cast<float>(c.kembs.back()));
        EXPECT_EQ(textAt(15, 62, 10), "Edit Menu:");
    }
}

TEST_F(EditMenuTest, InsertChainsTheNewSphereBehindThePickedOne) {
    // Kemb 1 at X 0 and 2 (radius 0.5), kemb 2 at X 4 and 6 (radius 1), then
    // N so that the free slot's pending flag says "new kemb".
    const std::string store = placeAt("0 0") + placeAt("2 0") + "key n\nkey r\nline 1\n" +
                              placeAt("4 0") + placeAt("6 0") + "key n\n";
    struct Case {
        std::string pick, mark;
        std::vector<float> xs;
        std::vector<int> flags; // slots 1-6, the free slot included
        std::vector<int> kembs;
        float newRadius;
        int newSlot;
    };
    const std::vector<Case> cases = {
        {"0 0", "1 1", {0, 1, 2, 4, 6}, {0, 1, 1, 0, 1, 0}, {1, 1, 1, 2, 2}, 0.5f, 2},
        {"2 0", "3 1", {0, 2, 3, 4, 6}, {0, 1, 1, 0, 1, 0}, {1, 1, 1, 2, 2}, 0.5f, 3},
        {"6 0", "7 1", {0, 2, 4, 6, 7}, {0, 1, 0, 1, 1, 0}, {1, 1, 2, 2, 2}, 1.0f, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        ASSERT_EQ(runScript(store + "key e\n" + keyAt(c.pick, "i") + "line y\n" + markAt(c.mark) +
                            "key q\n"),
                  0);
        EXPECT_EQ(model.nextSlot, 6.0f);
        EXPECT_EQ(sphereXs(1, 5), c.xs);
        EXPECT_EQ(joinFlags(1, 6), c.flags);
        EXPECT_EQ(kembNumbers(1, 5), c.kembs);
        EXPECT_EQ(model.sphereY[c.newSlot], 1.0f);
        EXPECT_EQ(model.sphereRadius[c.newSlot], c.newRadius);
        EXPECT_EQ(model.currentKemb, 3.0f); // the pending new kemb is counted
    }
}

TEST_F(EditMenuTest, MoveTakesTheDepthOfTheCursorSavedOnEntry) {
    // The Side view sets the cursor's Z to 2 before the Front view comes back.
    ASSERT_EQ(runScript(placeAt("0 0") + "key 2\nat 2 0\nkey 1\nkey e\n" + keyAt("0 0", "m") +
                        "line y\n" + markAt("4 4") + "key q\n"),
              0);
    EXPECT_EQ(model.sphereX[1], 4.0f);
    EXPECT_EQ(model.sphereY[1], 4.0f);
    EXPECT_EQ(model.sphereZ[1], 2.0f);
    EXPECT_EQ(view.cursorZ, 2.0f);
}

TEST_F(EditMenuTest, RadiusOfThePickedSphere) {
    struct Case {
        std::string answer;
        float radius;
        int beeps;
    };
    const std::vector<Case> cases = {{"", 0.0f, 0}, {"-1", 0.5f, 1}, {"2.5", 2.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_EQ(runScript(placeAt("0 0") + "key e\n" + keyAt("0 0", "r") + "line " + c.answer +
                            "\nkey q\n"),
                  0);
        EXPECT_EQ(model.sphereRadius[1], c.radius);
        EXPECT_EQ(beepsSounded(), c.beeps);
    }
}

TEST_F(EditMenuTest, DeleteLastTakesBackTheLastAddingCommand) {
    // A single sphere at (0, 5), then a Line run of five spheres along Y 0.
    const std::string run = placeAt("0 5") + "key l\nline n\n" + markAt("0 0") +
                            markAt("4 0", "right") + "line 4\nline\n";
    const std::string deleteLast = "key ctrl-d\nline y\n";
    struct Case {
        std::string name, script;
        float nextSlot;
        int firstFlag, pendingFlag;
    };
    const std::vector<Case> cases = {
        {"after a run", run + "key e\n" + deleteLast, 2.0f, 0, 1},
        {"twice in a row", run + "key e\n" + deleteLast + deleteLast, 1.0f, 0, 0},
        {"after one placement", placeAt("0 0") + placeAt("1 0") + "key e\n" + deleteLast, 2.0f, 0,
         1},
        // The run counts five while only four of its spheres are left.
        {"more than stored",
         "key l\n" + markAt("0 0") + markAt("4 0", "right") + "line 4\nline\nkey e\n" +
             keyAt("0 0", "d") + "line y\n" + deleteLast,
         1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runScript(c.script), 0);
        EXPECT_EQ(model.nextSlot, c.nextSlot);
        EXPECT_EQ(model.joinFlag[1], c.firstFlag);
        EXPECT_EQ(model.joinFlag[static_cast<int>(c.nextSlot)], c.pendingFlag);
        EXPECT_EQ(model.lastAddCount, 1.0f);
        for (int i = static_cast<int>(c.nextSlot); i <= 6; ++i) EXPECT_EQ(model.sphereX[i], 0.0f);
    }
}

// A kemb start announced with N for the slot after the last sphere goes
// with that sphere: the spheres placed afterwards join on, and none of
// them starts a kemb where the old free slot was.
TEST_F(EditMenuTest, DeleteLastTakesAPendingKembStartWithIt) {
    ASSERT_EQ(runScript(placeAt("0 0") + placeAt("1 0") + placeAt("2 0") +
                        "key n\nkey e\nkey ctrl-d\nline y\nkey esc\n" + placeAt("3 0") +
                        placeAt("4 0")),
              0);
    EXPECT_EQ(model.nextSlot, 5.0f);
    EXPECT_EQ(joinFlags(1, 4), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(model.kembNumber[4], 1);
}

TEST_F(EditMenuTest, EscAndQLeaveAtOnceWithoutAPick) {
    for (std::string key : {"esc", "q", "Q"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(runScript(placeAt("0 0") + "key 2\nat 2 0\nkey 1\nkey e\n" + keyAt("0 0", key)),
                  0);
        EXPECT_EQ(edit.editDone, 1);
        EXPECT_EQ(edit.pickedSphere, 0.0f);
        EXPECT_EQ(beepsSounded(), 0);
        EXPECT_EQ(textAt(12, 62, 10), "Main Menu:");
        EXPECT_EQ(view.cursorZ, 2.0f);
    }
}

TEST_F(EditMenuTest, KSelectsExactlyThePickedKemb) {
    const std::string store = placeAt("0 0") + "key n\n" + placeAt("1 0") + placeAt("2 0") +
                              "key n\n" + placeAt("3 0") + placeAt("4 0") + placeAt("5 0") +
                              "key n\n" + placeAt("6 0");
    ASSERT_EQ(runScript(store + "key e\n" + keyAt("4 0", "k") + "line q\nkey q\n"), 0);
    EXPECT_EQ(selection(), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(edit.boundsMin.x, 3.0f);
    EXPECT_EQ(edit.boundsMax.x, 5.0f);
}

TEST_F(EditMenuTest, BoxSelectsCentresInsideEitherWayRound) {
    // Centres on two corners, one inside, one above the box.
    const std::string store = placeAt("0 0") + placeAt("2 2") + placeAt("4 4") + placeAt("2 5");
    for (auto [first, second] :
         {std::pair{"0 0", "4 4"}, std::pair{"4 4", "0 0"}, std::pair{"0 4", "4 0"}}) {
        SCOPED_TRACE(std::string(first) + " to " + second);
        ASSERT_EQ(runScript(store + "key e\n" + boxFrom(first, second) + "line q\nkey q\n"), 0);
        EXPECT_EQ(selection(), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(edit.boxLow.x, 0.0f);
        EXPECT_EQ(edit.boxLow.y, 0.0f);
        EXPECT_EQ(edit.boxHigh.x, 4.0f);
        EXPECT_EQ(edit.boxHigh.y, 4.0f);
    }
}

TEST_F(EditMenuTest, BackupFileIsWrittenOnEntry) {
    ASSERT_EQ(runScript(placeAt("1 2") + "key e\nkey q\n"), 0);
    EXPECT_EQ(fileText("kembtemp.$$$"), modelFileText());
}

TEST_F(EditMenuTest, UnwritableBackupKeepsTheMenuClosed) {
    std::filesystem::create_directory(folder / "kembtemp.$$$");
    // After the error report D is the main loop's Defaults, not Delete.
    ASSERT_EQ(runScript(placeAt("0 0") + "key e\nline\n" + keyAt("0 0", "d")), 0);
    EXPECT_EQ(textAt(15, 62, 9), "Defaults:");
    EXPECT_EQ(model.nextSlot, 2.0f);
    EXPECT_EQ(beepsSounded(), 1);
}

TEST_F(EditMenuTest, FullStoreRefusesInsertAndCopy) {
    // One Line run of 5000 spheres fills the store.
    const std::string fill =
        "key l\n" + markAt("0 0") + markAt("10 0", "right") + "line 4999\nline\n";
    ASSERT_EQ(runScript(fill + "key e\n" + keyAt("0 0", "i") + "line y\n" + keyAt("0 0", "k") +
                        "line c\nline\nline 1\nline\nline a\nkey x\nline q\nkey q\n"),
              0);
    EXPECT_EQ(model.nextSlot, 5001.0f);
    EXPECT_EQ(beepsSounded(), 2);
    EXPECT_EQ(model.sphereY[5000], 0.0f);
    // "A" over the same kemb finds the list full.
    EXPECT_EQ(edit.selectionCount, 5000.0f);
}

} // namespace
