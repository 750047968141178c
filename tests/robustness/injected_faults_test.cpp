// Faults injected into the file service's system calls while the real
// program runs headless: a write, flush, close or rename that fails with a
// sick disk (EIO), a file-size limit (EFBIG) or a rename across disks
// (EXDEV), for every file the program writes. Each fault names the file
// and the reason on stderr, leaves the program running, the model as it
// was and the earlier file whole with no temporary file behind; the model
// files report it on the file-error panel and the Save after it works.
#include "support/file_menu_scripts.h"
#include "support/kemb_test.h"
#include "support/store_snapshot.h"

#include "platform/errors.h"
#include "platform/file_calls.h"
#include "platform/platform.h"

#include <cerrno>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string& setup = twoKembSetup;
const std::string& setupModelFile = twoKembModelFile;
const std::string pressEnter = "line\n";
const std::string earlier = "earlier\r\n";

// The one fault of a run: the call that fails, the first time it is made.
struct Injection {
    const char* call = "";
    int errnoValue = 0;
    bool used = false;
};
Injection injection;

bool failsNow(const char* call) {
    if (injection.used || std::string(call) != injection.call) return false;
    injection.used = true;
    return true;
}

void injectFaults() {
    fileCalls.write = [](int fd, const void* bytes, std::size_t count) -> ssize_t {
        if (failsNow("write")) return errno = injection.errnoValue, -1;
        return ::write(fd, bytes, count);
    };
    fileCalls.fsync = [](int fd) {
        if (failsNow("fsync")) return errno = injection.errnoValue, -1;
        return ::fsync(fd);
    };
    fileCalls.close = [](int fd) {
        const bool fail = failsNow("close");
        const int closed = ::close(fd);
        if (fail) return errno = injection.errnoValue, -1;
        return closed;
    };
    fileCalls.rename = [](const char* from, const char* to) {
        if (failsNow("rename")) return errno = injection.errnoValue, -1;
        return ::rename(from, to);
    };
}

// A file the program writes, and the commands that write it.
struct Output {
    const char* what;
    const char* name;
    std::string command;
    bool trapped; // reported on the file-error panel (the dumps are not)
};

class InjectedFaultsTest : public KembTest {
  protected:
    void SetUp() override {
        KembTest::SetUp();
        injectFaults();
    }
    void TearDown() override {
        fileCalls = FileCalls{};
        injection = Injection{};
        KembTest::TearDown();
    }

    std::map<std::string, std::string> filesNow() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found[entry.path().filename().string()] = fileText(entry.path().filename().string());
        return found;
    }

    // The run with the fault, and its standard error.
    std::string runWithFault(const std::string& script, const char* call, int errnoValue) {
        injection = Injection{call, errnoValue, false};
        testing::internal::CaptureStderr();
        EXPECT_EQ(runScript(script), 0);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(injection.used) << "the fault was never met";
        return errors;
    }
};

TEST_F(InjectedFaultsTest, EveryFileSurvivesAFailingCall) {
    const Output outputs[] = {
        {"Save", "m.kmb", "key f\nline s\n" + answer("m.kmb"), true},
        {"Quit, then Save", "m.kmb", "key q\nline y\nline y\n" + answer("m.kmb"), true},
        {"CTDS list", "c.ctd", saveScript("", "c.ctd"), true},
        {"Vivid scene", "s.viv", vividScript("s.viv", ""), true},
        {"backup file of the Edit menu", "kembtemp.$$$", "key e\n", true},
        {"text dump", "t.txt", "text t.txt\n", false},
        {"colour dump", "c.txt", "colours c.txt\n", false},
        {"screen shot", "s.png", "shot s.png\n", false},
    };
    const struct {
        int errnoValue;
        const char* reason;
    } faults[] = {
        {EIO, "Input/output error"},
        {EFBIG, "File too large"},
        {EXDEV, "Invalid cross-device link"},
    };
    ASSERT_EQ(runScript(setup), 0);
    const StoreSnapshot before = storeNow();
    for (const Output& output : outputs) {
        for (const char* call : {"write", "fsync", "close", "rename"}) {
            for (const auto& fault : faults) {
                SCOPED_TRACE(std::string(output.what) + ", " + call + ": " + fault.reason);
                writeFile(output.name, earlier);
                const auto filesBefore = filesNow();

                const std::string errors =
                    runWithFault(setup + output.command, call, fault.errnoValue);
                EXPECT_NE(errors.find(std::string("kemb: cannot write '") + output.name +
                                      "': " + fault.reason + "\n"),
                          std::string::npos)
                    << errors;
                EXPECT_EQ(storeNow(), before);
                EXPECT_EQ(filesNow(), filesBefore);
                EXPECT_EQ(textAt(14) == "A File I/O error   ", output.trapped);

                // The program goes on: the Save after the fault works.
                const std::string after = setup + output.command +
                                          (output.trapped ? pressEnter : "") +
                                          saveScript("good.kmb");
                runWithFault(after, call, fault.errnoValue);
                EXPECT_EQ(storeNow(), before);
                EXPECT_EQ(textAt(12), "Main Menu:         ");
                EXPECT_EQ(fileText("good.kmb"), setupModelFile);
                auto filesAfter = filesNow();
                filesAfter.erase("good.kmb");
                EXPECT_EQ(filesAfter, filesBefore);
                fs::remove(folder / "good.kmb");
                fs::remove(folder / output.name);
            }
        }
    }
}

// The files asked for at the end of a run (--shot, --text, --record) that
// cannot be written make the run fail, after a session that went well.
TEST_F(InjectedFaultsTest, AnEndOfRunFileThatCannotBeWrittenFailsTheRun) {
    const struct {
        const char* what;
        std::string RunOptions::*path;
        const char* name;
    } outputs[] = {
        {"--shot", &RunOptions::finalShotPath, "s.png"},
        {"--text", &RunOptions::finalTextPath, "t.txt"},
        {"--record", &RunOptions::recordPath, "r.script"},
    };
    for (const auto& output : outputs) {
        for (const char* call : {"write", "rename"}) {
            SCOPED_TRACE(std::string(output.what) + ", " + call);
            writeFile(output.name, earlier);
            RunOptions options;
            options.scriptText = setup;
            options.*output.path = output.name;
            injection = Injection{call, EIO, false};
            testing::internal::CaptureStderr();
            EXPECT_EQ(runProgram(options), 1);
            const std::string errors = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(injection.used);
            EXPECT_NE(
                errors.find(std::string("cannot write '") + output.name + "': Input/output error"),
                std::string::npos)
                << errors;
            EXPECT_EQ(fileText(output.name), earlier);
            fs::remove(folder / output.name);
        }
    }
}

} // namespace
