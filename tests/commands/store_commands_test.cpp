// The main-loop commands on the store: placing a sphere, a new kemb, undo,
// and a full store.
#include "support/kemb_test.h"

#include "model/model.h"
#include "platform/platform.h"
#include "views/views.h"

#include <string>

// The suite of the store's own tests (tests/model/store_test.cpp).
using StoreTest = KembTest;

TEST_F(StoreTest, PlacementJoinsAfterTheFirstSphere) {
    EXPECT_EQ(runScript("key space\nkey enter\nwait 1\n"), 0);
    EXPECT_EQ(model.nextSlot, 3.0f);
    EXPECT_EQ(model.joinFlag[1], 0);
    EXPECT_EQ(model.joinFlag[2], 1);
    EXPECT_EQ(model.kembNumber[1], 1);
    EXPECT_EQ(model.kembNumber[2], 1);
    EXPECT_EQ(model.lastAddCount, 1.0f);
    EXPECT_EQ(view.sphereColour, 15);
}

TEST_F(StoreTest, NewKembOnEmptyAndNonEmptyStores) {
    EXPECT_EQ(runScript("key n\nwait 1\n"), 0);
    EXPECT_EQ(model.currentKemb, 1.0f);
    EXPECT_EQ(model.joinFlag[1], 0);

    EXPECT_EQ(runScript("key space\nkey n\nkey space\nwait 1\n"), 0);
    EXPECT_EQ(model.joinFlag[2], 0);
    EXPECT_EQ(model.kembNumber[2], 2);
    EXPECT_EQ(model.currentKemb, 2.0f);
}

TEST_F(StoreTest, UndoOnceTwiceAndBeforeAnyCommand) {
    EXPECT_EQ(runScript("key space\nkey space\nkey u\nwait 1\n"), 0);
    EXPECT_EQ(model.nextSlot, 2.0f);
    EXPECT_EQ(model.joinFlag[2], 1);

    // Twice: the arrays come back but the counters stay at the copy's.
    EXPECT_EQ(runScript("key space\nkey space\nkey u\nkey u\nwait 1\n"), 0);
    EXPECT_EQ(model.nextSlot, 2.0f);

    // Before any command: every join flag becomes 0 until U again.
    EXPECT_EQ(runScript("key u\nkey space\nkey space\nwait 1\n"), 0);
    EXPECT_EQ(model.nextSlot, 3.0f);
    EXPECT_EQ(model.joinFlag[2], 0);
    EXPECT_EQ(model.joinFlag[3], 0);
}

TEST_F(StoreTest, FullStoreRefusesWithABeep) {
    // Fill the store through the program: hold the left button.
    EXPECT_EQ(runScript("press left\nwait 5003\n"), 0);
    EXPECT_EQ(model.nextSlot, 5001.0f);
    EXPECT_GE(beepsSounded(), 1);
    EXPECT_EQ(model.joinFlag[spareSlot], 1);
    EXPECT_EQ(freeSlot(), spareSlot);
}

// N on a full store sets the pending flag in the spare slot; U takes it
// back with the rest, so that a later Delete moves no stale kemb start down
// and the next sphere still joins the last kemb.
TEST_F(StoreTest, UndoOnAFullStoreTakesBackTheSparePendingFlag) {
    std::string full = " 5000 \r\n0,0,0,.5,0\r\n";
    for (int i = 2; i <= maxSpheres; ++i) full += "0,0,0,.5,1\r\n";
    writeFile("full.kmb", full);
    const std::string fill = "key f\nline l\nline full.kmb\n";
    const std::string deleteLast = "at 0 0\nkey e\nkey d\nline y\nkey esc\n";
    ASSERT_EQ(runScript(fill + "key n\n"), 0);
    ASSERT_EQ(model.nextSlot, 5001.0f);
    EXPECT_EQ(model.joinFlag[spareSlot], 0);
    ASSERT_EQ(runScript(fill + "key n\nkey u\n"), 0);
    EXPECT_EQ(model.joinFlag[spareSlot], 1);
    EXPECT_EQ(model.currentKemb, 1.0f);
    ASSERT_EQ(runScript(fill + "key n\nkey u\n" + deleteLast + "key space\nwait 1\n"), 0);
    EXPECT_EQ(model.nextSlot, 5001.0f);
    EXPECT_EQ(model.joinFlag[maxSpheres], 1);
    EXPECT_EQ(model.kembNumber[maxSpheres], 1);
}
