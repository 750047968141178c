// The File menu through headless runs: Save, Load, Append and Clear of the
// model file, the backup file, the CTDS and Vivid exports, broken files and
// files that cannot be written.
#include "support/file_menu_scripts.h"
#include "support/kemb_test.h"
#include "support/store_snapshot.h"

#include "files/files.h"
#include "model/model.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "views/views.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

// A sphere placed with the key at the snapped cursor of the Front view.
std::string placeScript(float x, float y) {
    // The stream writes 1 as 1 and 1.25 as 1.25, so the script text stays as short as a
    // hand-written one. Points should lie on the snap grid, or the sphere lands beside them.
    std::ostringstream script;
    script << "at " << x << ' ' << y << "\nkey space\n";
    return script.str();
}
// The answer to the error trap's "Press ENTER".
const std::string pressEnter = "line\n";

// Binary mode hands over CR LF, a bare LF and Ctrl-Z as they are in the fixture; the tests depend
// on these bytes. An empty fixture gives an empty text.
std::string fixtureText(const std::string& name) {
    std::ifstream in(std::string(KEMB_TEST_DIR) + "/fixtures/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A model file of `count` spheres in one kemb.
std::string longModelText(int count) {
    // The text has the exact form that Save writes: a blank on both sides of the count, CR LF, and
    // numbers of at most seven digits without a leading zero. A loaded and saved model can
    // therefore be compared with it byte by byte.
    std::string text(1, ' ');
    text += std::to_string(count);
    text += " \r\n";
    for (int i = 0; i < count; ++i) {
        text += "1.234567,-2.345678,3.456789,.5,";
        text += i == 0 ? "0\r\n" : "1\r\n";
    }
    return text;
}

// The surface text that the Vivid export writes for a kemb. The scene test expects it plain for
// the first kemb and inside a comment for the second.
const char* const surfaceBlock = "surface = {\r\n"
                                 "        diffuse = 1 1 1;\r\n"
                                 "        ambient = 0 0 0;\r\n"
                                 "        specular = .2 .2 .2;\r\n"
                                 "        shine = 20 .5 .5 .5;\r\n"
                                 "        transparent = 0 0 0;\r\n"
                                 "        ior = 1.0;\r\n"
                                 "        fuzz = 0.0;\r\n"
                                 "        }\r\n";

// Gives the colours of the 19 panel columns as one hex digit per cell, so that 15 reads f, and a
// dot for a blank, whose text colour cannot be seen. Such a string lines up with the text of the
// row in the tables below.
std::string rowColours(int row) {
    std::string colours;
    for (int column = 62; column <= 80; ++column) {
        const char c = cellCharAt(row, column);
        colours += c == ' ' ? '.' : "0123456789abcdef"[cellColourAt(row, column)];
    }
    return colours;
}

// One expected row of the panel. The text is padded to the full 19 columns, so leftovers of an
// earlier menu make the comparison fail; null colours leave the colours unchecked.
struct PanelRow {
    int row;
    const char* text;
    const char* colours;
};

class FilesTest : public KembTest {
  protected:
    std::string text(int row) const { return textAt(row); }
    void expectPanel(const std::vector<PanelRow>& rows) const {
        for (const PanelRow& expected : rows) {
            SCOPED_TRACE(expected.row);
            EXPECT_EQ(textAt(expected.row), expected.text);
            if (expected.colours) {
                EXPECT_EQ(rowColours(expected.row), expected.colours);
            }
        }
    }
    // Holds while the error trap waits for ENTER, so the script must end right at the failing
    // command. Once the key is answered the Main Menu is back.
    void expectFileErrorShown() const {
        expectPanel({{14, "A File I/O error   ", nullptr},
                     {15, " has occurred.     ", nullptr},
                     {17, "Unable to          ", nullptr},
                     {18, " complete process. ", nullptr}});
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }
    // The names in a folder of the working folder.
    std::set<std::string> namesIn(const std::string& sub = ".") const {
        // A set, because the order of a directory listing is not fixed. Comparing the whole set
        // also catches temporary files left behind, which a check for single names would miss.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder / sub))
            names.insert(entry.path().filename().string());
        return names;
    }
    void copyFixture(const std::string& name) const { writeFile(name, fixtureText(name)); }
    // The store after a run of the script alone.
    StoreSnapshot storeAfter(const std::string& script) {
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function that
        // returns a snapshot cannot do.
        EXPECT_EQ(runScript(script), 0);
        return storeNow();
    }
};

// ------------------------------------------------------------- the menu ---

TEST_F(FilesTest, MenuRowsAndColours) {
    // The script ends with the menu open. The blank row 12 shows that the Main Menu heading has
    // been taken away.
    ASSERT_EQ(runScript("key f\n"), 0);
    expectPanel({
        {12, "                   ", "..................."},
        {14, "Files & such:      ", "fffff.f.fffff......"},
        {15, "Append file in     ", "f55555.5555.55....."},
        {16, "Clear              ", "f5555.............."},
        {17, "Load               ", "f555..............."},
        {18, "Quit               ", "f555..............."},
        {19, "Save               ", "f555..............."},
        {20, "Vivid Formatter    ", "f5555.555555555...."},
        {22, "Choice:            ", "5555555............"},
    });
}

TEST_F(FilesTest, ChoicesOutsideTheMenuDoNothing) {
    writeFile("m.kmb", " 1 \r\n0,0,0,.5,0\r\n");
    // The store as a plain load leaves it. The runs below load the same file and then give the
    // choice, so any difference comes from the choice.
    const StoreSnapshot before = storeAfter(loadScript("m.kmb"));
    for (const char* choice : {"q", "Q", "", "x", "quit", " ", "1"}) {
        SCOPED_TRACE(choice);
        ASSERT_EQ(runScript(loadScript("m.kmb") + "key f\n" + answer(choice)), 0);
        EXPECT_EQ(storeNow(), before);
        EXPECT_EQ(text(12), "Main Menu:         ");
        // No new name in the folder means that none of these choices started a save or an export.
        EXPECT_EQ(namesIn(), (std::set<std::string>{"m.kmb"}));
    }
}

// The first letter decides, in either case, so save and Sx both start a save.
TEST_F(FilesTest, LowerAndUpperCaseChoicesAlike) {
    for (const char* choice : {"s", "S", "save", "Sx"}) {
        SCOPED_TRACE(choice);
        // Takes away the file of the round before, which would otherwise pass for the result of
        // this one. Removing a name that is not there is no error, as in the first round.
        std::filesystem::remove(folder / "m.kmb");
        ASSERT_EQ(runScript(std::string("key f\n") + answer(choice) + "line m.kmb\nline\n"), 0);
        EXPECT_EQ(fileText("m.kmb"), " 0 \r\n");
    }
}

// ------------------------------------------------------------------ Save ---

TEST_F(FilesTest, SavePromptsInTheColourOfTheMenuAnswer) {
    // The script stops at the CTDS question, so row 25 shows the typed name between the two
    // prompts.
    ASSERT_EQ(runScript("key f\nline s\nline m.kmb\n"), 0);
    expectPanel({
        {23, "ENTER only if none.", "fffff.ffff.ff.fffff"},
        {24, "KEMB filename:     ", "ffff.fffffffff....."},
        {25, "m.kmb              ", "fffff.............."},
        {26, "CTDS filename:     ", "ffff.fffffffff....."},
    });
}

TEST_F(FilesTest, EmptyModelSavesOneLineAndLoadsBackEmpty) {
    ASSERT_EQ(runScript(saveScript("empty.kmb", "empty.ctd")), 0);
    EXPECT_EQ(fileText("empty.kmb"), " 0 \r\n");
    // The CTDS file is made even though there is nothing to put in it, so its presence is checked
    // apart from its text.
    EXPECT_TRUE(exists("empty.ctd"));
    EXPECT_EQ(fileText("empty.ctd"), "");
    EXPECT_EQ(text(12), "Main Menu:         ");

    // Loading a count of 0 over two spheres empties the model. The current kemb becomes 0 here,
    // where Clear leaves it at 1.
    ASSERT_EQ(runScript(placeScript(1, 1) + placeScript(2, 2) + loadScript("empty.kmb")), 0);
    EXPECT_EQ(model.nextSlot, 1.0f);
    EXPECT_EQ(model.currentKemb, 0.0f);
}

TEST_F(FilesTest, PlacedModelOfTwoKembsAndItsCtdsFile) {
    // The N key ends the first kemb, so the third sphere gets flag 0 in the model file and a
    // header of its own in the CTDS file. Numbers there take 13 columns with five decimals, and
    // the radius closes the line.
    ASSERT_EQ(runScript(placeScript(0, 0) + placeScript(1.25f, -2) + "key n\n" +
                        placeScript(-3, 4.5f) + saveScript("two.kmb", "two.ctd")),
              0);
    EXPECT_EQ(fileText("two.kmb"), " 3 \r\n"
                                   "0,0,0,.5,0\r\n"
                                   "1.25,-2,0,.5,1\r\n"
                                   "-3,4.5,0,.5,0\r\n");
    EXPECT_EQ(fileText("two.ctd"), "\r\n\r\n; Kemb 1 \r\n;\r\n"
                                   "      0.00000      0.00000      0.00000      0.50000\r\n"
                                   "      1.25000     -2.00000      0.00000      0.50000\r\n"
                                   "\r\n\r\n; Kemb 2 \r\n;\r\n"
                                   "     -3.00000      4.50000      0.00000      0.50000\r\n");
    // The two files asked for and nothing else: no temporary file stays after a good save.
    EXPECT_EQ(namesIn(), (std::set<std::string>{"two.kmb", "two.ctd"}));
}

// Numbers are written with up to seven digits. A half is rounded away from zero, 123456.25 to
// 123456.3 and 12345665 to 1.234567E+07. The exponent form starts where seven places no longer do:
// 12345678 and 1.5E-07 need it, while 0.0000001 fits as .0000001. A negative zero loses its sign.
TEST_F(FilesTest, NumberExamplesInTheRecords) {
    writeFile("in.kmb", " 4 \r\n"
                        ".5,-.5,100,2.75,0\r\n"
                        "1E-08,1E+07,12345678,1.5E-07,1\r\n"
                        "0.0000001,-1234.567,0.1,1e2,1\r\n"
                        "-0,123456.25,12345665,.015625,1\r\n");
    ASSERT_EQ(runScript(loadScript("in.kmb") + saveScript("out.kmb")), 0);
    EXPECT_EQ(fileText("out.kmb"), " 4 \r\n"
                                   ".5,-.5,100,2.75,0\r\n"
                                   "1E-08,1E+07,1.234568E+07,1.5E-07,1\r\n"
                                   ".0000001,-1234.567,.1,100,1\r\n"
                                   "0,123456.3,1.234567E+07,.015625,1\r\n");
}

TEST_F(FilesTest, EmptyModelNameSkipsTheModelFileButAsksForCtds) {
    // ENTER at the first name leaves out the model file alone; the next answer still goes to the
    // CTDS question.
    ASSERT_EQ(runScript(placeScript(2, 3) + saveScript("", "only.ctd")), 0);
    EXPECT_EQ(namesIn(), (std::set<std::string>{"only.ctd"}));
    EXPECT_EQ(fileText("only.ctd"),
              "\r\n\r\n; Kemb 1 \r\n;\r\n      2.00000      3.00000      0.00000      0.50000\r\n");
}

TEST_F(FilesTest, SaveOverwritesAnEarlierFileWhole) {
    // The earlier file is much longer than the five bytes that replace it, so a save that did not
    // cut the old text off would leave x characters behind.
    writeFile("m.kmb", std::string(5000, 'x'));
    ASSERT_EQ(runScript(saveScript("m.kmb")), 0);
    EXPECT_EQ(fileText("m.kmb"), " 0 \r\n");
    EXPECT_EQ(namesIn(), (std::set<std::string>{"m.kmb"}));
}

TEST_F(FilesTest, QuitWithSaveWritesTheModel) {
    // The two y answers lead from the Main Menu to the same two name questions as Save; the empty
    // one leaves out the CTDS file.
    ASSERT_EQ(runScript(placeScript(1, 1) + "key q\nline y\nline y\nline q.kmb\nline\n"), 0);
    EXPECT_EQ(fileText("q.kmb"), " 1 \r\n1,1,0,.5,0\r\n");
}

// A join flag is read as the nearest whole number, halves to even, and
// must fit 16 bits at both ends.
TEST_F(FilesTest, JoinFlagsFillSixteenBitsAndNoMore) {
    struct Case {
        const char* flag;
        bool read;
        int joinFlag;
    };
    // The halves decide on both sides of the limit. 32766.5 goes down to the even 32766 and fits,
    // 32767.5 goes up to 32768 and does not, and -32768.5 goes to the even -32768, which just
    // fits.
    const Case cases[] = {{"32767", true, 32767},     {"32768", false, 0},
                          {"-32768", true, -32768},   {"-32769", false, 0},
                          {"32766.5", true, 32766},   {"32767.5", false, 0},
                          {"-32768.5", true, -32768}, {"1e9", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        const auto spheres = readModelText(std::string(" 1 \r\n0,0,0,.5,") + c.flag + "\r\n", 1);
        // An ASSERT, since the value is used below and must not be touched when the text was
        // refused.
        ASSERT_EQ(spheres.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(spheres->at(0).joinFlag, c.joinFlag);
        }
    }
}

// Values that are not finite still give a file that Load reads.
TEST_F(FilesTest, NonFiniteValuesAreWrittenReadably) {
    const float infinity = std::numeric_limits<float>::infinity();
    // An infinity is written as the largest single value with its sign, and a value that is not a
    // number as 0. Seven digits round that largest value down to 3.402823E+38, so reading it back
    // does not overflow.
    const Sphere spheres[] = {{infinity, -infinity, std::numeric_limits<float>::quiet_NaN(), 0, 0},
                              {0, 0, 0, std::numeric_limits<float>::max(), 1}};
    // Fills the store directly, without a script, and modelFileText gives the text without a file.
    replaceStore(spheres);
    const std::string written = modelFileText();
    EXPECT_EQ(written, " 2 \r\n3.402823E+38,-3.402823E+38,0,0,0\r\n0,0,0,3.402823E+38,1\r\n");
    EXPECT_TRUE(readModelText(written, maxSpheres));
}

// ----------------------------------------------------------- Load, Append ---

TEST_F(FilesTest, LoadPromptsAndAnEmptyNameChangesNothing) {
    // Ends at the name question. Load has its prompts one row lower than Save.
    ASSERT_EQ(runScript("key f\nline l\n"), 0);
    expectPanel({
        {24, "ENTER only if none.", "fffff.ffff.ff.fffff"},
        {25, "KEMB filename:     ", "ffff.fffffffff....."},
    });
    // Two kembs, so that a wrongly reset kemb number would show in the snapshot as well as a lost
    // sphere.
    const std::string setup = placeScript(1, 1) + "key n\n" + placeScript(2, 2);
    const StoreSnapshot before = storeAfter(setup);
    for (const std::string& command : {loadScript(""), appendScript("")}) {
        ASSERT_EQ(runScript(setup + command), 0);
        EXPECT_EQ(storeNow(), before);
        EXPECT_EQ(text(12), "Main Menu:         ");
    }
}

TEST_F(FilesTest, HandWrittenFileLoads) {
    // LF and CR LF mixed, blanks around items, a record across two lines,
    // "+", the letter D, flags 2 and -1 that start kembs, text after the last
    // record, no final line end.
    copyFixture("model-hand-written.txt");
    ASSERT_EQ(runScript(loadScript("model-hand-written.txt")), 0);
    EXPECT_EQ(model.nextSlot, 5.0f);
    // Flag 1 alone continues a kemb. Records 1, 3 and 4 have the flags 0, 2 and -1 and start kembs
    // 1, 2 and 3, and the flags are stored as they were read.
    EXPECT_EQ(model.currentKemb, 3.0f);
    struct Slot {
        float x, y, z, radius;
        int joinFlag, kembNumber;
    };
    const Slot slots[] = {{0, 0, 0, 0.5f, 0, 1},
                          {1, 0.02f, -3, 1.5f, 1, 1},
                          {3, 3, 3, 2, 2, 2},
                          {-1, -1, -1, 0.25f, -1, 3}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(model.sphereX[i + 1], slots[i].x);
        EXPECT_EQ(model.sphereY[i + 1], slots[i].y);
        EXPECT_EQ(model.sphereZ[i + 1], slots[i].z);
        EXPECT_EQ(model.sphereRadius[i + 1], slots[i].radius);
        EXPECT_EQ(model.joinFlag[i + 1], slots[i].joinFlag);
        EXPECT_EQ(model.kembNumber[i + 1], slots[i].kembNumber);
    }
    // Loading leaves the radius for new spheres at 0.5, although the last record has 0.25.
    EXPECT_EQ(model.currentRadius, 0.5f);
}

TEST_F(FilesTest, SaveThenLoadGivesTheSameStore) {
    copyFixture("model-hand-written.txt");
    // Adds a kemb placed by hand to the loaded ones, so that both ways of filling the store go
    // through the file.
    const std::string setup =
        loadScript("model-hand-written.txt") + "key n\n" + placeScript(5, 5) + placeScript(6, 5);
    const StoreSnapshot before = storeAfter(setup);
    // Clear comes between Save and Load, so the values compared below must have come from the file
    // and cannot be left over in the store.
    ASSERT_EQ(
        runScript(setup + saveScript("again.kmb") + "key f\nline c\n" + loadScript("again.kmb")),
        0);
    const StoreSnapshot after = storeNow();
    for (int slot = 1; slot <= 6; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(after.x[slot], before.x[slot]);
        EXPECT_EQ(after.y[slot], before.y[slot]);
        EXPECT_EQ(after.z[slot], before.z[slot]);
        EXPECT_EQ(after.radius[slot], before.radius[slot]);
        EXPECT_EQ(after.joinFlag[slot], before.joinFlag[slot]);
    }
    // The file holds no kemb numbers. Load counts them again from the flags 0, 1, 2, -1, 0, 1.
    const int kembs[] = {1, 1, 2, 3, 4, 4};
    for (int slot = 1; slot <= 6; ++slot) EXPECT_EQ(after.kembNumber[slot], kembs[slot - 1]);
    EXPECT_EQ(after.nextSlot, 7.0f);
    EXPECT_EQ(after.currentKemb, 4.0f);
}

TEST_F(FilesTest, LoadDrawsEachSphereWithItsOwnRadius) {
    writeFile("m.kmb", " 3 \r\n10,10,0,2,0\r\n-10,10,0,2,1\r\n0,-10,0,1,0\r\n");
    // The current radius is set to 0.25, smaller than those in the file. Spheres drawn with it
    // would leave the points tested below unpainted.
    ASSERT_EQ(runScript("key r\nline 0.25\n" + loadScript("m.kmb")), 0);
    // Reads the pixel at a world point (h, v) of the view. The points are 1.5 from a centre of
    // radius 2 and 0.5 from one of radius 1, so they lie inside.
    const auto colourAt = [](float h, float v) {
        return pixelAt(worldToPixelX(h), worldToPixelY(v));
    };
    EXPECT_EQ(colourAt(10, 11.5f), 9);   // inside radius 2, off the join line
    EXPECT_EQ(colourAt(-10, 11.5f), 15); // joined: colour 15
    EXPECT_EQ(colourAt(0, 10), 4);       // the join
    EXPECT_EQ(colourAt(0, -9.5f), 9);
    // Drawing changes radius and colour from sphere to sphere; afterwards the user's radius and
    // the usual sphere colour must be in place again.
    EXPECT_EQ(model.currentRadius, 0.25f);
    EXPECT_EQ(view.sphereColour, 9);
}

TEST_F(FilesTest, LoadOverABiggerModelKeepsTheSlotsAboveIt) {
    writeFile("one.kmb", " 1 \r\n7,7,7,1,0\r\n");
    ASSERT_EQ(runScript(placeScript(1, 1) + placeScript(2, 2) + placeScript(3, 3) +
                        loadScript("one.kmb")),
              0);
    // Load writes the slots it has records for and lowers nextSlot. Slot 3 keeps its X and slot 2
    // its flag, so code must take nextSlot as the end of the model and not look for empty slots.
    EXPECT_EQ(model.nextSlot, 2.0f);
    EXPECT_EQ(model.sphereX[1], 7.0f);
    EXPECT_EQ(model.sphereX[3], 3.0f);
    EXPECT_EQ(model.joinFlag[2], 1);
}

TEST_F(FilesTest, AppendNumbersItsKembsOn) {
    writeFile("two.kmb", " 3 \r\n5,0,0,1,0\r\n6,0,0,1,1\r\n7,0,0,1,0\r\n");
    writeFile("joined.kmb", " 2 \r\n8,1,0,1,1\r\n9,1,0,1,0\r\n");
    const std::string setup = placeScript(1, 1) + placeScript(2, 1);
    // The placed spheres are kemb 1. The flags 0, 1, 0 of the file then give 2, 2 and 3, going on
    // from the current kemb.
    ASSERT_EQ(runScript(setup + appendScript("two.kmb")), 0);
    EXPECT_EQ(model.nextSlot, 6.0f);
    EXPECT_EQ(model.sphereX[3], 5.0f);
    EXPECT_EQ(model.sphereX[5], 7.0f);
    const int kembs[] = {1, 1, 2, 2, 3};
    for (int slot = 1; slot <= 5; ++slot) EXPECT_EQ(model.kembNumber[slot], kembs[slot - 1]);
    EXPECT_EQ(model.currentKemb, 3.0f);
    EXPECT_EQ(model.currentRadius, 0.5f);

    // A first sphere with flag 1 joins the last sphere of the model.
    ASSERT_EQ(runScript(setup + appendScript("joined.kmb")), 0);
    EXPECT_EQ(model.kembNumber[3], 1);
    EXPECT_EQ(model.kembNumber[4], 2);
    EXPECT_EQ(model.currentKemb, 2.0f);
    // At 5.5 the pixel is clear of both spheres, which reach to 2.5 and from 7 on, so colour 4 can
    // only be the join line.
    EXPECT_EQ(pixelAt(worldToPixelX(5.5f), worldToPixelY(1)), 4); // the join from (2, 1) to (8, 1)
}

TEST_F(FilesTest, AppendStopsAtTheLastSlot) {
    // One free slot is left. Two more spheres would need slot 5001 and are refused together, so
    // not even the first is stored; one sphere fits into slot 5000.
    writeFile("big.kmb", longModelText(4999));
    writeFile("one.kmb", " 1 \r\n1,2,3,1,0\r\n");
    writeFile("two.kmb", " 2 \r\n1,2,3,1,0\r\n1,2,3,1,1\r\n");
    const StoreSnapshot before = storeAfter(loadScript("big.kmb"));
    // The refusal waits for ENTER, hence the extra answer. The append that fits needs none.
    ASSERT_EQ(runScript(loadScript("big.kmb") + appendScript("two.kmb") + pressEnter), 0);
    EXPECT_EQ(storeNow(), before);
    EXPECT_EQ(beepsSounded(), 1);
    ASSERT_EQ(runScript(loadScript("big.kmb") + appendScript("one.kmb")), 0);
    // A full store has nextSlot one past the last slot.
    EXPECT_EQ(model.nextSlot, 5001.0f);
    EXPECT_EQ(model.sphereZ[5000], 3.0f);
    EXPECT_EQ(beepsSounded(), 0);
}

// Files as older programs wrote them: an empty item, a value too small for
// single precision, fractional flags and a Ctrl-Z after the last record.
TEST_F(FilesTest, FilesOfOlderProgramsLoad) {
    struct Slot {
        float x, y, z, radius;
        int joinFlag, kembNumber;
    };
    struct Case {
        const char* fixture;
        std::vector<Slot> slots;
    };
    const Case cases[] = {
        {"model-empty-item.txt", {{0, 0, 0, 0.5f, 0, 1}, {1, 0, 0, 0.5f, 1, 1}}},
        {"model-underflow-item.txt", {{0, 0, 3, 0.5f, 0, 1}, {1, 1, 1, 0, 1, 1}}},
        // Halves go to the even neighbour.
        {"model-fractional-flag.txt",
         {{0, 0, 0, 0.5f, 0, 1},
          {1, 0, 0, 0.5f, 1, 1},
          {2, 0, 0, 0.5f, 2, 2},
          {3, 0, 0, 0.5f, 2, 3}}},
        {"model-end-mark.txt", {{0, 0, 0, 0.5f, 0, 1}, {1, 0, 0, 0.5f, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        copyFixture(c.fixture);
        for (const bool append : {false, true}) {
            SCOPED_TRACE(append ? "Append" : "Load");
            // A run starts with an empty store, so Append shows the same slots as Load here.
            ASSERT_EQ(runScript(append ? appendScript(c.fixture) : loadScript(c.fixture)), 0);
            EXPECT_EQ(text(12), "Main Menu:         ");
            ASSERT_EQ(model.nextSlot, static_cast<float>(c.slots.size() + 1));
            for (std::size_t i = 0; i < c.slots.size(); ++i) {
                SCOPED_TRACE(i + 1);
                const int slot = static_cast<int>(i + 1);
                const Slot& expected = c.slots[i];
                EXPECT_EQ(model.sphereX[slot], expected.x);
                EXPECT_EQ(model.sphereY[slot], expected.y);
                EXPECT_EQ(model.sphereZ[slot], expected.z);
                EXPECT_EQ(model.sphereRadius[slot], expected.radius);
                EXPECT_EQ(model.joinFlag[slot], expected.joinFlag);
                // Append goes on from the current kemb, which is 1 at the start, so its first kemb
                // is 2. Load starts its count over and gives 1.
                EXPECT_EQ(model.kembNumber[slot], expected.kembNumber + (append ? 1 : 0));
            }
        }
    }
}

TEST_F(FilesTest, BrokenFilesAreRefusedWithTheModelUnchanged) {
    const char* broken[] = {
        "model-ends-before-count.txt", "model-ends-inside-record.txt",
        "model-word-item.txt",         "model-trailing-junk-item.txt",
        "model-end-mark-early.txt",    "model-beyond-single.txt",
        "model-nan-item.txt",          "model-inf-item.txt",
        "model-flag-out-of-range.txt", "model-fractional-count.txt",
        "model-negative-count.txt",    "model-count-above-store.txt",
        "model-empty-file.txt",        "model-no-count.txt",
    };
    copyFixture("model-hand-written.txt");
    // The N key raises the current kemb past that of the last sphere, so the snapshot also shows
    // whether a failed read resets it.
    const std::string setup = loadScript("model-hand-written.txt") + "key n\n";
    const StoreSnapshot before = storeAfter(setup);
    for (const char* name : broken) {
        SCOPED_TRACE(name);
        copyFixture(name);
        for (const std::string& command : {loadScript(name), appendScript(name)}) {
            // The first run stops at the message so that it can be read; the second answers it and
            // goes on, which shows that the program still works after the error.
            ASSERT_EQ(runScript(setup + command), 0);
            expectFileErrorShown();
            ASSERT_EQ(runScript(setup + command + pressEnter + saveScript("after.kmb")), 0);
            EXPECT_EQ(storeNow(), before);
            EXPECT_EQ(beepsSounded(), 1);
            // The good model in the form that Save gives it: 0.02 loses its leading zero, and the
            // odd flags 2 and -1 are kept.
            EXPECT_EQ(fileText("after.kmb"), " 4 \r\n"
                                             "0,0,0,.5,0\r\n"
                                             "1,.02,-3,1.5,1\r\n"
                                             "3,3,3,2,2\r\n"
                                             "-1,-1,-1,.25,-1\r\n");
        }
    }
}

TEST_F(FilesTest, MissingFileForLoad) {
    const std::string setup = placeScript(1, 1);
    const StoreSnapshot before = storeAfter(setup);
    // A name that does not exist ends in the same message as a broken file. As above, one run
    // stops there and another answers it to reach the Main Menu.
    ASSERT_EQ(runScript(setup + loadScript("nosuch.kmb")), 0);
    expectFileErrorShown();
    ASSERT_EQ(runScript(setup + loadScript("nosuch.kmb") + pressEnter), 0);
    EXPECT_EQ(storeNow(), before);
    EXPECT_EQ(text(12), "Main Menu:         ");
}

// ------------------------------------------------------------------ Clear ---

TEST_F(FilesTest, ClearThenUndo) {
    const std::string setup = placeScript(1, 1) + placeScript(2, 2) + "key n\n" + placeScript(3, 3);
    const StoreSnapshot before = storeAfter(setup);
    ASSERT_EQ(runScript(setup + "key f\nline c\n"), 0);
    EXPECT_EQ(model.nextSlot, 1.0f);
    // A cleared store looks like a new one: the current kemb is 1, slot 1 has flag 0 and the slots
    // after it flag 1. Coordinates and kemb numbers go back to 0, which Load does not do for slots
    // above its own.
    EXPECT_EQ(model.currentKemb, 1.0f);
    EXPECT_EQ(model.joinFlag[1], 0);
    for (int slot = 2; slot <= 4; ++slot) EXPECT_EQ(model.joinFlag[slot], 1);
    EXPECT_EQ(model.sphereX[3], 0.0f);
    EXPECT_EQ(model.kembNumber[3], 0);
    // The point is about 0.35 from the centre of the first sphere and so was inside its radius of
    // 0.5. Colour 0 shows that the picture was cleared with the store.
    EXPECT_EQ(pixelAt(worldToPixelX(1.25f), worldToPixelY(1.25f)), 0);
    // Undo must bring back the whole store, kemb numbers and flags included, as Clear changes all
    // of it.
    ASSERT_EQ(runScript(setup + "key f\nline c\nkey u\n"), 0);
    EXPECT_EQ(storeNow(), before);
}

// ------------------------------------------------------------ backup file ---

TEST_F(FilesTest, EditMenuWritesTheBackupFile) {
    // Opening the Edit menu is enough to write the backup; no edit and no save is needed. It has
    // the form of a model file.
    ASSERT_EQ(runScript(placeScript(1, 1) + placeScript(2, 2) + placeScript(3, 3) + "key e\n"), 0);
    EXPECT_EQ(fileText("kembtemp.$$$"), " 3 \r\n1,1,0,.5,0\r\n2,2,0,.5,1\r\n3,3,0,.5,1\r\n");
}

// ------------------------------------------------------ failing to write ---

// Each failure shows the file message, leaves an earlier file and no
// temporary file behind, skips the CTDS question and lets a later Save work.
TEST_F(FilesTest, SaveIntoAFolderNameOrAMissingFolderFails) {
    // The folder exists for the first name, which is the folder itself. The other names fail
    // because a folder on their way is missing, at the top or one level down.
    std::filesystem::create_directory(folder / "sub");
    writeFile("sub/m.kmb", "earlier");
    for (const std::string& badName :
         {std::string("sub"), std::string("nosuch/m.kmb"), std::string("sub/nosuch/m.kmb")}) {
        SCOPED_TRACE(badName);
        const std::string failing = placeScript(1, 1) + "key f\nline s\n" + answer(badName);
        ASSERT_EQ(runScript(failing), 0);
        expectFileErrorShown();
        // An answer meant for the CTDS question goes to "Press ENTER".
        ASSERT_EQ(runScript(failing + "line ctds.txt\n" + saveScript("good.kmb")), 0);
        EXPECT_EQ(fileText("good.kmb"), " 1 \r\n1,1,0,.5,0\r\n");
        // The missing ctds.txt shows that the answer after the failed name was not taken as a file
        // name.
        EXPECT_EQ(namesIn(), (std::set<std::string>{"sub", "good.kmb"}));
        EXPECT_EQ(namesIn("sub"), (std::set<std::string>{"m.kmb"}));
        EXPECT_EQ(fileText("sub/m.kmb"), "earlier");
        // Removed so that the next bad name has to produce its own good.kmb.
        std::filesystem::remove(folder / "good.kmb");
    }
}

TEST_F(FilesTest, NameTooLongFails) {
    // Linux file systems commonly allow 255 bytes for one name, so 300 cannot be created.
    const std::string name(300, 'n');
    try {
        writeModelFile(name);
        // Reached when the write returns normally. Without this line a missing error would let the
        // test pass, since the check of the code is inside the catch.
        ADD_FAILURE() << "no error raised";
    } catch (const KembError& error) {
        EXPECT_EQ(error.code, ErrorCode::badFileName);
    }
    EXPECT_TRUE(namesIn().empty());
}

// A new file in a folder that takes none; a file already there that the
// user may write is written in place (the binary faults test shows it).
TEST_F(FilesTest, SaveIntoAReadOnlyFolderFails) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    std::filesystem::create_directory(folder / "ro");
    writeFile("ro/m.kmb", "earlier");
    // Read and search rights without write: the folder can be listed and entered, but no name can
    // be added.
    std::filesystem::permissions(folder / "ro", std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
    ASSERT_EQ(runScript(placeScript(1, 1) + saveScript("ro/new.kmb", "ctds.txt") +
                        saveScript("good.kmb")),
              0);
    // The rights are given back before the folder is looked at, and so that it can be removed
    // later with its contents.
    std::filesystem::permissions(folder / "ro", std::filesystem::perms::owner_all);
    EXPECT_EQ(fileText("ro/m.kmb"), "earlier");
    EXPECT_EQ(namesIn("ro"), (std::set<std::string>{"m.kmb"}));
    EXPECT_EQ(fileText("good.kmb"), " 1 \r\n1,1,0,.5,0\r\n");
    // The answer ctds.txt went to the error message, not to the CTDS question, and the next Save
    // worked.
    EXPECT_FALSE(exists("ctds.txt"));
}

TEST_F(FilesTest, SaveOnAFullDiskFails) {
    // The reverse of the test above: mounting is a right of root, so an ordinary user skips this
    // one.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    const auto disk = folder / "disk";
    std::filesystem::create_directory(disk);
    // 64k is 65,536 bytes. The model of 5000 spheres takes 5000 records of 34 bytes, about 170,000
    // in all, so the write runs out of room on the way.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs mount here";
    }
    // Unmounts in the destructor, because a failing ASSERT returns from the middle of the test and
    // would pass over a call at its end.
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{disk.string()};
    // Written after the mount; before it, the file would lie in the folder underneath and be
    // hidden by the small disk.
    writeFile("disk/m.kmb", "earlier");
    writeFile("big.kmb", longModelText(5000));
    const std::string setup = loadScript("big.kmb");
    // The three writers in turn, model, CTDS and Vivid, each aimed at the same earlier file, which
    // has to survive with no partial file next to it.
    for (const std::string& command :
         {std::string("key f\nline s\nline disk/m.kmb\n"), saveScript("", "disk/m.kmb"),
          vividScript("disk/m.kmb", "", "")}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(runScript(setup + command), 0);
        expectFileErrorShown();
        EXPECT_EQ(fileText("disk/m.kmb"), "earlier");
        EXPECT_EQ(namesIn("disk"), (std::set<std::string>{"m.kmb"}));
        EXPECT_FALSE(exists("ctds.txt"));
    }
    // An answer meant for the CTDS question goes to "Press ENTER".
    ASSERT_EQ(runScript(setup + saveScript("disk/m.kmb", "ctds.txt") + saveScript("good.kmb")), 0);
    // The numbers have at most seven digits, so the saved file equals the text it was loaded from.
    EXPECT_EQ(fileText("good.kmb"), longModelText(5000));
    EXPECT_FALSE(exists("ctds.txt"));
}

// ------------------------------------------------------------------- CTDS ---

TEST_F(FilesTest, CtdsNumbersKembsInSlotOrder) {
    // Two N keys make the stored kemb number 3; the export counts 1, 2.
    ASSERT_EQ(runScript(placeScript(1, 2) + "key n\nkey n\n" + placeScript(-1.25f, 10.5f) +
                        saveScript("", "c.ctd")),
              0);
    // Makes sure that the store really has the gap in its numbers; without it the export below
    // would prove nothing.
    ASSERT_EQ(model.kembNumber[2], 3);
    EXPECT_EQ(fileText("c.ctd"), "\r\n\r\n; Kemb 1 \r\n;\r\n"
                                 "      1.00000      2.00000      0.00000      0.50000\r\n"
                                 "\r\n\r\n; Kemb 2 \r\n;\r\n"
                                 "     -1.25000     10.50000      0.00000      0.50000\r\n");
}

TEST_F(FilesTest, CtdsPointsBeforeTheFirstKembStartHaveNoHeader) {
    // The first sphere has flag 1, so no kemb has started when it is written. The second has flag
    // 0 and brings the header, which counts as Kemb 1.
    writeFile("m.kmb", " 2 \r\n1,0,0,.5,1\r\n-1.25,0,10.5,.25,0\r\n");
    ASSERT_EQ(runScript(loadScript("m.kmb") + saveScript("", "c.ctd")), 0);
    EXPECT_EQ(fileText("c.ctd"), "      1.00000      0.00000      0.00000      0.50000\r\n"
                                 "\r\n\r\n; Kemb 1 \r\n;\r\n"
                                 "     -1.25000      0.00000     10.50000      0.25000\r\n");
}

// ------------------------------------------------------------------ Vivid ---

TEST_F(FilesTest, VividPromptsAndColours) {
    // The empty answer stands for no merge file, and the script stops at the Connect question.
    // Rows 14 and 22 are blank where the File menu had text.
    ASSERT_EQ(runScript("key f\nline v\nline s.viv\nline\n"), 0);
    expectPanel({
        {14, "                   ", nullptr},
        {15, "Vivid formatter:   ", "fffff.ffffffffff..."},
        {17, "ENTER only if none.", "55555.5555.55.55555"},
        {18, "VIVID filename:    ", "55555.555555555...."},
        {19, "s.viv              ", "55555.............."},
        {20, "STUDIO Merge file: ", "555555.55555.55555."},
        {21, "ENTER only if none ", "55555.5555.55.5555."},
        {22, "                   ", nullptr},
        {23, "Connect (Y/n)      ", "5555555.55555......"},
    });
}

TEST_F(FilesTest, VividSceneOfTwoKembsWithConesAndAMergeFile) {
    writeFile("m.kmb", " 3 \r\n1,2,3,.5,0\r\n-12.5,0,.25,.25,1\r\n0,0,0,1,0\r\n");
    // The merge text has a bare LF and no end on its last line. In the scene both lines end with
    // CR LF.
    writeFile("studio.txt", "camera = {\r\n}\nlight = { }");
    ASSERT_EQ(runScript(loadScript("m.kmb") + vividScript("scene.viv", "studio.txt", "")), 0);
    // Y and Z change places in the scene: the sphere at (1, 2, 3) has its centre at 1, 3, 2. A
    // cone goes from the sphere before to the joined one with both radii, and is written ahead of
    // the joined sphere. The third sphere starts a kemb and has no cone.
    const std::string expected =
        std::string("camera = {\r\n}\r\nlight = { }\r\n") + "\r\n//   Kemb 1\r\n\r\n\r\n" +
        surfaceBlock + "\r\n" +
        "sphere = { center =       1.00000      3.00000      2.00000; radius =    0.50000; }\r\n"
        "cone = { apex =      1.00000      3.00000      2.00000;apex_radius =    0.50000;"
        "base =    -12.50000      0.25000      0.00000; base_radius =    0.25000; }\r\n"
        "sphere = { center =     -12.50000      0.25000      0.00000; radius =    0.25000; }\r\n" +
        "\r\n//   Kemb 2\r\n\r\n\r\n/*\r\n" + surfaceBlock + "*/\r\n\r\n" +
        "sphere = { center =       0.00000      0.00000      0.00000; radius =    1.00000; }\r\n";
    EXPECT_EQ(fileText("scene.viv"), expected);

    // Line lengths without the line end.
    std::istringstream lines(fileText("scene.viv"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t length = line.rfind("cone", 0) == 0     ? 155
                                   : line.rfind("sphere", 0) == 0 ? 84
                                                                  : line.size();
        EXPECT_EQ(line.size(), length) << line;
    }
    EXPECT_EQ(namesIn(), (std::set<std::string>{"m.kmb", "studio.txt", "scene.viv"}));
}

TEST_F(FilesTest, VividConnectAnswers) {
    writeFile("m.kmb", " 3 \r\n0,0,0,1,0\r\n1,0,0,1,1\r\n2,0,0,1,1\r\n");
    struct Case {
        const char* answer;
        int cones;
    };
    // Three spheres in one kemb have two joins and so two cones. An empty answer means yes, as
    // does a first letter y in either case; x counts as no, just like n.
    const Case cases[] = {{"", 2}, {"y", 2}, {"Yes", 2}, {"n", 0}, {"x", 0}, {"N", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_EQ(runScript(loadScript("m.kmb") + vividScript("s.viv", "", c.answer)), 0);
        const std::string scene = fileText("s.viv");
        int cones = 0;
        // Counts the cones by their opening text, starting one character further on after a find.
        for (std::size_t at = scene.find("cone = "); at != std::string::npos;
             at = scene.find("cone = ", at + 1)) {
            ++cones;
        }
        EXPECT_EQ(cones, c.cones);
        EXPECT_EQ(files.connectJoins, c.cones > 0 ? 1 : 0);
    }
}

TEST_F(FilesTest, VividOfAnEmptyStore) {
    // With no spheres the scene is the merge text alone, its blank line included. Without a merge
    // file it is an empty file, which is still made.
    writeFile("studio.txt", "a\r\n\r\nb\r\n");
    ASSERT_EQ(runScript(vividScript("s.viv", "studio.txt", "")), 0);
    EXPECT_EQ(fileText("s.viv"), "a\r\n\r\nb\r\n");
    ASSERT_EQ(runScript(vividScript("e.viv", "", "")), 0);
    EXPECT_TRUE(exists("e.viv"));
    EXPECT_EQ(fileText("e.viv"), "");
}

TEST_F(FilesTest, VividMergeFileEndsAtCtrlZ) {
    struct Case {
        const char* merge;
        const char* scene;
    };
    // Text before the mark on its line is kept and gets a line end, as b does; a mark at the start
    // of a line adds no line at all. The blank after \x1a also ends the hex escape, which would
    // otherwise take in a following a or c.
    const Case cases[] = {
        {"a\r\nb\x1a c\r\nd\r\n", "a\r\nb\r\n"},
        {"a\r\n\x1a\r\nd\r\n", "a\r\n"},
        {"\x1a a\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge);
        writeFile("studio.txt", c.merge);
        ASSERT_EQ(runScript(vividScript("s.viv", "studio.txt", "")), 0);
        EXPECT_EQ(fileText("s.viv"), c.scene);
    }
}

TEST_F(FilesTest, VividWithoutASceneNameWritesNothing) {
    // The empty scene name goes straight back to the Main Menu, with no question about a merge
    // file or joins.
    ASSERT_EQ(runScript("key f\nline v\nline\n"), 0);
    EXPECT_TRUE(namesIn().empty());
    EXPECT_EQ(text(12), "Main Menu:         ");
}

TEST_F(FilesTest, MissingMergeFileLeavesTheEarlierScene) {
    writeFile("s.viv", "earlier");
    const std::string setup = placeScript(1, 1) + vividScript("s.viv", "nosuch.txt", "");
    // The earlier scene must survive, so it may not be emptied or replaced before the merge file
    // has been found.
    ASSERT_EQ(runScript(setup), 0);
    expectFileErrorShown();
    ASSERT_EQ(runScript(setup + pressEnter), 0);
    EXPECT_EQ(fileText("s.viv"), "earlier");
    EXPECT_EQ(namesIn(), (std::set<std::string>{"s.viv"}));
    // After the message is answered the same scene name can be written. The first 15 characters
    // are an empty line and the line of the first kemb, which shows that the earlier text is gone.
    ASSERT_EQ(runScript(setup + pressEnter + vividScript("s.viv", "", "n")), 0);
    EXPECT_EQ(fileText("s.viv").substr(0, 15), "\r\n//   Kemb 1\r\n");
}

} // namespace
