// The main-loop commands on the store: placing a sphere, a new kemb, undo,
// and a full store.
#include "support/kemb_test.h"
#include "support/store_snapshot.h"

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

// A full store takes no sphere more: each try beeps and changes nothing,
// the undo copy included.
TEST_F(StoreTest, FullStoreRefusesWithABeep) {
    // Filled through the program: a held left button places one a pass,
    // 5004 passes with the press.
    ASSERT_EQ(runScript("press left\nwait 5003\n"), 0);
    EXPECT_EQ(model.nextSlot, 5001.0f);
    EXPECT_EQ(beepsSounded(), 4);
    EXPECT_EQ(model.joinFlag[spareSlot], 1);
    EXPECT_EQ(freeSlot(), spareSlot);

    // Filled by a Load, which takes no undo copy; then space, Enter and a
    // click.
    std::string full = " 5000 \r\n";
    for (int i = 0; i < maxSpheres; ++i) full += std::to_string(i % 50) + ",1,0,.5,1\r\n";
    writeFile("full.kmb", full);
    const std::string load = "key f\nline l\nline full.kmb\n";
    ASSERT_EQ(runScript(load), 0);
    const StoreSnapshot loaded = storeNow();
    ASSERT_EQ(runScript(load + "key space\nkey enter\nat 3 3\nclick left\nwait 1\n"), 0);
    EXPECT_EQ(beepsSounded(), 3);
    EXPECT_EQ(storeNow(), loaded);
    EXPECT_EQ(model.undoNextSlot, 1.0f) << "a refused sphere takes no undo copy";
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
