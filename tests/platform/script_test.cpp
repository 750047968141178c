// The script reader of headless runs at its limits: scripts that cannot be
// read, lines and scripts too long, and text from the script shown in its
// messages with control characters escaped.
#include "support/kemb_test.h"

#include "model/model.h"
#include "platform/backend.h"
#include "platform/platform.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

class ScriptInputTest : public KembTest {};

TEST_F(ScriptInputTest, ScriptsThatCannotBeTakenAreRefusedWithTheirName) {
    const std::string longLine = "type " + std::string(64 * 1024, 'a');
    writeFile("long.script", "key space\n" + longLine + "\nkey space\n");
    writeFile("bad\x1b.script", "key space\nfoo\x1b[2J\x7f\tx\n");
    writeFile("key.script", "key \x01\\\n");
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {".", "cannot read the script '.': it is a folder"},
        {"/dev/zero", "script line 1 of '/dev/zero': longer than 64 KiB"},
        {"long.script", "script line 2 of 'long.script': longer than 64 KiB"},
        {"nosuch.script", "cannot read the script 'nosuch.script': No such file or directory"},
        {"bad\x1b.script",
         "script line 2 of 'bad\\x1b.script': unknown event \"foo\\x1b[2J\\x7f\\tx\""},
        {"key.script", "script line 1 of 'key.script': unknown key \"\\x01\\\\\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RunOptions options;
        options.scriptPath = c.path;
        std::string error;
        EXPECT_EQ(makeScriptBackend(options, error), nullptr);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(runProgram(options), 1);
    }
}

TEST_F(ScriptInputTest, ALineOfTheLongestLengthIsTaken) {
    writeFile("longest.script", "#" + std::string(64 * 1024 - 1, 'x') + "\nkey space\n");
    RunOptions options;
    options.scriptPath = "longest.script";
    EXPECT_EQ(runProgram(options), 0);
    EXPECT_EQ(model.nextSlot, 2.0f);
}

// A wait is bounded as a line is: a count past a million reads (about a
// second of a run) is refused before the run starts, not waited out.
TEST_F(ScriptInputTest, AWaitPastTheLongestIsRefused) {
    const struct {
        const char* script;
        const char* error; // "" when the script is taken
    } cases[] = {
        {"wait 1000000\n", ""},
        {"wait 1000001\n", "script line 1: wait needs a count, 0 to 1000000"},
        {"wait 2000000000\n", "script line 1: wait needs a count, 0 to 1000000"},
        {"wait -1\n", "script line 1: wait needs a count, 0 to 1000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        RunOptions options;
        options.scriptText = c.script;
        std::string error;
        const bool taken = makeScriptBackend(options, error) != nullptr;
        EXPECT_EQ(taken, std::string(c.error).empty());
        EXPECT_EQ(error, c.error);
    }
}

// A pipe that never ends is refused once it has given more than any script
// holds, and the program ends with status 1 instead of running out of
// memory.
TEST_F(ScriptInputTest, AScriptThatNeverEndsIsRefused) {
    const std::string command =
        "yes 'wait 0' | " + std::string(KEMB_BINARY) + " --script - 2>err.txt >/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(fileText("err.txt"),
              "kemb: cannot read the script on standard input: it is longer than 64 MiB\n");
}

} // namespace
