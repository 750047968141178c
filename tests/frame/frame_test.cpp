// Start-up, the main loop's keys, the quit dialog, line input on the panel
// and the error trap, through headless runs.
#include "support/kemb_test.h"

#include "files/files.h"
#include "model/model.h"
#include "panel/panel.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "views/views.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

// The side panel at start-up has its test in this suite too, in
// tests/panel/panel_test.cpp.
using FrameTest = KembTest;

TEST_F(FrameTest, QuitAnswers) {
    struct Case {
        const char* answers;
        bool ends;
    };
    const Case cases[] = {
        {"key q\nline y\nline n\n", true}, {"key Q\nline yes please\nline\n", true},
        {"key q\nline\n", false},          {"key q\nline n\n", false},
        {"key q\nline  y\n", true},        {"key q\nline Nope\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        resetAll();
        // A run that does not end in the dialog ends when the script runs out,
        // with the main menu shown again.
        std::string script = std::string(c.answers) + "wait 1\ntext after.txt\n";
        EXPECT_EQ(runScript(script), 0);
        bool menuShown = fileText("after.txt").find("Main Menu:") != std::string::npos;
        EXPECT_EQ(menuShown, !c.ends);
        std::remove((folder / "after.txt").c_str());
    }
    EXPECT_EQ(textAt(12, 62, 10), "Main Menu:");
}

TEST_F(FrameTest, QuitWithSaveWritesTheModel) {
    EXPECT_EQ(runScript("key space\nkey q\nline y\nline y\nline saved.kmb\nline\n"), 0);
    EXPECT_EQ(fileText("saved.kmb").substr(0, 5), " 1 \r\n");
}

// "Save (y/N)" answered y at Quit, but no model file written: the program
// goes on with the model (the second space places sphere 2) and the main
// menu, whether the name was empty (Enter at both file names) or the write
// failed (the error screen's Press ENTER answered).
TEST_F(FrameTest, QuitSaveThatWritesNoModelFileKeepsTheProgram) {
    const char* answers[] = {"line\nline\n", "line no-folder/saved.kmb\nline\n"};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        resetAll();
        EXPECT_EQ(runScript(std::string("key space\nkey q\nline y\nline y\n") + answer +
                            "key space\nwait 1\n"),
                  0);
        EXPECT_EQ(model.nextSlot, 3.0f);
        EXPECT_EQ(textAt(12, 62, 10), "Main Menu:");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "no-folder"));
}

TEST_F(FrameTest, LowerCaseLettersActAsUpperCaseAndOtherKeysDoNothing) {
    EXPECT_EQ(runScript("key space\nkey n\nkey up\nkey f1\nkey home\nkey e\nwait 1\n"), 0);
    // "e" would open the Edit menu; "n" started kemb 2 after one sphere.
    EXPECT_EQ(model.currentKemb, 2.0f);
    EXPECT_EQ(model.nextSlot, 2.0f);
}

TEST_F(FrameTest, ClickPlacesAtThePointerAndKeysAtTheSnappedCursor) {
    // Pixel (300, 100): X = -25 + 300 * 50 / 479, Y = 25 - 100 * 50 / 479.
    EXPECT_EQ(runScript("mouse 300 100\nclick left\nwait 1\nkey space\n"), 0);
    ASSERT_EQ(model.nextSlot, 3.0f);
    EXPECT_EQ(model.sphereX[1], -25.0f + 300.0f * 50.0f / 479.0f);
    EXPECT_FLOAT_EQ(model.sphereY[1], 25.0f - 100.0f * 50.0f / 479.0f);
    EXPECT_EQ(model.sphereX[2], 6.25f);
    EXPECT_EQ(model.sphereY[2], 14.5f);
}

TEST_F(FrameTest, HeldButtonPlacesOnEveryPass) {
    EXPECT_EQ(runScript("mouse 240 240\npress left\nwait 4\nrelease left\nwait 2\n"), 0);
    EXPECT_EQ(model.nextSlot, 6.0f);
}

TEST_F(FrameTest, WithoutAMouseTheCursorStaysAtTheStartPosition) {
    EXPECT_EQ(runScript("mouse 10 10\nclick left\nwait 1\nkey space\n", true), 0);
    ASSERT_EQ(model.nextSlot, 2.0f);
    EXPECT_EQ(model.sphereX[1], 16.75f);
    EXPECT_EQ(model.sphereY[1], 0.0f);
}

TEST_F(FrameTest, RedoFromStartBelowTheAnswer) {
    // The View Size choice reads a number at row 25.
    EXPECT_EQ(runScript("key v\nline abc\ntext redo.txt\nline 2\n"), 0);
    std::string text = fileText("redo.txt");
    auto row = [&](int r) { return text.substr(static_cast<std::size_t>(r - 1) * 81 + 61, 19); };
    EXPECT_EQ(row(25), "Choice:abc         ");
    EXPECT_EQ(row(26), "Redo from start    ");
    EXPECT_EQ(row(27), "Choice:            ");
    EXPECT_EQ(view.viewHalfSize, 15.0f);
}

TEST_F(FrameTest, FileErrorShowsTheMessageAndResumesTheLoop) {
    EXPECT_EQ(runScript("key space\nkey f\nline l\nline missing.kmb\ntext error.txt\nline\n"
                        "key space\n"),
              0);
    std::string text = fileText("error.txt");
    auto row = [&](int r) { return text.substr(static_cast<std::size_t>(r - 1) * 81 + 61, 19); };
    EXPECT_EQ(row(14), "A File I/O error   ");
    EXPECT_EQ(row(15), " has occurred.     ");
    EXPECT_EQ(row(17), "Unable to          ");
    EXPECT_EQ(row(18), " complete process. ");
    EXPECT_EQ(row(20), "Press ENTER        ");
    EXPECT_EQ(beepsSounded(), 1);
    // The model is kept and the loop goes on: the second space placed sphere 2.
    EXPECT_EQ(model.nextSlot, 3.0f);
    EXPECT_EQ(textAt(12, 62, 10), "Main Menu:");
}

TEST_F(FrameTest, FatalErrorReportsItsCodeAndLineAndKeepsTheModel) {
    EXPECT_EQ(runScript("key space\n"), 0);
    locate(3, 1);
    try {
        handleError(5, 123);
        FAIL() << "a fatal error must end the program";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 1);
    }
    EXPECT_EQ(textAt(3, 1, 24), "Error # 5 at Line  123  ");
    EXPECT_EQ(fileText("kembtemp.$$$").substr(0, 5), " 1 \r\n");
}

TEST_F(FrameTest, OutOfMemoryAbortsAfterEnter) {
    EXPECT_EQ(runScript("wait 1\n"), 0);
    try {
        handleError(7, 1);
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(textAt(14), "Out of memory      ");
    EXPECT_EQ(textAt(16), "Aborting program   ");
}

TEST_F(FrameTest, MemoryReportThenBackToTheGraphicsScreen) {
    EXPECT_EQ(runScript("key ctrl-backslash\ntext report.txt\nline\nwait 1\n"), 0);
    std::string report = fileText("report.txt");
    EXPECT_NE(report.find("Total memory"), std::string::npos);
    EXPECT_NE(report.find("Press ENTER to continue. . ."), std::string::npos);
    EXPECT_EQ(report.size(), 25u * 81u);
    EXPECT_EQ(textAt(12, 62, 10), "Main Menu:");
}

// ------------------------------------------------------ the real binary ---

namespace {

struct Command {
    int status;
    std::string output;
};

Command runBinary(const std::string& arguments) {
    std::string command = std::string(KEMB_BINARY) + " " + arguments + " 2>&1";
    Command result{0, {}};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

TEST_F(FrameTest, CommandLine) {
    Command help = runBinary("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--script FILE"), std::string::npos);
    Command version = runBinary("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.substr(0, 5), "kemb ");
    EXPECT_EQ(runBinary("--bogus").status, 2);

    writeFile("bad.script", "key space\nfrobnicate 3\n");
    Command bad = runBinary("--script bad.script");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("script line 2"), std::string::npos);

    writeFile("quit.script", "key space\nkey q\nline y\nline\n");
    Command piped = runBinary("--script - --text final.txt < quit.script");
    EXPECT_EQ(piped.status, 0);
    EXPECT_NE(piped.output.find("Beta Version 0.5a"), std::string::npos);
    std::string text = fileText("final.txt");
    EXPECT_EQ(text.size(), 30u * 81u);
    EXPECT_NE(text.find("Save (y/N)"), std::string::npos);
}
