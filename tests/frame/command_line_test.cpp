// The command line of the interactive program, the model file given on it,
// the banner and the version, the window title's text and the session
// recorder, through headless runs.
#include "support/file_menu_scripts.h"
#include "support/kemb_test.h"
#include "support/run_binary.h"

#include "files/files.h"
#include "frame/command_line.h"
#include "model/model.h"
#include "platform/text.h"

#include <cstdio>

namespace {

// One row of the parser table. The arguments leave out the program's name, and the message leaves
// out the "Try 'kemb --help'." line, which the loop adds for each row that has a message.
struct ParseCase {
    std::vector<std::string> arguments;
    int status;          // -1: the program runs
    const char* message; // on standard error, "" for none
};

// A model file of two spheres in one kemb.
const char* const twoSpheres = " 2 \r\n1,2,3,.5,0\r\n4,5,6,.75,1\r\n";

// The text comes first and the colours after it, so two dumps are equal only when both agree. It
// reads the screen the last run left behind, so take the dump before another run starts.
std::string dumpOfScreen() {
    return textDump() + colourDump();
}

} // namespace

// Adds to the common fixture a run that goes through StartOptions, which plain runScript calls
// don't pass. An empty modelPath stands for no file on the command line.
class CommandLineTest : public KembTest {
  protected:
    // One run with a model file named on the command line.
    int runWithModel(const std::string& modelPath, const std::string& script,
                     const std::string& recordPath = "") {
        RunOptions options;
        // An empty script is replaced by a lone comment line, so scriptText is never empty here
        // and the run still has a script that does nothing.
        options.scriptText = script.empty() ? std::string("# empty\n") : script;
        options.recordPath = recordPath;
        StartOptions start;
        start.modelPath = modelPath;
        // Quiet for each run made here, so a test that captures standard output sees no banner
        // from it.
        start.quiet = true;
        return runProgram(options, start);
    }
};

TEST_F(CommandLineTest, OptionsTakeTheirValuesEitherWayAndErrorsNameTheProblem) {
    const ParseCase cases[] = {
        {{}, -1, ""},
        {{"--scale=2"}, -1, ""},
        {{"--scale", "3"}, -1, ""},
        {{"--scale", "7"}, 2, "kemb: --scale must be 1 to 6, not '7'\n"},
        {{"--scale=0"}, 2, "kemb: --scale must be 1 to 6, not '0'\n"},
        {{"--scale"}, 2, "kemb: --scale needs a value\n"},
        {{"--script"}, 2, "kemb: --script needs a value\n"},
        {{"--bogus"}, 2, "kemb: unknown option '--bogus'\n"},
        {{"-x"}, 2, "kemb: unknown option '-x'\n"},
        {{"a.kmb", "b.kmb"}, 2, "kemb: one model file at most, not 'a.kmb' and 'b.kmb'\n"},
        {{"--record=s.script", "-q", "--no-mouse", "m.kmb", "--script", "in.script"}, -1, ""},
        {{"--help"}, 0, ""},
    };
    for (const ParseCase& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += argument + " ";
        SCOPED_TRACE(joined);
        // Fresh options for each row, so a value set by one row can't carry over into the next.
        ProgramOptions line;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int status = parseProgramOptions(c.arguments, line);
        std::string out = testing::internal::GetCapturedStdout();
        std::string error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        // Status alone doesn't tell whether text is due on standard error: both -1 (run) and 0
        // (--help) expect it empty, and only the rows with status 2 carry a message.
        if (*c.message) {
            EXPECT_EQ(error, std::string(c.message) + "Try 'kemb --help'.\n");
        } else {
            EXPECT_EQ(error, "");
        }
    }
    // The table looks at status and messages only; this second parse looks at where the values end
    // up. It mixes both spellings, "--scale 3" and "--record=s.script", and puts the model file
    // between options to show that the order is free.
    ProgramOptions line;
    ASSERT_EQ(parseProgramOptions({"--scale", "3", "--record=s.script", "-q", "--no-mouse", "m.kmb",
                                   "--script", "in.script"},
                                  line),
              -1);
    EXPECT_EQ(line.run.windowScale, 3);
    EXPECT_EQ(line.run.recordPath, "s.script");
    EXPECT_EQ(line.run.scriptPath, "in.script");
    EXPECT_TRUE(line.run.noMouse);
    EXPECT_TRUE(line.start.quiet);
    EXPECT_EQ(line.start.modelPath, "m.kmb");
    ProgramOptions plain;
    ASSERT_EQ(parseProgramOptions({}, plain), -1);
    // Zero can stand for "not given" because the parser refuses --scale=0, so it never comes from
    // the command line.
    EXPECT_EQ(plain.run.windowScale, 0) << "without --scale the window chooses";
    EXPECT_FALSE(plain.start.quiet);
}

TEST_F(CommandLineTest, VersionIsTheOneTheScreenShowsAndQuietDropsTheBanner) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(runKemb({"--version"}), 0);
    std::string version = testing::internal::GetCapturedStdout();
    // rfind with position 0 matches only at the very start. This has to be an ASSERT: the substr
    // below would throw on a string shorter than five characters.
    ASSERT_EQ(version.rfind("kemb ", 0), 0u) << version;
    // Drops the five characters of "kemb " and the newline at the end, six in all. For "kemb
    // 1.2\n", nine characters long, substr(5, 3) leaves "1.2".
    version = version.substr(5, version.size() - 6);

    testing::internal::CaptureStdout();
    EXPECT_EQ(runScript("wait 1\n"), 0);
    std::string banner = testing::internal::GetCapturedStdout();
    EXPECT_EQ(textAt(1, 62, 15), "    KEMB(v" + version + ")");
    EXPECT_NE(banner.find("Beta Version " + version), std::string::npos) << banner;

    testing::internal::CaptureStdout();
    // The same script as above, now quiet and with no model file. Standard output must be wholly
    // empty while the screen goes on showing the version.
    EXPECT_EQ(runWithModel("", "wait 1\n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(textAt(1, 62, 15), "    KEMB(v" + version + ")");
}

// Each file is loaded twice, first through the menu and then from the command line, and both runs
// must agree on standard error and on the screen. nextSlot is one more than the number of spheres
// held: 3 after the two of good.kmb, and 1 after a refused file, so the one sphere broken.kmb does
// hold is not kept.
TEST_F(CommandLineTest, ModelFileOnTheCommandLineLoadsAsTheFileMenuLoadsIt) {
    writeFile("good.kmb", twoSpheres);
    writeFile("broken.kmb", " 3 \r\n1,2,3,.5,0\r\n");
    struct Case {
        const char* file;
        float nextSlot;
        const char* stderrLine; // "" for none
    } cases[] = {
        {"good.kmb", 3.0f, ""},
        {"missing.kmb", 1.0f, "kemb: cannot read 'missing.kmb': No such file or directory\n"},
        {"broken.kmb", 1.0f,
         "kemb: cannot read 'broken.kmb': the count line says 3 spheres, the file holds 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The same file through the File menu, opened at once, gives the
        // screen and the standard error to match.
        testing::internal::CaptureStderr();
        EXPECT_EQ(runScript("wait 1\n" + loadScript(c.file)), 0);
        const std::string menuError = testing::internal::GetCapturedStderr();
        // Has to be taken here, since the command-line run below draws its own screen over this
        // one.
        const std::string menuScreen = dumpOfScreen();

        testing::internal::CaptureStderr();
        EXPECT_EQ(runWithModel(c.file, ""), 0);
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, menuError);
        // A refused file gives its message and then a BEEP line; a good one gives neither. The
        // table holds just the message, so BEEP is added only where there is one.
        EXPECT_EQ(error, std::string(c.stderrLine) + (*c.stderrLine ? "BEEP\n" : ""));
        EXPECT_EQ(model.nextSlot, c.nextSlot);
        EXPECT_EQ(dumpOfScreen(), menuScreen);
    }
    // After the file-error panel's Enter the program goes on.
    EXPECT_EQ(runWithModel("missing.kmb", "line\nkey space\n" + saveScript("after.kmb")), 0);
    // The count of 1 shows that the first "line" closed the panel and that "key space" then
    // reached the program and placed a sphere.
    EXPECT_EQ(fileText("after.kmb"), " 1 \r\n16.75,0,0,.5,0\r\n");
}

// The star follows the state of the model, not the number of keys pressed: "key space" sets it,
// and "key u" after it or a save clears it. A save under another name also changes the name shown,
// from good.kmb to other.kmb.
TEST_F(CommandLineTest, TitleNamesTheLastFileAndMarksAChange) {
    writeFile("good.kmb", twoSpheres);
    struct Case {
        const char* model;
        std::string script;
        const char* title;
    } cases[] = {
        {"", "", "Kemb"},
        {"", "key space\n", "Kemb *"},
        {"good.kmb", "", "Kemb - good.kmb"},
        {"good.kmb", "key space\n", "Kemb - good.kmb *"},
        {"good.kmb", "key space\nkey u\n", "Kemb - good.kmb"},
        {"good.kmb", "key space\n" + saveScript("other.kmb"), "Kemb - other.kmb"},
        {"good.kmb", "key f\nline c\n", "Kemb - good.kmb *"},
        {"", loadScript("good.kmb"), "Kemb - good.kmb"},
        {"", loadScript("good.kmb") + "key m\nline 1\nline\nline\n", "Kemb - good.kmb *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " / " + c.script);
        EXPECT_EQ(runWithModel(c.model, c.script), 0);
        EXPECT_EQ(modelWindowTitle(), c.title);
    }
}

TEST_F(CommandLineTest, RecordedSessionIsAScriptThatReplaysIt) {
    // Pointer events and a click in one read, a held button across passes
    // of the main loop, keys, answers, and a Save.
    const std::string session = "mouse 100 100\n"
                                "click left\n"
                                "wait 1\n"
                                "key n\n"
                                "mouse 300 50\n"
                                "press left\n"
                                "wait 3\n"
                                "release left\n"
                                "wait 2\n"
                                "key r\n"
                                "line 1.5\n"
                                "key space\n" +
                                saveScript("model.kmb");
    RunOptions options;
    // The run plays this script and records at the same time. The recording must come out as the
    // same lines below its header, with saveScript's part written out as the menu key and its
    // answers.
    options.scriptText = session;
    options.recordPath = "session.script";
    EXPECT_EQ(runProgram(options), 0);
    const std::string recordedScreen = dumpOfScreen();
    const std::string saved = fileText("model.kmb");
    EXPECT_EQ(fileText("session.script"), "# A Kemb session: replay it with kemb --script FILE\n"
                                          "mouse 100 100\n"
                                          "click left\n"
                                          "wait 1\n"
                                          "key n\n"
                                          "mouse 300 50\n"
                                          "press left\n"
                                          "wait 3\n"
                                          "release left\n"
                                          "wait 2\n"
                                          "key r\n"
                                          "line 1.5\n"
                                          "key space\n"
                                          "key f\n"
                                          "line s\n"
                                          "line model.kmb\n"
                                          "line\n");
    // Without this the file saved by the first run would still be there, and the comparison below
    // would pass even if the replay saved nothing.
    std::remove("model.kmb");
    RunOptions replay;
    replay.scriptPath = "session.script";
    EXPECT_EQ(runProgram(replay), 0);
    EXPECT_EQ(dumpOfScreen(), recordedScreen);
    EXPECT_EQ(fileText("model.kmb"), saved);
    // Slots count from 1, so 1 + 1 for the click + 4 for the held button + 1 for "key space" gives
    // 7.
    EXPECT_EQ(model.nextSlot, 7.0f) << "a click, four held passes and a key";
}

// --record - writes the session to standard output, and nothing else goes
// there (no banner); no file named - is made.
TEST_F(CommandLineTest, ARecordingToStandardOutput) {
    writeFile("in.script", "key space\nmouse 10 20\nwait 1\nkey n\n");
    // Runs the built program without -q, so the exact comparison below would fail if the banner
    // were still printed.
    const BinaryRun run = runKembBinary("--script in.script --record -");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "# A Kemb session: replay it with kemb --script FILE\n"
                          "key space\n"
                          "mouse 10 20\n"
                          "wait 1\n"
                          "key n\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "-"));
}

// Without a display the program's own message is the first line on
// standard error, whatever the libraries below it say after it.
TEST_F(CommandLineTest, WithoutADisplayTheProgramSaysSoFirst) {
    // env -u takes the display variables away for this one process. No --script is given, so the
    // program has to open a window and fails.
    const BinaryRun run =
        runKembBinary("-q", "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR ");
    EXPECT_EQ(run.status, 1);
    // Only the start is compared, because what the libraries write afterwards differs from system
    // to system.
    EXPECT_EQ(run.errors.find("kemb: "), 0u) << run.errors;
    EXPECT_EQ(run.output, "");
}

TEST_F(CommandLineTest, ARecordingThatCannotBeWrittenIsRefusedBeforeTheSessionRuns) {
    std::filesystem::create_directory("folder");
    writeFile("session.script", "# an earlier session\n");
    struct Case {
        const char* recordPath;
        int status;
        const char* message; // the first line on standard error, "" for none
    };
    const Case cases[] = {
        {"no/such/folder/s.script", 1,
         "kemb: cannot write 'no/such/folder/s.script': No such file or directory\n"},
        {"folder", 1, "kemb: cannot write 'folder': Is a directory\n"},
        {"folder/", 1, "kemb: cannot write 'folder/': Is a directory\n"},
        {"/dev/null", 0, ""},
        {"session.script", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordPath);
        // A case that succeeds leaves model.kmb behind. Were it kept, the existence check of the
        // following case would say nothing about that case's own run.
        std::filesystem::remove("model.kmb");
        testing::internal::CaptureStderr();
        EXPECT_EQ(runWithModel("", "key space\n" + saveScript("model.kmb"), c.recordPath),
                  c.status);
        const std::string errors = testing::internal::GetCapturedStderr();
        // Keeps the first line with its newline. With no newline at all, find gives npos, npos + 1
        // wraps round to 0 and the result is "", which is what the cases without a message expect.
        EXPECT_EQ(errors.substr(0, errors.find('\n') + 1), c.message);
        EXPECT_EQ(std::filesystem::exists("model.kmb"), c.status == 0)
            << "the session runs only when it can be recorded";
    }
    // The last case recorded over a file that already existed, so the new session must be in it.
    EXPECT_NE(fileText("session.script").find("key space"), std::string::npos);
}

TEST_F(CommandLineTest, ARecordingSaysInItsFirstLinesHowToReplayIt) {
    writeFile("good.kmb", twoSpheres);
    // A line break in a file name would end the comment line in the recording, and the rest of the
    // name would stand there as a script line. The header must therefore show it as a backslash
    // and an n.
    writeFile("line\nbreak.kmb", twoSpheres);
    const std::string header = "# A Kemb session: replay it with kemb --script FILE\n";
    struct Case {
        const char* model;
        bool noMouse;
        std::string firstLines;
    };
    const Case cases[] = {
        {"", false, header},
        {"", true, header + "# recorded without a mouse: replay with --no-mouse\n"},
        {"good.kmb", false,
         header + "# started with a model file: replay with kemb --script FILE good.kmb\n"},
        {"line\nbreak.kmb", true,
         header + "# recorded without a mouse: replay with --no-mouse\n"
                  "# started with a model file: replay with kemb --script FILE line\\nbreak.kmb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Builds the options by hand because runWithModel has no way to set noMouse.
        RunOptions options;
        options.scriptText = "key 1\n";
        options.recordPath = "session.script";
        options.noMouse = c.noMouse;
        StartOptions start;
        start.modelPath = c.model;
        start.quiet = true;
        EXPECT_EQ(runProgram(options, start), 0);
        // All cases record to the same path. Comparing the whole file also shows that each
        // recording replaces the one before instead of adding to it.
        EXPECT_EQ(fileText("session.script"), c.firstLines + "key 1\n");
    }
}
