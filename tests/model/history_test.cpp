// The undo history: Ctrl-Z and Ctrl-Y through every kind of change, beside
// U, over a deep history and within its memory bound.
#include "support/file_menu_scripts.h"
#include "support/kemb_test.h"

#include "edit/edit_script.h"
#include "files/files.h"
#include "model/history.h"
#include "model/model.h"
#include "platform/platform.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using HistoryTest = KembTest;

// What a step puts back: the six fields of every slot and the two counters.
struct StoreState {
    std::array<float, slotCount> x, y, z, radius;
    std::array<std::int16_t, slotCount> joinFlag, kembNumber;
    float nextSlot, currentKemb;
    bool operator==(const StoreState&) const = default;
};

StoreState storeState() {
    return {model.sphereX,  model.sphereY,    model.sphereZ,  model.sphereRadius,
            model.joinFlag, model.kembNumber, model.nextSlot, model.currentKemb};
}

const std::string undoKey = "key ctrl-z\n";
const std::string redoKey = "key ctrl-y\n";

// A file of `count` spheres along X, a kemb start every tenth.
std::string modelFile(int count) {
    std::string text = " " + std::to_string(count) + " \r\n";
    for (int i = 0; i < count; ++i)
        text += std::to_string(i % 40) + "," + std::to_string(i / 40) + ",0,.5," +
                (i % 10 == 0 ? "0" : "1") + "\r\n";
    return text;
}

// A loaded model of two kembs, one sphere placed behind it and a new kemb
// pending: a step must put back the pending flag and currentKemb too.
const std::string base = loadScript("base.kmb") + placeAt("3 3") + "key n\n";

} // namespace

// Each kind of change, stepped back and forward again: the store as it was
// before and after, slot for slot and counter for counter, and the saved
// files byte for byte.
TEST_F(HistoryTest, EveryKindOfChangeStepsBackAndForward) {
    writeFile("base.kmb", " 3 \r\n0,0,0,1,0\r\n1,0,0,1,1\r\n2,0,0,1,0\r\n");
    writeFile("other.kmb", " 2 \r\n5,5,5,2,0\r\n6,5,5,2,1\r\n");
    struct Case {
        std::string name, command;
    };
    const std::vector<Case> cases = {
        {"place", placeAt("4 4")},
        {"Line run", "key l\n" + markAt("0 -2") + markAt("4 -2", "right") + "line 4\nline 2\n"},
        {"group Copy",
         "key e\n" + keyAt("1 0", "k") + "line c\nline 0\nline 3\nline 0\n" + "line q\nkey q\n"},
        {"Move all", "key m\nline 1\nline 2\nline 3\n"},
        {"Load", loadScript("other.kmb")},
        {"Append", appendScript("other.kmb")},
        {"Clear", "key f\nline c\n"},
        {"Edit Delete", "key e\n" + keyAt("1 0", "d") + "line y\nkey esc\n"},
        {"Edit Radius", "key e\n" + keyAt("1 0", "r") + "line 3\nkey esc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runScript(base), 0);
        const StoreState before = storeState();
        ASSERT_EQ(runScript(base + c.command), 0);
        const StoreState after = storeState();
        ASSERT_NE(after, before);
        ASSERT_EQ(runScript(base + c.command + undoKey), 0);
        EXPECT_TRUE(storeState() == before);
        ASSERT_EQ(runScript(base + c.command + undoKey + redoKey), 0);
        EXPECT_TRUE(storeState() == after);
        EXPECT_EQ(beepsSounded(), 0);

        ASSERT_EQ(runScript(base + saveScript("before.kmb") + c.command + saveScript("after.kmb") +
                            undoKey + saveScript("undone.kmb") + redoKey +
                            saveScript("redone.kmb")),
                  0);
        EXPECT_EQ(fileText("undone.kmb"), fileText("before.kmb"));
        EXPECT_EQ(fileText("redone.kmb"), fileText("after.kmb"));
    }
}

// Commands that change nothing add no step; a new change after a step back
// drops the steps ahead; at either end the key beeps and changes nothing.
TEST_F(HistoryTest, NewChangesDropTheStepsAheadAndTheEndsBeep) {
    ASSERT_EQ(runScript(undoKey + redoKey), 0);
    EXPECT_EQ(beepsSounded(), 2);
    EXPECT_EQ(model.nextSlot, 1.0f);
    EXPECT_EQ(model.joinFlag[1], 0) << "no undo copy was taken and exchanged";

    const std::string nothing = "key m\nline\nline\nline\nkey r\nline\nkey 2\nkey 1\n";
    ASSERT_EQ(runScript(placeAt("0 0") + placeAt("1 0") + nothing + undoKey), 0);
    EXPECT_EQ(model.nextSlot, 2.0f) << "the Move all of nothing was no step";

    ASSERT_EQ(runScript(placeAt("0 0") + placeAt("1 0") + undoKey + placeAt("5 0") + redoKey), 0);
    EXPECT_EQ(beepsSounded(), 1);
    EXPECT_EQ(model.nextSlot, 3.0f);
    EXPECT_EQ(model.sphereX[2], 5.0f);
    EXPECT_EQ(historySteps(), 2u);

    ASSERT_EQ(runScript(placeAt("0 0") + undoKey + undoKey + redoKey + redoKey), 0);
    EXPECT_EQ(beepsSounded(), 2);
    EXPECT_EQ(model.nextSlot, 2.0f);

    // Each key of the Edit menu and each cycle of the Box/Kemb menu is a
    // change of its own.
    const std::string two = placeAt("0 0") + placeAt("1 0");
    ASSERT_EQ(runScript(two + "key e\n" + keyAt("1 0", "r") + "line 3\n" + keyAt("0 0", "r") +
                        "line 4\nkey esc\n" + undoKey),
              0);
    EXPECT_EQ(model.sphereRadius[1], 0.5f);
    EXPECT_EQ(model.sphereRadius[2], 3.0f);
    ASSERT_EQ(runScript(two + "key e\n" + keyAt("0 0", "k") + "line m\nline 1\nline\nline\n" +
                        "line m\nline 2\nline\nline\nline q\nkey esc\n" + undoKey),
              0);
    EXPECT_EQ(model.sphereX[1], 1.0f);
}

// Ctrl-Z takes the undo copy first, so that U takes it back; the U is a
// step of its own, and U keeps its rule in the Edit menu as in the loop.
TEST_F(HistoryTest, UAfterCtrlZTakesItBack) {
    const std::string two = placeAt("0 0") + placeAt("1 0");
    ASSERT_EQ(runScript(two + undoKey + "key u\n"), 0);
    EXPECT_EQ(model.nextSlot, 3.0f);
    EXPECT_EQ(model.sphereX[2], 1.0f);
    ASSERT_EQ(runScript(two + undoKey + "key u\n" + undoKey), 0);
    EXPECT_EQ(model.nextSlot, 2.0f);
    // The U dropped the step ahead: two steps back reach the start.
    ASSERT_EQ(runScript(two + undoKey + "key u\n" + undoKey + undoKey), 0);
    EXPECT_EQ(model.nextSlot, 1.0f);
    EXPECT_EQ(beepsSounded(), 0);
    EXPECT_FALSE(canStepBack());

    // A Load takes no undo copy, so U goes back over it to the sphere before;
    // Ctrl-Z takes back the Load alone.
    writeFile("one.kmb", " 1 \r\n9,9,0,1,0\r\n");
    ASSERT_EQ(runScript(two + loadScript("one.kmb") + undoKey), 0);
    EXPECT_EQ(model.nextSlot, 3.0f);
    ASSERT_EQ(runScript(two + loadScript("one.kmb") + "key u\n"), 0);
    EXPECT_EQ(model.nextSlot, 2.0f);

    // In the Edit menu over a sphere.
    ASSERT_EQ(runScript(two + "key e\n" + keyAt("1 0", "d") + "line y\n" + keyAt("0 0", "ctrl-z") +
                        keyAt("0 0", "ctrl-y") + keyAt("0 0", "ctrl-z") + "key esc\n"),
              0);
    EXPECT_EQ(model.nextSlot, 3.0f);
    EXPECT_EQ(beepsSounded(), 0);
}

// 150 Move alls of a full store all come back, one by one, and go forward
// again; 1,000 placed spheres all come back.
TEST_F(HistoryTest, DeepHistoryOnAFullStore) {
    writeFile("full.kmb", modelFile(maxSpheres));
    std::string moves;
    for (int k = 0; k < 150; ++k) moves += "key m\nline 1\nline -1\nline 0.5\n";
    std::string back, forward;
    for (int k = 0; k < 150; ++k) back += undoKey, forward += redoKey;
    ASSERT_EQ(runScript(loadScript("full.kmb") + saveScript("loaded.kmb") + moves +
                        saveScript("moved.kmb") + back + saveScript("back.kmb") + forward +
                        saveScript("forward.kmb")),
              0);
    EXPECT_EQ(beepsSounded(), 0);
    EXPECT_EQ(fileText("back.kmb"), fileText("loaded.kmb"));
    EXPECT_EQ(fileText("forward.kmb"), fileText("moved.kmb"));
    EXPECT_EQ(model.sphereX[maxSpheres], 39.0f + 150.0f);
    EXPECT_LE(historyBytes(), historyBudgetBytes);

    std::string places, undoAll;
    for (int k = 0; k < 1000; ++k) places += "key space\n", undoAll += undoKey;
    ASSERT_EQ(runScript(places + undoAll), 0);
    EXPECT_EQ(model.nextSlot, 1.0f);
    EXPECT_EQ(beepsSounded(), 0);
    ASSERT_EQ(runScript(places + undoAll + undoKey), 0);
    EXPECT_EQ(beepsSounded(), 1);
}

// A long session of whole-store changes: the oldest steps go, the history
// stays within its budget and keeps well over 150 of them.
TEST_F(HistoryTest, ALongSessionStaysWithinTheMemoryBound) {
    writeFile("full.kmb", modelFile(maxSpheres));
    std::string moves;
    for (int k = 0; k < 600; ++k) moves += "key m\nline 1\nline\nline\n";
    ASSERT_EQ(runScript(loadScript("full.kmb") + moves), 0);
    EXPECT_LE(historyBytes(), historyBudgetBytes);
    EXPECT_LT(historySteps(), 601u);
    EXPECT_GE(historySteps(), 300u);
    EXPECT_EQ(historyStepsBack(), historySteps());
}

// --record writes both keys as keys, and the replay steps as the session did.
TEST_F(HistoryTest, RecordedStepsReplay) {
    RunOptions options;
    options.scriptText =
        "key space\nkey space\nkey space\n" + undoKey + undoKey + redoKey + saveScript("model.kmb");
    options.recordPath = "session.script";
    ASSERT_EQ(runProgram(options), 0);
    EXPECT_EQ(model.nextSlot, 3.0f);
    const std::string saved = fileText("model.kmb");
    EXPECT_NE(fileText("session.script").find("key ctrl-z\nkey ctrl-z\nkey ctrl-y\n"),
              std::string::npos);
    std::remove("model.kmb");
    RunOptions replay;
    replay.scriptPath = "session.script";
    ASSERT_EQ(runProgram(replay), 0);
    EXPECT_EQ(fileText("model.kmb"), saved);
}

// The window title's changed mark follows the steps: back at the spheres
// last saved there is no mark, forward again it comes back.
TEST_F(HistoryTest, TheTitlesChangedMarkFollowsTheSteps) {
    writeFile("base.kmb", " 1 \r\n0,0,0,1,0\r\n");
    ASSERT_EQ(runScript(loadScript("base.kmb") + placeAt("2 2")), 0);
    EXPECT_EQ(modelWindowTitle(), "Kemb - base.kmb *");
    ASSERT_EQ(runScript(loadScript("base.kmb") + placeAt("2 2") + undoKey), 0);
    EXPECT_EQ(modelWindowTitle(), "Kemb - base.kmb");
    ASSERT_EQ(runScript(loadScript("base.kmb") + placeAt("2 2") + undoKey + redoKey), 0);
    EXPECT_EQ(modelWindowTitle(), "Kemb - base.kmb *");
}
