// The 3-D view, headless: key O opens it, it follows each edit at once
// (every sphere of a shape tool's run, undo, Load),
// before any orbit it is kemb render's fit picture, its camera keys and
// orbit, zoom and pan move it, closing it leaves the program running, and
// --record writes what its window received.
#include "support/file_menu_scripts.h"
#include "support/kemb_test.h"
#include "support/run_binary.h"

#include "frame/view3d.h"
#include "platform/command_services.h"
#include "platform/platform.h"
#include "platform/view_window.h"
#include "raycast/raycast.h"

#include <png.h>

namespace {

struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Rgba&) const = default;
};

Rgba readRgba(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Rgba picture;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return picture;
    image.format = PNG_FORMAT_RGBA;
    picture.bytes.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture.bytes.data(), 0, nullptr)) return {};
    picture.width = int(image.width);
    picture.height = int(image.height);
    return picture;
}

// A large sphere at the origin, where the cursor ends each script so that
// the cursor's marker is hidden inside it, and a kemb of two beside it.
const std::string modelFile = " 3 \r\n0,0,0,3,0\r\n-6,2,1,1,0\r\n-8,-2,2,0.6,1\r\n";

class View3dTest : public KembTest {
  protected:
    Rgba shot(const std::string& name) const { return readRgba(fileText(name)); }
    // The pixel of colour `rgb` nearest to full brightness is there: some
    // pixel of the picture has that hue (the channel order of the colour).
    static int pixelsOfKemb(const Rgba& picture, std::uint32_t rgb) {
        int count = 0;
        const int r = int(rgb >> 16), g = int((rgb >> 8) & 255), b = int(rgb & 255);
        for (std::size_t at = 0; at + 3 < picture.bytes.size(); at += 4) {
            const int pr = picture.bytes[at], pg = picture.bytes[at + 1],
                      pb = picture.bytes[at + 2];
            // The same order of channels, strongly lit.
            if ((r > g) == (pr > pg) && (g > b) == (pg > pb) && (r > b) == (pr > pb) &&
                std::max({pr, pg, pb}) > 120 && std::abs((pr - pg) - (r - g)) < 90)
                ++count;
        }
        return count;
    }
};

TEST_F(View3dTest, TheViewFollowsEachEditAndStartsAsTheFitRender) {
    writeFile("m.kmb", modelFile);
    const std::string script = loadScript("m.kmb") +
                               "key o\nat 0 0\nwait 1\nshot3d before.png\n"
                               "key n\nat 9 5\nkey space\nat 0 0\nwait 1\nshot3d after.png\n" +
                               saveScript("after.kmb");
    ASSERT_EQ(runScript(script), 0);
    const Rgba before = shot("before.png"), after = shot("after.png");
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(before.height, 480);
    EXPECT_NE(before, after) << "the placed sphere is not in the view";
    // A third kemb is the palette's third colour (green).
    EXPECT_EQ(pixelsOfKemb(before, 0x33b338), 0);
    EXPECT_GT(pixelsOfKemb(after, 0x33b338), 20);

    // kemb render's fit picture of the same model, at the same size.
    const BinaryRun render =
        runKembBinary("render after.kmb fit.png --camera fit --size 640x480 --transparent");
    ASSERT_EQ(render.status, 0) << render.errors;
    Rgba fit = shot("fit.png");
    // The view's background is opaque.
    for (std::size_t at = 3; at < fit.bytes.size(); at += 4) fit.bytes[at] = 255;
    EXPECT_TRUE(fit == after) << "the 3-D view before any orbit is not the fit render";
}

// Marks a view point with a click of the button the marking waits for.
std::string mark(int h, int v, const char* button) {
    return "at " + std::to_string(h) + " " + std::to_string(v) + "\nclick " + button + "\nwait 1\n";
}

// With the view open, every sphere a shape tool stores reaches its next
// picture, and so do undo and Load: the picture is the one a view opened
// only after the edits shows. The marking moves no cursor and the pointer
// rests where the edits leave it, so that the cursor's marker stays put and
// only the model tells the pictures apart.
TEST_F(View3dTest, TheViewShowsEverySphereOfAToolRunAndFollowsUndoAndLoad) {
    // Within the model's bounds, so that the fit camera stays as it is.
    const std::string line =
        "key n\nkey l\n" + mark(-7, -2, "left") + mark(-1, 2, "right") + "line 6\nline\n";
    // Three spheres, as many as the model file, elsewhere and of other sizes.
    const std::string other = " 3 \r\n4,-4,2,2,0\r\n9,-1,0,0.5,1\r\n12,3,-3,1.5,1\r\n";
    struct Case {
        const char* name;
        std::string edits;
        const char* rest; // where the pointer waits before and after the edits
        bool undone;      // the edits end with the model the view first showed
    };
    const Case cases[] = {
        {"line", line, "-1 2", false},
        {"arc",
         "key n\nkey a\n" + mark(5, 0, "left") + mark(0, 0, "right") + mark(0, 7, "left") +
             "line 1\nline\nline\n",
         "0 7", false},
        {"spiral",
         "key n\nkey s\n" + mark(5, 0, "left") + mark(0, 0, "right") + mark(10, 0, "left") +
             "line 1\nline 1\nline 4\nline\nline\n",
         "10 0", false},
        {"curve",
         "key n\nkey ctrl-a\n" + mark(4, 4, "left") + mark(14, 4, "right") + "line 5\nline\n" +
             mark(4, 12, "left") + mark(14, 12, "right") + "line 2\n",
         "14 12", false},
        {"line, then U", line + "wait 1\nshot3d run.png\nkey u\n", "-1 2", true},
        {"line, then Ctrl-Z", line + "wait 1\nshot3d run.png\nkey ctrl-z\n", "-1 2", true},
        {"Load", loadScript("other.kmb"), "0 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("m.kmb", modelFile);
        writeFile("other.kmb", other);
        const std::string start = loadScript("m.kmb") + "at " + c.rest + "\nwait 1\n";
        resetAll();
        ASSERT_EQ(runScript(start + "key o\nshot3d before.png\n" + c.edits +
                            "wait 1\nshot3d followed.png\n"),
                  0);
        resetAll();
        ASSERT_EQ(runScript(start + c.edits + "wait 1\nkey o\nshot3d opened.png\n"), 0);
        const Rgba followed = shot("followed.png");
        EXPECT_EQ(followed.width, 640);
        EXPECT_TRUE(followed == shot("opened.png")) << "the view did not follow the edits";
        EXPECT_NE(followed, c.undone ? shot("run.png") : shot("before.png"))
            << "the edits changed nothing the view shows";
    }
}

TEST_F(View3dTest, OrbitZoomPanAndTheCameraKeysMoveTheViewAndHomeComesBack) {
    writeFile("m.kmb", modelFile);
    ASSERT_EQ(runScript(loadScript("m.kmb") + "key o\nat 0 0\nwait 1\nshot3d start.png\n"
                                              "orbit3d 30 20\nshot3d orbit.png\n"
                                              "zoom3d 2\nshot3d zoom.png\n"
                                              "pan3d 40 -10\nshot3d pan.png\n"
                                              "key3d 3\nshot3d top.png\n"
                                              "key3d 2\nshot3d side.png\n"
                                              "key3d home\nshot3d home.png\n"
                                              "zoom3d 1.5 100 100\nshot3d pointer.png\n"),
              0);
    const Rgba start = shot("start.png");
    ASSERT_EQ(start.width, 640);
    std::vector<Rgba> moved;
    for (const char* name :
         {"orbit.png", "zoom.png", "pan.png", "top.png", "side.png", "pointer.png"}) {
        SCOPED_TRACE(name);
        moved.push_back(shot(name));
        EXPECT_EQ(moved.back().width, 640);
        EXPECT_NE(moved.back(), start);
        for (std::size_t k = 0; k + 1 < moved.size(); ++k) EXPECT_NE(moved[k], moved.back());
    }
    EXPECT_EQ(shot("home.png"), start);
}

// Whether every 2 x 2 square of pixels from the top left is one colour.
bool inSquaresOfFour(const Rgba& picture) {
    auto pixel = [&](int x, int y) {
        const std::size_t at = (std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 4;
        return std::vector<std::uint8_t>(picture.bytes.begin() + std::ptrdiff_t(at),
                                         picture.bytes.begin() + std::ptrdiff_t(at + 4));
    };
    for (int y = 0; y + 1 < picture.height; y += 2)
        for (int x = 0; x + 1 < picture.width; x += 2)
            if (pixel(x + 1, y) != pixel(x, y) || pixel(x, y + 1) != pixel(x, y) ||
                pixel(x + 1, y + 1) != pixel(x, y))
                return false;
    return true;
}

// While the camera is dragged the view draws at half resolution; when the
// drag ends it draws the very picture the same camera gives with no drag.
// orbit3d, zoom3d and pan3d alone are no drag.
TEST_F(View3dTest, ADragDrawsAtHalfResolutionAndEndsWithThePictureOfNoDrag) {
    writeFile("m.kmb", modelFile);
    const std::string start = loadScript("m.kmb") + "key o\nat 0 0\nwait 1\n";
    const std::string moves = "orbit3d 30 20\nzoom3d 1.5 200 150\npan3d 12 -7\n";
    ASSERT_EQ(runScript(start + moves + "shot3d plain.png\n"), 0);
    resetAll();
    ASSERT_EQ(runScript(start + "drag3d on\n" + moves + "shot3d dragged.png\ndrag3d off\n" +
                        "shot3d dropped.png\n"),
              0);
    const Rgba plain = shot("plain.png"), dragged = shot("dragged.png");
    ASSERT_EQ(plain.width, 640);
    ASSERT_EQ(dragged.width, 640);
    ASSERT_EQ(dragged.height, 480);
    EXPECT_FALSE(inSquaresOfFour(plain));
    EXPECT_TRUE(inSquaresOfFour(dragged));
    EXPECT_NE(dragged, plain);
    EXPECT_TRUE(shot("dropped.png") == plain) << "the picture after the drag is not refined";
}

TEST_F(View3dTest, ClosingTheViewLeavesTheProgramRunningAndTheScreenAsItWas) {
    writeFile("m.kmb", modelFile);
    ASSERT_EQ(runScript(loadScript("m.kmb") + "shot main.png\nkey o\nshot3d open.png\n"
                                              "close3d\nwait 1\nshot closed.png\n"
                                              "shot3d gone.png\nkey o\nkey o\nshot3d gone2.png\n"
                                              "key o\nkey3d o\nwait 1\nshot3d gone3.png\n"
                                              "shot last.png\n"),
              0);
    EXPECT_EQ(shot("open.png").width, 640);
    EXPECT_FALSE(viewWindowOpen());
    for (const char* name : {"gone.png", "gone2.png", "gone3.png"})
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    EXPECT_EQ(fileText("main.png"), fileText("closed.png"));
    EXPECT_EQ(fileText("main.png"), fileText("last.png"));
}

TEST_F(View3dTest, TheRecordingReplaysTheViewsPicture) {
    writeFile("m.kmb", modelFile);
    RunOptions options;
    options.scriptText = loadScript("m.kmb") +
                         "key o\nat 0 0\norbit3d 25 -10\nwait 1\npan3d 5 5\nwait 1\n"
                         "zoom3d 1.25 320 200\nwait 1\nkey3d 1\nwait 1\norbit3d 10 0\nwait 1\n";
    options.recordPath = (folder / "session.script").string();
    options.finalViewShotPath = (folder / "live.png").string();
    ASSERT_EQ(runProgram(options), 0);
    const std::string recorded = fileText("session.script");
    for (const char* line :
         {"\norbit3d 25 -10\n", "\npan3d 5 5\n", "\nzoom3d 1.25 320 200\n", "\nkey3d 1\n"})
        EXPECT_NE(recorded.find(line), std::string::npos) << line << recorded;
    resetAll();
    RunOptions replay;
    replay.scriptText = recorded;
    replay.finalViewShotPath = (folder / "replayed.png").string();
    ASSERT_EQ(runProgram(replay), 0);
    EXPECT_EQ(shot("live.png").width, 640);
    EXPECT_EQ(shot("replayed.png"), shot("live.png"));
}

} // namespace
