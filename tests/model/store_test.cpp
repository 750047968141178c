// The sphere store: its start values, renumbering and slot arithmetic.
#include "support/kemb_test.h"

#include "model/model.h"

#include <limits>

// The commands that fill and undo the store have their tests in this suite
// too, in tests/commands/store_commands_test.cpp.
using StoreTest = KembTest;

TEST_F(StoreTest, StartValues) {
    EXPECT_EQ(model.joinFlag[0], -99);
    EXPECT_EQ(model.joinFlag[1], 0);
    EXPECT_EQ(model.joinFlag[2], 1);
    EXPECT_EQ(model.joinFlag[maxSpheres], 1);
    EXPECT_EQ(model.joinFlag[spareSlot], 1);
    EXPECT_EQ(model.nextSlot, 1.0f);
    EXPECT_EQ(model.currentKemb, 1.0f);
    EXPECT_EQ(model.currentRadius, 0.5f);
    EXPECT_EQ(model.undoJoinFlag[1], 0);
}

TEST_F(StoreTest, RenumberCountsKembStartsUpToTheFreeSlot) {
    const std::int16_t flags[] = {1, 0, 1, 0, 0, 1, 0};
    model.nextSlot = 6.0f;
    for (int i = 1; i <= 6; ++i) model.joinFlag[i] = flags[i];
    renumberKembs();
    const std::int16_t numbers[] = {0, 1, 1, 2, 3, 3, 4};
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(model.kembNumber[i], numbers[i]) << i;
    EXPECT_EQ(model.currentKemb, 4.0f);
}

TEST(RoundHalfEven, HalvesGoToEvenAndFarValuesSaturate) {
    EXPECT_EQ(roundHalfEven(0.5f), 0);
    EXPECT_EQ(roundHalfEven(1.5f), 2);
    EXPECT_EQ(roundHalfEven(2.5f), 2);
    EXPECT_EQ(roundHalfEven(-2.5f), -2);
    EXPECT_EQ(roundHalfEven(3e9f), INT32_MAX);
    EXPECT_EQ(roundHalfEven(-3e9f), INT32_MIN);
    EXPECT_EQ(roundHalfEven(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(slotIndex(1e9f), spareSlot);
    EXPECT_EQ(slotIndex(-4.0f), 0);
}
