// File faults on real file systems, through headless runs: folders given as
// file names, missing folders, names at and past the longest, files that
// never end or never open, a read-only file system, a full disk, and a
// merge file that vanishes while the Vivid export asks its questions. Every
// fault shows the file-error message, leaves the model and every earlier
// file as they were, byte for byte, with no temporary file behind, and the
// Save that follows it works.
#include "support/file_menu_scripts.h"
#include "support/kemb_test.h"
#include "support/store_snapshot.h"

#include "files/files.h"
#include "model/model.h"
#include "platform/backend.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/text.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A Save whose model file fails: the error report takes the place of the
// CTDS question.
std::string failingSave(const std::string& name) {
    return "key f\nline s\n" + answer(name);
}

const std::string& setup = twoKembSetup;
const std::string& setupModelFile = twoKembModelFile;
// The answer to the error report's "Press ENTER".
const std::string pressEnter = "line\n";
const std::string earlier = "earlier\r\n";

// A small file system mounted for one test, unmounted when it ends.
class Mount {
  public:
    Mount(const std::filesystem::path& where, const char* options) : path_(where) {
        std::filesystem::create_directories(where);
        mounted_ = mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
    }
    ~Mount() {
        if (mounted_) umount(path_.c_str());
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool mounted() const { return mounted_; }
    bool makeReadOnly() {
        return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

// A fault: the files there before it (name and text), and the command that
// meets it.
struct Fault {
    const char* what;
    std::map<std::string, std::string> before;
    std::string command;
};

class FileFaultsTest : public KembTest {
  protected:
    void TearDown() override {
        setScriptObserver(nullptr);
        KembTest::TearDown();
    }

    // Every name under the working folder, with the text of each file.
    std::map<std::string, std::string> filesNow() const {
        std::map<std::string, std::string> found;
        for (auto it = std::filesystem::recursive_directory_iterator(folder);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            const std::string name = std::filesystem::relative(it->path(), folder).string();
            found[name] = it->is_regular_file() && !it->is_fifo() ? fileText(name) : "<not a file>";
        }
        return found;
    }

    void expectFileErrorShown() const {
        EXPECT_EQ(textAt(14), "A File I/O error   ");
        EXPECT_EQ(textAt(15), " has occurred.     ");
        EXPECT_EQ(textAt(17), "Unable to          ");
        EXPECT_EQ(textAt(18), " complete process. ");
    }

    // The fault's command after the set-up: the message; then, answered,
    // the same store and files as before it, and a Save that works.
    void expectFault(const Fault& fault) {
        SCOPED_TRACE(fault.what);
        const std::string goodName = "good.kmb";
        for (const auto& [name, text] : fault.before) writeFile(name, text);
        ASSERT_EQ(runScript(setup), 0);
        const StoreSnapshot before = storeNow();
        const auto filesBefore = filesNow();

        ASSERT_EQ(runScript(setup + fault.command), 0);
        expectFileErrorShown();
        EXPECT_EQ(beepsSounded(), 1);
        EXPECT_EQ(storeNow(), before);
        EXPECT_EQ(filesNow(), filesBefore);

        ASSERT_EQ(runScript(setup + fault.command + pressEnter + saveScript(goodName)), 0);
        EXPECT_EQ(storeNow(), before);
        EXPECT_EQ(textAt(12), "Main Menu:         ");
        EXPECT_EQ(std::filesystem::exists(folder / goodName) ? fileText(goodName) : "<none>",
                  setupModelFile);
        auto filesAfter = filesNow();
        filesAfter.erase(goodName);
        EXPECT_EQ(filesAfter, filesBefore);
        std::filesystem::remove(folder / goodName);
    }
};

// ----------------------------------------------- folders and their paths ---

TEST_F(FileFaultsTest, AFolderGivenAsAFileName) {
    std::filesystem::create_directory(folder / "sub");
    const Fault faults[] = {
        {"Load of a folder", {}, loadScript("sub")},
        {"Append of a folder", {}, appendScript("sub")},
        {"Load of the working folder", {}, loadScript(".")},
        {"CTDS into a folder", {}, saveScript("", "sub")},
        {"Vivid scene into a folder", {}, vividScript("sub", "")},
        {"merge file that is a folder", {{"s.viv", earlier}}, vividScript("s.viv", "sub")},
        {"Save to a name ending in a slash", {}, failingSave("m.kmb/")},
    };
    for (const Fault& fault : faults) expectFault(fault);
}

TEST_F(FileFaultsTest, AMissingFolderInThePath) {
    const Fault faults[] = {
        {"Load from a missing folder", {}, loadScript("nosuch/m.kmb")},
        {"Append from a missing folder", {}, appendScript("nosuch/m.kmb")},
        {"CTDS into a missing folder", {}, saveScript("", "nosuch/c.ctd")},
        {"Vivid scene into a missing folder", {}, vividScript("nosuch/s.viv", "")},
        {"merge file in a missing folder", {{"s.viv", earlier}}, vividScript("s.viv", "nosuch/t")},
        {"a file used as a folder, Save", {{"m.kmb", earlier}}, failingSave("m.kmb/x.kmb")},
        {"a file used as a folder, Load", {{"m.kmb", earlier}}, loadScript("m.kmb/x.kmb")},
    };
    for (const Fault& fault : faults) expectFault(fault);
}

// -------------------------------------------------------- long names ---

// Line input takes at most 255 characters, the longest name a folder here
// holds: typed longer, the name is cut there, and Save and Load work with it.
TEST_F(FileFaultsTest, TheLongestNameThatCanBeTyped) {
    const std::string typed(300, 'k');
    const std::string kept(255, 'k');
    ASSERT_EQ(runScript(setup + saveScript(typed) + "key f\nline c\n" + loadScript(typed)), 0);
    EXPECT_EQ(fileText(kept), setupModelFile);
    EXPECT_EQ(model.nextSlot, 4.0f);
    EXPECT_EQ(beepsSounded(), 2 * 45);
}

// Past the longest name, the program's own file operations refuse with the
// bad-file-name code before anything is written.
TEST_F(FileFaultsTest, NamesPastTheLongestAreRefused) {
    std::filesystem::create_directory(folder / "sub");
    writeFile("sub/m.kmb", earlier);
    for (const std::string& name :
         {std::string(256, 'n'), "sub/" + std::string(300, 'n'), std::string(5000, 'n'),
          "sub/" + std::string(200, 'n') + "/" + std::string(260, 'n')}) {
        SCOPED_TRACE(name.size());
        for (int operation = 0; operation < 2; ++operation) {
            try {
                if (operation == 0)
                    readTextFile(name);
                else
                    writeTextFileSafely(name, "text");
                ADD_FAILURE() << "no error raised";
            } catch (const KembError& error) {
                EXPECT_TRUE(error.code == ErrorCode::badFileName ||
                            error.code == ErrorCode::pathNotFound)
                    << error.code;
                EXPECT_TRUE(isFileErrorCode(error.code));
            }
        }
    }
    EXPECT_EQ(filesNow(), (std::map<std::string, std::string>{{"sub", "<not a file>"},
                                                              {"sub/m.kmb", earlier}}));
}

// ---------------------------------------------- files that are not files ---

// A device that never ends, a pipe that no one writes or reads, and a
// device that is always full: each is refused at once, without waiting and
// without reading on for good.
TEST_F(FileFaultsTest, DevicesAndPipes) {
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    const Fault faults[] = {
        {"Load of a device that never ends", {}, loadScript("/dev/zero")},
        {"Append of a device that never ends", {}, appendScript("/dev/zero")},
        {"merge file that never ends", {{"s.viv", earlier}}, vividScript("s.viv", "/dev/zero")},
        {"Load of a pipe", {}, loadScript("pipe")},
        {"merge file that is a pipe", {{"s.viv", earlier}}, vividScript("s.viv", "pipe")},
        {"Save into a pipe that no one reads", {}, failingSave("pipe")},
        {"Save to a device that is always full", {}, failingSave("/dev/full")},
        {"CTDS to a device that is always full", {}, saveScript("", "/dev/full")},
    };
    for (const Fault& fault : faults) expectFault(fault);
}

// ------------------------------------------------ the vanishing merge file ---

// Deletes the merge file as soon as the Vivid export asks its last
// question: the file was there when its name was typed.
void removeMergeFileAtConnectQuestion() {
    std::string prompt;
    for (int column = 62; column < 62 + 13; ++column) prompt += cellCharAt(23, column);
    if (prompt == "Connect (Y/n)") std::filesystem::remove("studio.txt");
}

TEST_F(FileFaultsTest, AMergeFileThatVanishes) {
    writeFile("s.viv", earlier);
    writeFile("studio.txt", "camera = { }\r\n");
    ASSERT_EQ(runScript(setup), 0);
    const StoreSnapshot before = storeNow();
    setScriptObserver(removeMergeFileAtConnectQuestion);
    ASSERT_EQ(runScript(setup + vividScript("s.viv", "studio.txt")), 0);
    expectFileErrorShown();
    EXPECT_FALSE(std::filesystem::exists(folder / "studio.txt"));
    writeFile("studio.txt", "camera = { }\r\n");
    ASSERT_EQ(
        runScript(setup + vividScript("s.viv", "studio.txt") + pressEnter + saveScript("good.kmb")),
        0);
    setScriptObserver(nullptr);
    EXPECT_EQ(storeNow(), before);
    EXPECT_EQ(fileText("s.viv"), earlier);
    EXPECT_EQ(fileText("good.kmb"), setupModelFile);
    EXPECT_EQ(filesNow(), (std::map<std::string, std::string>{{"s.viv", earlier},
                                                              {"good.kmb", setupModelFile}}));

    // A merge file whose link leads nowhere any more.
    std::filesystem::remove(folder / "good.kmb");
    std::filesystem::create_symlink(folder / "gone.txt", folder / "link.txt");
    expectFault({"merge file linked to a file that is gone", {}, vividScript("s.viv", "link.txt")});
}

// ------------------------------------------ file systems mounted as root ---

TEST_F(FileFaultsTest, AReadOnlyFileSystem) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    Mount disk(folder / "ro", "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs mount here";
    writeFile("ro/m.kmb", earlier);
    writeFile("ro/c.ctd", earlier);
    writeFile("ro/s.viv", earlier);
    writeFile("ro/model.kmb", setupModelFile);
    ASSERT_TRUE(disk.makeReadOnly());

    const Fault faults[] = {
        {"Save over a file", {}, failingSave("ro/m.kmb")},
        {"Save of a new file", {}, failingSave("ro/new.kmb")},
        {"CTDS over a file", {}, saveScript("", "ro/c.ctd")},
        {"Vivid scene over a file", {}, vividScript("ro/s.viv", "")},
        {"Quit with Save", {}, "key q\nline y\nline y\n" + answer("ro/m.kmb")},
    };
    for (const Fault& fault : faults) expectFault(fault);

    // Reading from it works.
    ASSERT_EQ(runScript("key f\nline c\n" + loadScript("ro/model.kmb")), 0);
    EXPECT_EQ(model.nextSlot, 4.0f);
    EXPECT_EQ(beepsSounded(), 0);
}

// The backup file goes into the working folder: where that cannot be
// written, the Edit menu is not entered.
TEST_F(FileFaultsTest, TheBackupFileInAReadOnlyOrFullWorkingFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        const auto work = folder / (readOnly ? "ro" : "full");
        Mount disk(work, "size=64k");
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs mount here";
        std::filesystem::current_path(work);
        writeFile((readOnly ? "ro/" : "full/") + std::string("kembtemp.$$$"), earlier);
        if (readOnly) {
            ASSERT_TRUE(disk.makeReadOnly());
        } else {
            // Fill the disk to its last byte.
            std::string filler(4096, 'f');
            std::FILE* file = std::fopen("filler", "wb");
            ASSERT_NE(file, nullptr);
            while (std::fwrite(filler.data(), 1, filler.size(), file) == filler.size()) {
            }
            std::fclose(file);
        }
        ASSERT_EQ(runScript(setup), 0);
        const StoreSnapshot before = storeNow();
        ASSERT_EQ(runScript(setup + "key e\n"), 0);
        expectFileErrorShown();
        ASSERT_EQ(runScript(setup + "key e\n" + pressEnter + saveScript("../good.kmb")), 0);
        EXPECT_EQ(storeNow(), before);
        EXPECT_EQ(textAt(12), "Main Menu:         ") << "the Edit menu was entered";
        EXPECT_EQ(fileText((readOnly ? "ro/" : "full/") + std::string("kembtemp.$$$")), earlier);
        EXPECT_EQ(fileText("good.kmb"), setupModelFile);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(work))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            readOnly ? std::vector<std::string>{"kembtemp.$$$"}
                     : std::vector<std::string>{"filler", "kembtemp.$$$"};
        EXPECT_EQ(names, expected);
        std::filesystem::remove(folder / "good.kmb");
        std::filesystem::current_path(folder);
    }
}

} // namespace
