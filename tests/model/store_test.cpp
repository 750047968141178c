// The sphere store: its start values, renumbering and slot arithmetic.
#include "support/kemb_test.h"

#include "model/model.h"

#include <limits>
#include <vector>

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
    const std::int16_t flags[] = {0, 1, 0, 0, 1};
    std::vector<Sphere> spheres;
    for (std::int16_t flag : flags) spheres.push_back({0, 0, 0, 0.5f, flag});
    replaceStore(spheres);
    startKembAtFreeSlot(); // slot 6 starts the next kemb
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

// ------------------------------------------------------- the operations ---

namespace {

// Slots first .. last as (x, join flag, kemb number) triples, the fields the
// operations move about.
struct SlotView {
    float x;
    int joinFlag, kembNumber;
    bool operator==(const SlotView&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SlotView& slot) {
    return out << "{" << slot.x << "," << slot.joinFlag << "," << slot.kembNumber << "}";
}
std::vector<SlotView> slotsOf(int first, int last) {
    std::vector<SlotView> slots;
    for (int i = first; i <= last; ++i)
        slots.push_back({model.sphereX[i], model.joinFlag[i], model.kembNumber[i]});
    return slots;
}

// Spheres at x = 1, 2, ... with the given join flags, through Load's
// operation.
void storeFlags(std::vector<std::int16_t> flags) {
    std::vector<Sphere> spheres;
    for (std::size_t k = 0; k < flags.size(); ++k)
        spheres.push_back({float(k + 1), 0, 0, 0.5f, flags[k]});
    ASSERT_TRUE(replaceStore(spheres));
}

} // namespace

TEST_F(StoreTest, AppendTakesTheFreeSlotAndTheKembCounterUntilFull) {
    startKembAtFreeSlot(); // an empty store starts nothing
    EXPECT_EQ(model.currentKemb, 1.0f);
    ASSERT_TRUE(appendSphere({7, 8, 9, 2, 0}));
    EXPECT_TRUE(startKembAtFreeSlot());
    EXPECT_EQ(model.joinFlag[2], 0);
    ASSERT_TRUE(appendSphere({3, 0, 0, 1, model.joinFlag[2]}));
    EXPECT_EQ(slotsOf(1, 3), (std::vector<SlotView>{{7, 0, 1}, {3, 0, 2}, {0, 1, 0}}));
    EXPECT_EQ(model.sphereZ[1], 9.0f);
    EXPECT_EQ(model.sphereRadius[2], 1.0f);
    EXPECT_EQ(model.nextSlot, 3.0f);

    // Beyond 16 bits the kemb number stays at the largest: a counter of
    // 40000 gives 32767, not a number of another kemb.
    for (int k = 0; k < 40000; ++k) startKembAtFreeSlot();
    ASSERT_TRUE(appendSphere({}));
    EXPECT_EQ(model.kembNumber[3], 32767);

    for (int k = 4; k <= maxSpheres; ++k) ASSERT_TRUE(appendSphere({}));
    const std::uint64_t revision = model.revision;
    EXPECT_FALSE(appendSphere({5, 5, 5, 5, 0}));
    EXPECT_EQ(model.revision, revision);
    EXPECT_EQ(model.nextSlot, 5001.0f);
    EXPECT_EQ(model.joinFlag[spareSlot], 1);
}

TEST_F(StoreTest, FileSpheresOpenAKembAtEveryFlagButOne) {
    // A first sphere that joins belongs to no kemb yet: kemb 0.
    storeFlags({1, 1, 2, 0, 1});
    EXPECT_EQ(slotsOf(1, 5),
              (std::vector<SlotView>{{1, 1, 0}, {2, 1, 0}, {3, 2, 1}, {4, 0, 2}, {5, 1, 2}}));
    EXPECT_EQ(model.currentKemb, 2.0f);
    const Sphere more[] = {{6, 0, 0, 1, 1}, {7, 0, 0, 1, -3}};
    ASSERT_TRUE(appendFileSpheres(more));
    EXPECT_EQ(slotsOf(6, 7), (std::vector<SlotView>{{6, 1, 2}, {7, -3, 3}}));
    EXPECT_EQ(model.nextSlot, 8.0f);

    // A smaller store over it keeps what the slots above hold; no room,
    // no change.
    storeFlags({0});
    EXPECT_EQ(model.nextSlot, 2.0f);
    EXPECT_EQ(model.currentKemb, 1.0f);
    EXPECT_EQ(model.sphereX[2], 2.0f);
    std::vector<Sphere> tooMany(maxSpheres, Sphere{});
    EXPECT_FALSE(appendFileSpheres(tooMany));
    EXPECT_FALSE(replaceStore(std::vector<Sphere>(maxSpheres + 1)));
    EXPECT_EQ(model.nextSlot, 2.0f);
}

TEST_F(StoreTest, InsertMovesTheSlotsAboveUpWithThePendingFlag) {
    storeFlags({0, 1, 1});
    startKembAtFreeSlot();
    ASSERT_TRUE(insertAfter(1, {9, 0, 0, 1, 1}));
    // The kemb numbers stay with their slots until a renumbering; the new
    // sphere takes the counter's.
    EXPECT_EQ(slotsOf(1, 5),
              (std::vector<SlotView>{{1, 0, 1}, {9, 1, 2}, {2, 1, 1}, {3, 1, 0}, {0, 0, 0}}));
    EXPECT_EQ(model.nextSlot, 5.0f);
    EXPECT_FALSE(insertAfter(5, {}));
    EXPECT_FALSE(insertAfter(0, {}));
}

TEST_F(StoreTest, RemovingARunMovesTheRestAndThePendingSlotDown) {
    storeFlags({0, 1, 0, 1, 1});
    startKembAtFreeSlot(); // slot 6: pending 0
    ASSERT_TRUE(removeRun(2, 2));
    EXPECT_EQ(model.nextSlot, 4.0f);
    // Slots 4 .. 5 take the old free slot's fields, slot 6 keeps them; the
    // kemb numbers stay with their slots.
    EXPECT_EQ(
        slotsOf(1, 6),
        (std::vector<SlotView>{{1, 0, 1}, {4, 1, 1}, {5, 1, 2}, {0, 0, 2}, {0, 0, 2}, {0, 0, 0}}));
    // The first sphere gone: the one now first starts the first kemb.
    ASSERT_TRUE(removeRun(1, 1));
    EXPECT_EQ(slotsOf(1, 2), (std::vector<SlotView>{{4, 0, 1}, {5, 1, 1}}));
    EXPECT_FALSE(removeRun(2, 3));
    EXPECT_FALSE(removeRun(0, 1));
    ASSERT_TRUE(removeRun(1, 2));
    EXPECT_EQ(model.nextSlot, 1.0f);
    EXPECT_EQ(model.joinFlag[1], 0);
}

TEST_F(StoreTest, ClearingTakesThePendingFlagWithTheSpheres) {
    storeFlags({0, 1, 0});
    startKembAtFreeSlot(); // slot 4: pending 0
    clearFrom(3);
    EXPECT_EQ(slotsOf(2, 4), (std::vector<SlotView>{{2, 1, 1}, {0, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(model.nextSlot, 3.0f);
    EXPECT_EQ(model.currentKemb, 1.0f);
    clearFrom(1);
    EXPECT_EQ(slotsOf(1, 2), (std::vector<SlotView>{{0, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(model.nextSlot, 1.0f);
    EXPECT_EQ(model.currentKemb, 1.0f);
}

TEST_F(StoreTest, ChangingSpheresFollowsTheListAndKeepsKembNumbers) {
    storeFlags({0, 1, 0});
    const int listed[] = {3, 1, 3, 0, spareSlot + 1};
    changeSpheres(listed, [](Sphere& sphere) {
        sphere.x *= 10.0f;
        sphere.joinFlag = 1;
    });
    EXPECT_EQ(slotsOf(1, 3), (std::vector<SlotView>{{10, 1, 1}, {2, 1, 1}, {300, 1, 2}}));
    changeSpheres(2, 3, [](Sphere& sphere) { sphere.radius = 4.0f; });
    EXPECT_EQ(model.sphereRadius[1], 0.5f);
    EXPECT_EQ(model.sphereRadius[3], 4.0f);
}

TEST_F(StoreTest, EveryWriteMovesTheRevisionAndNamesItsSlots) {
    storeFlags({0, 1, 1, 1});
    std::uint64_t before = model.revision;
    changeSpheres(std::vector<int>{3, 2}, [](Sphere&) {});
    StoreChanges changes = changesSince(before);
    EXPECT_EQ(changes.firstSlot, 2);
    EXPECT_EQ(changes.lastSlot, 3);
    EXPECT_FALSE(changes.counters);
    EXPECT_EQ(model.revision, before + 1);

    before = model.revision;
    EXPECT_FALSE(changesSince(before).any());
    takeUndoSnapshot();
    setCurrentRadius(2.0f);
    setLastAddCount(3.0f);
    EXPECT_FALSE(changesSince(before).any()) << "the undo copy and settings are not the store";
    ASSERT_TRUE(appendSphere({}));
    changes = changesSince(before);
    EXPECT_EQ(changes.firstSlot, 5);
    EXPECT_EQ(changes.lastSlot, 5);
    EXPECT_TRUE(changes.counters);

    before = model.revision;
    exchangeWithUndoCopy();
    EXPECT_EQ(changesSince(before).lastSlot, spareSlot);
    EXPECT_EQ(model.nextSlot, 5.0f);
    before = model.revision;
    resetModel();
    EXPECT_GT(model.revision, before) << "a reset is a change, never a step back";
    EXPECT_EQ(changesSince(before).firstSlot, 0);
}
