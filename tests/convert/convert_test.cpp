// `kemb convert` and `kemb render` run as a user runs them: the real binary
// with a command line. Their files are compared with what the File menu
// writes for the same model in a headless session, their POV-Ray scenes are
// rendered by the real povray, and their failures are checked for the exit
// status, the message and the files they leave.
#include "support/file_menu_scripts.h"
#include "support/kemb_test.h"
#include "support/run_binary.h"
#include "support/small_disk.h"

#include "files/files.h"
#include "model/model.h"
#include "platform/command_services.h"
#include "platform/platform.h"

#include <png.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// Reads a file of the source tree by its path from the folder above the tests, byte for byte. A
// file that does not open gives an empty string and no failure here; it shows later, as when a
// manual page without text fails the lookup of every option.
std::string sourceText(const std::string& path) {
    std::ifstream in(std::string(KEMB_TEST_DIR) + "/../" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A model file of one sphere a line: x, y, z, radius, flag.
struct Sphere {
    float x, y, z, radius;
    // 1 joins this sphere to the one on the line before, 0 starts a new kemb. In a pair it is
    // therefore the second sphere's flag that asks for the cone.
    int flag;
};
std::string modelText(const std::vector<Sphere>& spheres) {
    std::ostringstream text;
    // Nine significant digits are enough to give back any single-precision float exactly. With the
    // stream's default of six, 123456.7f would be written as 123457 and the scene test could not
    // find its number again.
    text.precision(9);
    // The count comes from the list, so the file always agrees with itself; a count line that
    // promises more spheres than follow is refused, which the failure test shows with broken.kmb.
    text << ' ' << spheres.size() << " \r\n";
    for (const Sphere& s : spheres)
        text << s.x << ',' << s.y << ',' << s.z << ',' << s.radius << ',' << s.flag << "\r\n";
    return text.str();
}

// Asked before each use of the real renderer, so that a machine without POV-Ray still runs the
// checks of the built-in engine.
bool povrayInstalled() {
    return programOnPath("povray");
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". An empty word would match at every position and once more at the end.
std::size_t countOf(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

struct Picture {
    int width = 0, height = 0;
    // Three bytes a pixel, row after row without padding; the index in at() depends on this
    // layout.
    std::vector<std::uint8_t> rgb;
    // Packs a pixel as 0xRRGGBB so that two pixels compare as one number. Nothing checks the
    // range: x must be below width and y below height, and for this reason tests that compute a
    // position assert the picture's size first.
    std::uint32_t at(int x, int y) const {
        // For a picture 480 wide, pixel (2, 1) starts at byte (1 * 480 + 2) * 3 = 1446. The casts
        // come before the products, so the arithmetic is done in std::size_t and not in int.
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return std::uint32_t(rgb[i]) << 16 | std::uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

class ConvertTest : public KembTest {
  protected:
    // The names directly in the test's folder, directories included but not what they hold.
    // Comparing the whole set finds leftovers under any name, a temporary file as well as an
    // output.
    std::set<std::string> namesHere() const {
        std::set<std::string> names;
        // The iteration order of a directory is unspecified; the set sorts the names, so the
        // comparisons do not depend on it.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }
    Picture picture(const std::string& name) const {
        Picture p;
        // An ASSERT macro returns without a value and cannot stand in a function that returns a
        // Picture. A failed decode is recorded here and the test runs on with whatever p then
        // holds.
        EXPECT_TRUE(decodePng(fileText(name), p.width, p.height, p.rgb)) << name;
        return p;
    }
};

// ------------------------------------------------ the same bytes as the menu ---

TEST_F(ConvertTest, VividCtdsAndModelFilesAreTheFileMenus) {
    // The README's picture, saved by the program; a hand-written file with
    // odd flags and number forms; a model that holds no sphere.
    ASSERT_EQ(runScript(sourceText("docs/screenshot.script") + saveScript("readme.kmb")), 0);
    // The fixture lies in the source tree, so its bytes are copied into the test's folder, where
    // both the session and the binary open it as hand.kmb.
    std::ifstream handWritten(std::string(KEMB_TEST_DIR) + "/fixtures/model-hand-written.txt",
                              std::ios::binary);
    std::ostringstream handText;
    handText << handWritten.rdbuf();
    writeFile("hand.kmb", handText.str());
    writeFile("empty.kmb", " 0 \r\n");
    writeFile("merge.txt", "camera = { eye = 0 -100 0 }\nlight = { direction = 1 1 1 }");

    struct Case {
        const char* model;
        const char* merge;   // "" for none
        const char* connect; // the answer to "Connect (Y/n)"
        const char* options; // the same answers on the command line
    };
    // Each row states one choice twice. An empty answer to Connect goes with no option because
    // cones are the default; "n" and "no" both go with --no-cones. The --merge option appears with
    // a space and with an equals sign, so both spellings are covered.
    const Case cases[] = {
        {"readme.kmb", "", "", ""},
        {"readme.kmb", "merge.txt", "n", "--merge merge.txt --no-cones"},
        {"hand.kmb", "merge.txt", "y", "--merge merge.txt"},
        {"hand.kmb", "", "no", "--no-cones"},
        {"empty.kmb", "merge.txt", "", "--merge=merge.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.options);
        // One session loads the model and writes all three reference files. They are named menu.*
        // and the binary's are named out.*, so a comparison cannot read the same file twice; the
        // next case writes over both sets.
        ASSERT_EQ(runScript(loadScript(c.model) + vividScript("menu.vivid", c.merge, c.connect) +
                            saveScript("menu.kmb", "menu.ctds")),
                  0);
        const BinaryRun vivid =
            runKembBinary(std::string("convert ") + c.model + " out.vivid " + c.options);
        EXPECT_EQ(vivid.status, 0) << vivid.errors;
        EXPECT_EQ(vivid.errors, "");
        EXPECT_EQ(fileText("out.vivid"), fileText("menu.vivid"));
        // The capital extension also checks that the format is recognised from the name whatever
        // its case.
        EXPECT_EQ(runKembBinary(std::string("convert ") + c.model + " out.CTDS").status, 0);
        EXPECT_EQ(fileText("out.CTDS"), fileText("menu.ctds"));
        EXPECT_EQ(runKembBinary(std::string("convert ") + c.model + " out.kmb").status, 0);
        // The reference is the File menu's saved copy and not the input: hand.kmb has number forms
        // of its own, which a save need not reproduce.
        EXPECT_EQ(fileText("out.kmb"), fileText("menu.kmb"));
        // Standard output takes the same bytes.
        const BinaryRun piped =
            runKembBinary(std::string("convert ") + c.model + " - --format ctds");
        // The name "-" has no extension to choose a format by, so --format is needed here; without
        // it the same command is among the refused ones in the next test.
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(piped.output, fileText("menu.ctds"));
    }
}

// ------------------------------------------------------------ failures ---

TEST_F(ConvertTest, BadCommandLinesGiveStatusTwoAndWriteNothing) {
    // The input exists and is valid, so a refusal can only come from the command line. There is no
    // merge.txt: a .pov output with --merge has to be refused for the combination (status 2), not
    // for the absent file (status 1).
    writeFile("m.kmb", modelText({{1, 2, 3, 0.5f, 0}}));
    // Most lines break one rule each: the number of names, the output's extension, an option that
    // the format or command does not take, or a value out of range. Among the cameras, an eye at
    // 0,9,0 looking at 0,0,0 looks straight along the sky direction <0, 1, 0>, which leaves its
    // sideways direction undefined, and an eye equal to its look point has no direction at all.
    const char* const lines[] = {
        "convert",
        "convert m.kmb",
        "convert m.kmb a.pov b.pov",
        "convert m.kmb out.xyz",
        "convert m.kmb out",
        "convert m.kmb - ",
        "convert m.kmb out.pov --format nope",
        "convert m.kmb out.pov --bogus",
        "convert m.kmb out.pov --merge merge.txt",
        "convert m.kmb out.kmb --no-cones",
        "convert m.kmb out.vivid --camera fit",
        "convert m.kmb out.pov --camera side",
        "convert m.kmb out.pov --window 0 0",
        "convert m.kmb out.pov --window 0 0 0",
        "convert m.kmb out.pov --window 0 x 25",
        "convert m.kmb out.pov --no-cones=1",
        "render m.kmb out.png --size 0x10",
        "render m.kmb out.png --size 100",
        "render m.kmb out.png --size 4097x10",
        "render m.kmb out.png --views --size 64x64",
        "render m.kmb out.png --format pov",
        "render m.kmb out.jpg",
        "render m.kmb out.png.JPEG --views",
        "render m.kmb picture",
        "render m.kmb .png",
        "render m.kmb out.png --engine fast",
        "render m.kmb out.png --eye 1,2 --look 0,0,0",
        "render m.kmb out.png --eye 1,2,3",
        "render m.kmb out.png --look 1,2,3",
        "render m.kmb out.png --angle 30",
        "render m.kmb out.png --eye 0,0,-9 --look 0,0,0 --angle 180",
        "render m.kmb out.png --eye 0,9,0 --look 0,0,0",
        "render m.kmb out.png --eye 1,1,1 --look 1,1,1",
        "render m.kmb out.png --eye 0,0,-9 --look 0,0,0 --camera fit",
        "render m.kmb out.png --views --engine povray",
        "render m.kmb out.png --views --transparent",
        "convert m.kmb out.kmb --eye 0,0,-9 --look 0,0,0",
        "convert m.kmb out.pov --engine builtin",
        "convert m.kmb out.vivid --transparent",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const BinaryRun run = runKembBinary(line);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.errors.find("--help"), std::string::npos) << run.errors;
        // Standard output stays empty because it can be the converted file itself when OUT is "-";
        // messages belong on the error stream.
        EXPECT_EQ(run.output, "");
    }
    // Checked once after all the lines, since a file written by any of them would still be here.
    EXPECT_EQ(namesHere(), (std::set<std::string>{"m.kmb"}));
}

TEST_F(ConvertTest, FilesThatFailGiveStatusOneAndLeaveNothingBehind) {
    writeFile("m.kmb", modelText({{1, 2, 3, 0.5f, 0}, {2, 2, 3, 0.5f, 1}}));
    writeFile("broken.kmb", " 3 \r\n1,2,3,.5,0\r\n");
    // Several cases name this file as their output. Its known content shows whether a run that
    // fails on its input has already truncated or replaced it.
    writeFile("earlier.pov", "earlier");
    std::filesystem::create_directory(folder / "sub");
    struct Case {
        const char* line;
        const char* named;  // what the message says could not be done
        const char* reason; // the system's words, or ours
    };
    // The redirections in two of the lines are shell syntax. Writing to /dev/full fails with "No
    // space left on device", which gives a failing standard output without filling a disk. For the
    // directory sub as an output the reason is left empty, so that any wording is taken.
    const Case cases[] = {
        {"convert missing.kmb earlier.pov", "read 'missing.kmb'", "No such file or directory"},
        {"convert broken.kmb earlier.pov", "read 'broken.kmb'",
         "the count line says 3 spheres, the file holds 1"},
        {"convert - earlier.pov <broken.kmb", "read standard input", "the count line says 3"},
        {"convert sub earlier.pov", "read 'sub'", "Is a directory"},
        {"convert m.kmb out.vivid --merge missing.txt", "read 'missing.txt'", "No such file"},
        {"convert m.kmb nowhere/out.pov", "write 'nowhere/out.pov'", "No such file or directory"},
        {"convert m.kmb sub --format pov", "write 'sub'", ""},
        {"render missing.kmb out.png --views", "read 'missing.kmb'", "No such file or directory"},
        {"render m.kmb nowhere/out.png --views", "write 'nowhere/out.png'", "No such file"},
        {"convert m.kmb - --format pov >/dev/full", "write standard output", "No space left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const BinaryRun run = runKembBinary(c.line);
        EXPECT_EQ(run.status, 1);
        // Position 0 means that the message begins with these words, with nothing printed ahead of
        // them.
        EXPECT_EQ(run.errors.find("kemb: cannot " + std::string(c.named) + ": "), 0u) << run.errors;
        // An empty reason is found at position 0 of any text, so that case checks no more than the
        // start of the message.
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
        // Exactly one line break: one failure is reported in one line and not again by each layer
        // it passes through.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_EQ(fileText("earlier.pov"), "earlier");
        EXPECT_EQ(namesHere(),
                  (std::set<std::string>{"m.kmb", "broken.kmb", "earlier.pov", "sub"}));
        // The set of names above does not look inside sub, so a temporary file left there needs
        // its own check.
        EXPECT_TRUE(std::filesystem::is_empty(folder / "sub"));
    }
}

TEST_F(ConvertTest, AFullDiskLeavesTheEarlierOutputAsItWas) {
    // The disk is a folder inside the test's folder, so the outputs can be named by relative paths
    // such as disk/m.pov while big.kmb stays outside and takes none of the small space.
    const auto disk = folder / "disk";
    const SmallDisk small(disk);
    if (!small.mounted()) GTEST_SKIP() << "a small disk needs root and tmpfs";
    std::vector<Sphere> spheres;
    // The largest model the program holds, to make each output outgrow the disk. Every seventh
    // sphere, from the first on, has flag 0, so the file has many short kembs with joins between
    // their spheres.
    for (int i = 0; i < maxSpheres; ++i)
        spheres.push_back({i * 0.25f, 1.5f, -2, 0.5f, i % 7 ? 1 : 0});
    writeFile("big.kmb", modelText(spheres));
    for (const char* out : {"disk/m.pov", "disk/m.vivid", "disk/m.kmb"}) {
        SCOPED_TRACE(out);
        writeFile(out, "earlier");
        const BinaryRun run = runKembBinary(std::string("convert big.kmb ") + out);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
        EXPECT_EQ(fileText(out), "earlier");
        // One entry is left, the earlier output: a partly written file must be gone too, or the
        // disk would stay full after the failure.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk),
                                std::filesystem::directory_iterator()),
                  1);
        // Makes room again and brings the disk back to no files, so that the count of one holds
        // for the next format.
        std::filesystem::remove(folder / out);
    }
}

// ------------------------------------------------------- the POV scene ---

TEST_F(ConvertTest, SceneCamerasAndNumbers) {
    // The values are chosen for their printing: 0.1f is not exactly a tenth and must still come
    // out as 0.1, 1e-8 needs an exponent, and 123456.7 needs seven digits.
    writeFile("m.kmb", modelText({{0.1f, -2.5f, 1e-8f, 0.5f, 0}, {123456.7f, 3, 4, 2, 1}}));
    ASSERT_EQ(runKembBinary("convert m.kmb m.pov").status, 0);
    const std::string scene = fileText("m.pov");
    // With 0 as the last position rfind can match at the start alone, so this tests a prefix.
    EXPECT_EQ(scene.rfind("#version 3.7;\n", 0), 0u);
    EXPECT_NE(scene.find("global_settings { assumed_gamma 1.0 }"), std::string::npos);
    // The start-up window: the eye's shear and a camera spanning 480/479 of
    // the window's 50 units.
    EXPECT_NE(scene.find("matrix <1, 0, 0, 0, 1, 0, 0.159333333, 0.159333333, 1, 0, 0, 0>"),
              std::string::npos);
    // The eye's distance explains the shear: each entry is (239 - centre) / 1500. The start-up
    // window is centred on 0, so both are 239 / 1500 = 0.159333333.
    EXPECT_NE(scene.find("location <0, 0, -1500>"), std::string::npos);
    // 50 * 480 / 479 = 50.1043841. The window's 50 units run from the first pixel to the last,
    // which is 479 steps, while the picture is 480 pixels wide.
    EXPECT_NE(scene.find("up <0, 50.1043841, 0>"), std::string::npos);
    // Shortest numbers that give back each float.
    EXPECT_NE(scene.find("sphere { <0.1, -2.5, 1e-08>, 0.5 }"), std::string::npos) << scene;
    EXPECT_NE(scene.find("sphere { <123456.7, 3, 4>, 2 }"), std::string::npos);
    EXPECT_EQ(countOf(scene, "#declare KembTexture"), 8u);

    ASSERT_EQ(runKembBinary("convert m.kmb w.pov --window -10 20 5").status, 0);
    const std::string windowed = fileText("w.pov");
    // The same shear for a window centred on (-10, 20): (239 + 10) / 1500 = 0.166 across and (239
    // - 20) / 1500 = 0.146 upwards.
    EXPECT_NE(windowed.find("0, 1, 0, 0.166, 0.146, 1, 0, 0, 0>"), std::string::npos) << windowed;
    EXPECT_NE(windowed.find("location <-10, 20, -1500>"), std::string::npos);

    ASSERT_EQ(runKembBinary("convert m.kmb f.pov --camera fit").status, 0);
    const std::string fit = fileText("f.pov");
    EXPECT_EQ(fit.find("KembView"), std::string::npos);
    EXPECT_NE(fit.find("camera {"), std::string::npos);
}

TEST_F(ConvertTest, TangentConesAndTheJoinsThatHaveNone) {
    struct Case {
        const char* what;
        Sphere from, to;
        const char* cone; // the cone written, or "" for none
    };
    // For radii 2 and 1 with centres 4 apart, the sine of the cone's slope is (2 - 1) / 4 = 0.25.
    // The circles of contact lie 2 * 0.25 = 0.5 and 1 * 0.25 = 0.25 along the axis from their
    // centres, hence x = 0.5 and 4.25, and their radii are 2 and 1 times sqrt(1 - 0.0625) =
    // 0.968245837. A radius of -2 has to give the same cone as 2.
    const Case cases[] = {
        {"tangent to both",
         {0, 0, 0, 2, 0},
         {4, 0, 0, 1, 1},
         "cone { <0.5, 0, 0>, 1.93649167, <4.25, 0, 0>, 0.968245837 open }"},
        {"equal radii",
         {0, 0, 0, 1, 0},
         {0, 3, 0, 1, 1},
         "cone { <0, 0, 0>, 1, <0, 3, 0>, 1 open }"},
        {"negative radius",
         {0, 0, 0, -2, 0},
         {4, 0, 0, 1, 1},
         "cone { <0.5, 0, 0>, 1.93649167, <4.25, 0, 0>, 0.968245837 open }"},
        {"coincident centres", {1, 1, 1, 1, 0}, {1, 1, 1, 2, 1}, ""},
        {"coincident equal spheres", {1, 1, 1, 1, 0}, {1, 1, 1, 1, 1}, ""},
        {"nested", {0, 0, 0, 3, 0}, {1, 0, 0, 1, 1}, ""},
        {"touching inside", {0, 0, 0, 3, 0}, {2, 0, 0, 1, 1}, ""},
        {"nearly nested", {0, 0, 0, 3, 0}, {2.000001f, 0, 0, 1, 1}, ""},
        {"ends that meet as written", {1e7f, 0, 0, 1.5f, 0}, {1e7f + 1, 0, 0, 0.5001f, 1}, ""},
        {"to a sphere of radius 0", {0, 0, 0, 1, 0}, {3, 0, 0, 0, 1}, ""},
        {"not joined", {0, 0, 0, 1, 0}, {3, 0, 0, 1, 0}, ""},
    };
    // No tangent cone exists once the centres are no further apart than the radii differ. Just
    // beyond that the cone degenerates: in "nearly nested" its ends are about 0.000002 apart. At x
    // = 1e7 the ends are about 10000001.49985 and 10000001.50005, different numbers that both
    // become 10000001.5 when written with nine digits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("m.kmb", modelText({c.from, c.to}));
        ASSERT_EQ(runKembBinary("convert m.kmb m.pov").status, 0);
        const std::string scene = fileText("m.pov");
        // Two spheres can give one cone at most, so the count also catches a cone written twice,
        // which the text search below would miss.
        EXPECT_EQ(countOf(scene, "cone {"), std::string(c.cone).empty() ? 0u : 1u) << scene;
        if (*c.cone) {
            EXPECT_NE(scene.find(c.cone), std::string::npos) << scene;
        }
        // Run for every case, so the option is seen to remove the cones that the first scene had.
        ASSERT_EQ(runKembBinary("convert m.kmb n.pov --no-cones").status, 0);
        EXPECT_EQ(countOf(fileText("n.pov"), "cone {"), 0u);
    }
}

// The pixel of a square render of `size` through the window (0, 0,
// half-size 25) that shows the world point (x, y) of the plane z = 0, and
// the pixel of a sphere's centre as the preview projects it.
void pixelOf(double x, double y, int size, int& column, int& row) {
    const double span = 50.0 * 480.0 / 479.0;
    // Worked for x = 10, size 96: (10 + 25.052) / 50.104 * 96 = 67.2, column 67. std::floor
    // matters left of the window: -0.5 becomes -1, which the caller's range check refuses, while a
    // plain cast would give column 0.
    column = int(std::floor((x + span / 2) / span * size));
    // Rows count downwards while y grows upwards, hence the subtraction: y = 5 at size 96 gives
    // 38.4, row 38.
    row = int(std::floor((span / 2 - y) / span * size));
}
void projectedPixel(const Sphere& s, int size, int& column, int& row) {
    // The eye is 1500 in front of the plane z = 0. A sphere behind the plane shrinks towards the
    // point (239, 239), one in front moves away from it: z = -40 gives 1500 / 1460 = 1.0274, so x
    // = 5 lands at 239 - 234 * 1.0274 = -1.4. At z = 0 the factor is 1 and nothing moves. z must
    // not be -1500.
    const double shrink = 1500.0 / (s.z + 1500.0);
    pixelOf(239.0 + (s.x - 239.0) * shrink, 239.0 + (s.y - 239.0) * shrink, size, column, row);
}

TEST_F(ConvertTest, BothEnginesRenderEachSphereWhereThePreviewDrawsIt) {
    // Away from z = 0 the preview moves a sphere: (-30, 10, 50) is drawn
    // at (-21.3, 17.4), (5, 2, -40) at (-1.4, -4.5).
    const std::vector<Sphere> spheres = {
        {-18, -18, 0, 1.5f, 0}, {-30, 10, 50, 2, 0}, {5, 2, -40, 1, 0},
        {10, 5, 0, 1, 0},       {14, 5, 0, 1, 1},    {12, 18, 20, 1.5f, 0},
    };
    writeFile("m.kmb", modelText(spheres));
    // Must agree with the 96x96 in the command line below, since the expected pixels are computed
    // from it.
    constexpr int size = 96;
    for (const char* engine : {"builtin", "povray"})
        for (const char* cones : {"", " --no-cones"}) {
            SCOPED_TRACE(std::string(engine) + cones);
            const bool povray = std::string(engine) == "povray";
            // Leaves out this engine alone; skipping the whole test would also drop the checks of
            // the built-in one.
            if (povray && !povrayInstalled()) {
                std::printf("povray is not installed (scripts/install-deps.sh): not tried\n");
                continue;
            }
            const BinaryRun run = runKembBinary(
                std::string("render m.kmb m.png --size 96x96 --engine ") + engine + cones);
            ASSERT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(run.errors.find("Warning"), std::string::npos) << run.errors;
            // The word is expected from POV-Ray and must be absent otherwise, so a run that used
            // the wrong engine is noticed even if its picture is right.
            EXPECT_EQ(run.errors.find("Rendered") != std::string::npos, povray) << run.errors;
            const Picture p = picture("m.png");
            // Asserted, not just expected: the pixel lookups below index the bytes without a range
            // check.
            ASSERT_EQ(p.width, size);
            ASSERT_EQ(p.height, size);
            // The corner shows about (-25, 25). The nearest sphere is drawn around (-21.3, 17.4)
            // with a radius near 2, so the corner is background.
            const std::uint32_t background = p.at(0, 0);
            int column = 0, row = 0;
            for (const Sphere& s : spheres) {
                projectedPixel(s, size, column, row);
                SCOPED_TRACE(testing::Message() << s.x << ' ' << s.y << ' ' << s.z);
                ASSERT_TRUE(column >= 0 && column < size && row >= 0 && row < size);
                EXPECT_NE(p.at(column, row), background);
            }
            // Far from every sphere; where (5, 2, -40) would be without the
            // preview's shift; and between the two joined spheres, where only
            // the cone is.
            pixelOf(0, -22, size, column, row);
            EXPECT_EQ(p.at(column, row), background);
            // The sphere is drawn about 6.4 to the left of this point and 6.5 below it with a
            // radius near 1. A render that left out the projection would cover the pixel.
            pixelOf(5, 2, size, column, row);
            EXPECT_EQ(p.at(column, row), background);
            // The joined spheres reach from 9 to 11 and from 13 to 15, so x = 12 lies a full unit
            // clear of both and is covered by the cone or by nothing.
            pixelOf(12, 5, size, column, row);
            if (*cones) {
                EXPECT_EQ(p.at(column, row), background);
            } else {
                EXPECT_NE(p.at(column, row), background);
            }
        }
}

TEST_F(ConvertTest, EveryModelTheProgramHoldsRenders) {
    std::vector<Sphere> full;
    // A grid 71 spheres wide with a step of 0.7, starting at (-24, -24); each row is one kemb.
    // Sphere 72, for example, is second in the second row: (-23.3, -23.3), depth 72 % 13 = 7, flag
    // 1. With radius 0.4 the spheres overlap their neighbours within a row of equal depth, and
    // 5000 of them fill 71 rows.
    for (int i = 0; i < maxSpheres; ++i)
        full.push_back({float(i % 71) * 0.7f - 24, float(i / 71) * 0.7f - 24, float(i % 13), 0.4f,
                        i % 71 ? 1 : 0});
    struct Case {
        const char* what;
        std::vector<Sphere> spheres;
    };
    // These models stress what a renderer can trip over: no objects, a kemb with nothing to join,
    // joins without a cone, radii of 0 and -1, and coordinates near the limit of single precision.
    const Case cases[] = {
        {"empty", {}},
        {"one sphere", {{0, 0, 0, 1, 0}}},
        {"a kemb of one sphere beside longer ones",
         {{0, 0, 0, 1, 0}, {2, 0, 0, 1, 1}, {5, 5, 0, 1, 0}, {-5, 0, 0, 1, 0}, {-5, 3, 0, 1, 1}}},
        {"coincident and nested joins",
         {{0, 0, 0, 3, 0},
          {1, 0, 0, 1, 1},
          {1, 0, 0, 1, 1},
          {1, 0, 0, 2, 1},
          {3, 0, 0, 0, 1},
          {6, 0, 0, 1, 1},
          {8, 0, 0, -1, 1},
          {1e7f, 0, 0, 1.5f, 0},
          {1e7f + 1, 0, 0, 0.5001f, 1}}},
        {"5000 spheres", full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("m.kmb", modelText(c.spheres));
        for (const char* engine : {"builtin", "povray"})
            for (const char* camera : {"preview", "fit"}) {
                SCOPED_TRACE(std::string(engine) + " " + camera);
                // The inner loop goes on to the next camera, so without POV-Ray the built-in
                // engine is still tried with every model.
                if (std::string(engine) == "povray" && !povrayInstalled()) continue;
                const BinaryRun run =
                    runKembBinary(std::string("render m.kmb m.png --size 40x30 --engine ") +
                                  engine + " --camera " + camera);
                EXPECT_EQ(run.status, 0) << run.errors;
                // A cone or sphere that the renderer calls degenerate would show as a warning even
                // when the exit status is 0.
                EXPECT_EQ(run.errors.find("Warning"), std::string::npos) << run.errors;
                const Picture p = picture("m.png");
                EXPECT_EQ(p.width, 40);
                EXPECT_EQ(p.height, 30);
                if (c.spheres.empty()) {
                    // The pixels are summed into one count, so a wrong picture gives a single
                    // failure and not one for each of its 1200 pixels.
                    int differing = 0;
                    for (int y = 0; y < p.height; ++y)
                        for (int x = 0; x < p.width; ++x) differing += p.at(x, y) != p.at(0, 0);
                    EXPECT_EQ(differing, 0) << "an empty model renders the background alone";
                }
            }
    }
}

// ------------------------------------------------------------- render ---

// The alpha of every pixel of a PNG file with alpha; empty when it has none.
std::vector<std::uint8_t> alphaOf(const std::string& bytes, int& width, int& height) {
    png_image image{};
    // libpng's simplified interface checks this field first and refuses an image whose version is
    // not set.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    // Has to be read before the next line: the format field first describes the file and is then
    // overwritten with the format wanted, which always has alpha.
    const bool hasAlpha = image.format & PNG_FORMAT_FLAG_ALPHA;
    image.format = PNG_FORMAT_RGBA;
    // The size is computed from the format field, so the buffer can be made only after RGBA is
    // set: four bytes a pixel.
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    // The read stands first in the condition so that it also runs for a file without alpha;
    // finishing the read is what releases libpng's state. The 0 asks for rows without padding,
    // which the step of four below relies on.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) || !hasAlpha) return {};
    width = int(image.width);
    height = int(image.height);
    std::vector<std::uint8_t> alpha(rgba.size() / 4);
    for (std::size_t at = 0; at < alpha.size(); ++at) alpha[at] = rgba[at * 4 + 3];
    return alpha;
}

// The cameras (preview, fit, --eye/--look/--angle) are the same in both
// engines and in the scene convert writes: with --transparent the two
// pictures cover the same pixels but at the edges, which POV-Ray smooths.
TEST_F(ConvertTest, BothEnginesFrameTheModelAlikeThroughEveryCamera) {
    writeFile("m.kmb", modelText({{-2, 0, 0, 1, 0},
                                  {0.5f, 1, 1, 0.6f, 1},
                                  {2.5f, -0.5f, 2, 1.4f, 1},
                                  {3, 2, 4, 0.3f, 1},
                                  {-1, 3, 2, 0.8f, 0}}));
    // The window of the preview, the fitted camera and two free ones. The last gives its values
    // with an equals sign, looks from the other side and sets its own angle, while the third keeps
    // the default.
    const char* const cameras[] = {"--window 1 1 6", "--camera fit",
                                   "--eye 3,4,-12 --look 0.5,0.5,1",
                                   "--eye=-6,-2,5 --look=0,0.5,1 --angle=65"};
    // The scene is written for the third camera without --angle, so the expected text also fixes
    // the default of 40 degrees.
    const BinaryRun scene =
        runKembBinary("convert m.kmb - --format pov --transparent --eye 3,4,-12 --look 0.5,0.5,1");
    EXPECT_EQ(scene.status, 0) << scene.errors;
    EXPECT_NE(scene.output.find("camera {\n  perspective\n  location <3, 4, -12>\n  right x * "
                                "image_width / image_height\n  sky <0, 1, 0>\n  angle 40\n  "
                                "look_at <0.5, 0.5, 1>\n}\n"),
              std::string::npos)
        << scene.output;
    // The fourth number of rgbt is the transmitted part; 1 makes the background fully transparent,
    // which becomes alpha 0 in the picture.
    EXPECT_NE(scene.output.find("background { color rgbt <0.02, 0.02, 0.035, 1> }"),
              std::string::npos);
    for (const char* camera : cameras) {
        SCOPED_TRACE(camera);
        const BinaryRun builtin =
            runKembBinary(std::string("render m.kmb b.png --size 160x120 --transparent ") + camera);
        ASSERT_EQ(builtin.status, 0) << builtin.errors;
        int width = 0, height = 0;
        const std::vector<std::uint8_t> ours = alphaOf(fileText("b.png"), width, height);
        // Stops here when the picture has no alpha or another size, because both lists are
        // compared index by index further down.
        ASSERT_EQ(ours.size(), std::size_t(160 * 120));
        std::size_t covered = 0;
        for (std::uint8_t alpha : ours) {
            // The built-in renderer does not smooth its edges: a pixel is covered or it is not.
            // Counting the 255s therefore gives the covered area exactly.
            EXPECT_TRUE(alpha == 0 || alpha == 255);
            covered += alpha == 255;
        }
        // Of 19200 pixels, more than 960 and fewer than 9600 must be covered. An empty or an
        // entirely filled frame would make the comparison of the two engines meaningless.
        EXPECT_GT(covered, ours.size() / 20);
        EXPECT_LT(covered, ours.size() / 2);
        // Without --transparent, no alpha.
        ASSERT_EQ(runKembBinary(std::string("render m.kmb o.png --size 160x120 ") + camera).status,
                  0);
        EXPECT_TRUE(alphaOf(fileText("o.png"), width, height).empty());
        if (!povrayInstalled()) continue;
        const BinaryRun povray = runKembBinary(
            std::string("render m.kmb p.png --size 160x120 --transparent --engine povray ") +
            camera);
        ASSERT_EQ(povray.status, 0) << povray.errors;
        const std::vector<std::uint8_t> theirs = alphaOf(fileText("p.png"), width, height);
        ASSERT_EQ(theirs.size(), ours.size());
        std::size_t differing = 0;
        // POV-Ray's smoothed edges have values in between, so both pictures are cut at half
        // coverage before they are compared.
        for (std::size_t at = 0; at < ours.size(); ++at)
            differing += (ours[at] >= 128) != (theirs[at] >= 128);
        // At most one differing pixel for every 50 covered ones, so 5000 covered pixels allow 100.
        // Measuring against the covered area keeps a wide empty background from hiding a shifted
        // model.
        EXPECT_LE(differing * 50, covered) << differing << " of " << covered;
    }
}

TEST_F(ConvertTest, RenderWithoutOrWithAFailingPovray) {
    writeFile("m.kmb", modelText({{0, 0, 0, 1, 0}}));
    writeFile("m.png", "earlier");
    // An empty folder as the whole search path hides a povray that is installed on the machine.
    std::filesystem::create_directory(folder / "bin");
    const BinaryRun missing = runKembBinary("render m.kmb m.png --engine povray",
                                            "PATH=" + (folder / "bin").string() + " ");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("povray was not found"), std::string::npos) << missing.errors;
    // The built-in renderer needs none.
    const BinaryRun builtin =
        runKembBinary("render m.kmb b.png", "PATH=" + (folder / "bin").string() + " ");
    EXPECT_EQ(builtin.status, 0) << builtin.errors;
    // Without --size the picture is 480 pixels wide, the width of the program's own viewport.
    EXPECT_EQ(picture("b.png").width, 480);
    // Removed so that the sets of names below list just the files that the failing runs could have
    // touched.
    std::filesystem::remove(folder / "b.png");

    // A povray that fails, with a banner and then its error lines.
    writeFile("bin/povray", "#!/bin/sh\n"
                            "echo 'a banner line' >&2\n"
                            "echo '==== [Parsing...] ====' >&2\n"
                            "echo \"File 'kemb.pov' line 3: Parse Error: something broke\" >&2\n"
                            "echo 'Render failed' >&2\n"
                            "exit 1\n");
    // The script needs its execute permission, or it could not be started as a program and the run
    // would not reach its exit status.
    std::filesystem::permissions(folder / "bin/povray", std::filesystem::perms::owner_all);
    // The folder comes first in the path, so this script is found before an installed povray; the
    // system folders follow for what the script itself uses.
    const BinaryRun failing =
        runKembBinary("render m.kmb m.png --engine povray",
                      "PATH=" + (folder / "bin").string() + ":/usr/bin:/bin ");
    EXPECT_EQ(failing.status, 1);
    EXPECT_NE(failing.errors.find("povray failed (exit status 1)"), std::string::npos)
        << failing.errors;
    // The renderer's error lines are passed on with two spaces in front, so the user sees the
    // cause and not just the exit status.
    EXPECT_NE(failing.errors.find("  File 'kemb.pov' line 3: Parse Error: something broke"),
              std::string::npos)
        << failing.errors;
    EXPECT_NE(failing.errors.find("  Render failed"), std::string::npos);
    EXPECT_EQ(fileText("m.png"), "earlier");
    // The scene file and the picture made for povray must not stay behind in the user's folder
    // after a failure.
    EXPECT_EQ(namesHere(), (std::set<std::string>{"m.kmb", "m.png", "bin"}));

    // One that says it is done but leaves no picture, or a broken one.
    for (const char* leaves : {"", "echo broken >kemb.png\n"}) {
        // Exit status 0 is not taken as proof of a picture. The first script writes nothing, the
        // second writes a kemb.png that is no PNG; both must give the same message and leave the
        // earlier picture alone.
        SCOPED_TRACE(leaves);
        writeFile("bin/povray", std::string("#!/bin/sh\n") + leaves + "exit 0\n");
        const BinaryRun silent =
            runKembBinary("render m.kmb m.png --engine=povray",
                          "PATH=" + (folder / "bin").string() + ":/usr/bin:/bin ");
        EXPECT_EQ(silent.status, 1);
        EXPECT_EQ(silent.errors, "kemb render: povray wrote no 480x480 PNG picture\n");
        EXPECT_EQ(fileText("m.png"), "earlier");
        EXPECT_EQ(namesHere(), (std::set<std::string>{"m.kmb", "m.png", "bin"}));
    }
}

// Render writes PNG pictures only: another extension is named and refused
// before anything is read or run; .png in capitals is taken.
TEST_F(ConvertTest, RenderNamesTheExtensionItRefuses) {
    writeFile("m.kmb", modelText({{1, 2, 3, 0.5f, 0}}));
    const BinaryRun jpeg = runKembBinary("render m.kmb out.jpg");
    EXPECT_EQ(jpeg.status, 2);
    EXPECT_EQ(jpeg.errors.find("kemb render: OUT must end in .png, not .jpg"), 0u) << jpeg.errors;
    EXPECT_EQ(runKembBinary("render m.kmb OUT.PNG --views").status, 0);
    // Neither the refused run nor a temporary file leaves a name here, and the accepted output
    // keeps its capitals.
    EXPECT_EQ(namesHere(), (std::set<std::string>{"m.kmb", "OUT.PNG"}));
}

TEST_F(ConvertTest, TheViewSheetIsTheProgramsOwnDrawing) {
    ASSERT_EQ(runScript(sourceText("docs/screenshot.script") + saveScript("m.kmb")), 0);
    const BinaryRun run = runKembBinary("render m.kmb sheet.png --views");
    ASSERT_EQ(run.status, 0) << run.errors;
    const Picture sheet = picture("sheet.png");
    // Four screens of 640 x 480 in two columns and two rows.
    ASSERT_EQ(sheet.width, 1280);
    ASSERT_EQ(sheet.height, 960);
    // The same views of a loaded model in a headless session, screen by
    // screen: the drawing viewports match pixel for pixel.
    ASSERT_EQ(runScript(loadScript("m.kmb") + "shot front.png\nkey 2\nshot side.png\nkey 3\n"
                                              "shot top.png\nkey 4\nshot preview.png\nline\n"),
              0);
    // The order is that of the sheet, left to right and then down, because the index selects the
    // quarter.
    const char* const shots[] = {"front.png", "side.png", "top.png", "preview.png"};
    for (int quarter = 0; quarter < 4; ++quarter) {
        SCOPED_TRACE(shots[quarter]);
        const Picture shot = picture(shots[quarter]);
        // Quarter 0 starts at (0, 0), 1 at (640, 0), 2 at (0, 480) and 3 at (640, 480).
        const int left = (quarter % 2) * 640, top = (quarter / 2) * 480;
        int differing = 0;
        // The 481 columns are the viewport's 480 and the border at column 480; the side panel to
        // the right of it is not compared.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 481; ++x) differing += shot.at(x, y) != sheet.at(left + x, top + y);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(ConvertTest, HelpListsTheCommandsAndTheirOptions) {
    const BinaryRun help = runKembBinary("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("kemb convert IN OUT"), std::string::npos);
    EXPECT_NE(help.output.find("kemb render IN OUT.png"), std::string::npos);
    const BinaryRun convert = runKembBinary("convert --help");
    EXPECT_EQ(convert.status, 0);
    // The format names are looked for with their line break and indent, so that a mention inside a
    // sentence does not count as a list entry.
    for (const char* option :
         {"--format F", "--merge FILE", "--no-cones", "--camera preview|fit", "--window CX CY HALF",
          "\n  kmb ", "\n  vivid ", "\n  ctds ", "\n  pov "})
        EXPECT_NE(convert.output.find(option), std::string::npos) << option;
    const BinaryRun render = runKembBinary("render --help");
    EXPECT_EQ(render.status, 0);
    for (const char* option :
         {"--size WxH", "--views", "--camera preview|fit", "--engine builtin|povray", "--eye X,Y,Z",
          "--look X,Y,Z", "--angle DEG", "--transparent"})
        EXPECT_NE(render.output.find(option), std::string::npos) << option;
    for (const char* mesh : {"STL", "OBJ", "PLY", "glTF", "3MF"})
        EXPECT_NE(help.output.find(mesh), std::string::npos) << mesh;
    // The manual page has every option the commands' help lists.
    const std::string manual = sourceText("desktop/kemb.1.in");
    // The options are taken from the help texts themselves, so an option added there without a
    // manual entry fails this test with no list to keep up to date.
    for (const BinaryRun* run : {&convert, &render}) {
        std::size_t at = 0;
        while ((at = run->output.find("\n  --", at)) != std::string::npos) {
            // Skips the line break and the two spaces to stand on the first dash. It also moves
            // the search past this match, without which the loop would find the same option for
            // ever.
            at += 3;
            // The name ends at the next space: a line that starts with "--format F" gives
            // "--format".
            std::string option = run->output.substr(at, run->output.find(' ', at) - at);
            if (option == "--help") continue;
            std::string written;
            // Manual page sources write a dash as \-, so "--no-cones" is looked for as
            // "\-\-no\-cones".
            for (char letter : option) written += letter == '-' ? "\\-" : std::string(1, letter);
            // .B, .BI or .BR \-\-name, at the head of the option's entry.
            bool entered = false;
            for (const char* macro : {"\n.B ", "\n.BI ", "\n.BR "})
                entered = entered || manual.find(macro + written) != std::string::npos;
            EXPECT_TRUE(entered) << option;
        }
    }
}

} // namespace
