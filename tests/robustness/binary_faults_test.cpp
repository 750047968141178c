// File faults met by the real binary, as a user's session meets them: the
// system calls of a Save failing under strace, a file-size limit, the
// process killed at every file call of a Save and at random moments of a
// run of Saves, and the files of a user without privileges (a read-only
// file, a folder that takes no new files, the umask, links). Run as root,
// the user's cases run as the user nobody, for whom permissions hold.
#include "support/file_menu_scripts.h"
#include "support/kemb_test.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uid_t unprivilegedUser = 65534;
constexpr gid_t unprivilegedGroup = 65534;

// A model file of `count` spheres in one kemb, as Save writes it.
std::string modelText(int count) {
    std::string text = " " + std::to_string(count) + " \r\n";
    for (int i = 0; i < count; ++i)
        text += "1.5,-2.25," + std::to_string(i) + ",.5," + (i ? "1\r\n" : "0\r\n");
    return text;
}

// strace in front of a command; the leak checker of a sanitizer build
// cannot run under it. On one processor with one malloc arena the traced
// program's threads never race the tracer, which on a loaded machine could
// otherwise lose track of a thread ("Unexpected wait status").
const std::string strace = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                           "MALLOC_ARENA_MAX=1 taskset -c 0 strace -qq ";

bool haveCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The exit status of a shell command, -1 when a signal ended it.
int shellStatus(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class BinaryFaultsTest : public KembTest {
  protected:
    // `kemb --script s.script` in the working folder, its output kept in
    // out.txt (the final text grid) and err.txt; `prefix` goes in front.
    int runBinary(const std::string& script, const std::string& prefix = "") {
        writeFile("s.script", script);
        return shellStatus("cd '" + folder.string() + "' && " + prefix + " " + KEMB_BINARY +
                           " --script s.script --text out.txt >/dev/null 2>err.txt");
    }

    // Every name in the working folder but the run's own files.
    std::set<std::string> namesHere(const fs::path& where) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(where)) {
            const std::string name = entry.path().filename().string();
            if (name != "s.script" && name != "out.txt" && name != "err.txt") names.insert(name);
        }
        return names;
    }

    // The calls a Save of `target` makes in a run of `script`, each as its
    // system call's name and which call of that name it is in the run (as
    // strace counts for `inject=NAME:...:when=N`): from the opening of the
    // temporary file to the flush and close of the folder after the rename.
    // Found by tracing a run without faults, so that the calls the
    // sanitizers or the loader make do not count.
    std::vector<std::pair<std::string, int>> callsOfTheSave(const std::string& script,
                                                            const std::string& target) {
        const std::string traced = "openat,fchmod,write,fsync,close,rename";
        EXPECT_EQ(runBinary(script, strace + "-o trace.txt -e trace=" + traced), 0);
        std::ifstream trace(folder / "trace.txt");
        std::map<std::string, int> counts;
        std::vector<std::pair<std::string, int>> calls;
        int afterRename = -1;
        for (std::string line; std::getline(trace, line);) {
            const std::size_t open = line.find('(');
            if (open == std::string::npos || !std::isalpha(static_cast<unsigned char>(line[0])))
                continue;
            const std::string name = line.substr(0, open);
            const int number = ++counts[name];
            if (calls.empty() && name == "openat" &&
                line.find("/." + target + ".kemb-") != std::string::npos)
                calls.push_back({name, number});
            else if (!calls.empty() && afterRename != 0)
                calls.push_back({name, number});
            if (name == "rename" && !calls.empty())
                afterRename = 3; // folder: open, fsync, close
            else if (afterRename > 0)
                --afterRename;
            if (afterRename == 0) break;
        }
        fs::remove(folder / "trace.txt");
        EXPECT_GE(calls.size(), 9u) << "the Save's calls were not found";
        return calls;
    }

    // Row `row` of the final text grid, the side panel's columns.
    std::string finalRow(int row) const {
        return fileText("out.txt").substr(static_cast<std::size_t>(row - 1) * 81 + 61, 19);
    }
};

// ------------------------------------------------- failing system calls ---

TEST_F(BinaryFaultsTest, ASaveWhoseSystemCallsFail) {
    if (!haveCommand("strace")) GTEST_SKIP() << "strace is not installed";
    const struct {
        const char* call;
        const char* error;
        const char* reason;
    } faults[] = {
        {"write", "EIO", "Input/output error"},
        {"fsync", "EIO", "Input/output error"},
        {"fsync", "EFBIG", "File too large"},
        {"close", "EIO", "Input/output error"},
        {"rename", "EXDEV", "Invalid cross-device link"},
        {"fchmod", "EIO", "Input/output error"},
    };
    writeFile("big.kmb", modelText(50));
    writeFile("m.kmb", "earlier\r\n");
    const std::string script = loadScript("big.kmb") + "key f\nline s\n" + answer("m.kmb") +
                               "text shown.txt\nline\n" + saveScript("good.kmb");
    const auto calls = callsOfTheSave(script, "m.kmb");
    fs::remove(folder / "good.kmb");
    fs::remove(folder / "shown.txt");
    for (const auto& fault : faults) {
        SCOPED_TRACE(std::string(fault.call) + " " + fault.error);
        writeFile("m.kmb", "earlier\r\n");
        int when = 0; // the Save's first call of that name
        for (const auto& [name, number] : calls)
            if (name == fault.call && when == 0) when = number;
        ASSERT_NE(when, 0);
        const int status =
            runBinary(script, strace + "-o /dev/null -e trace=" + std::string(fault.call) +
                                  " -e inject=" + fault.call + ":error=" + fault.error +
                                  ":when=" + std::to_string(when));
        EXPECT_EQ(status, 0);
        EXPECT_NE(fileText("err.txt").find(std::string("kemb: cannot write 'm.kmb': ") +
                                           fault.reason + "\n"),
                  std::string::npos)
            << fileText("err.txt");
        const std::string shown = fileText("shown.txt");
        ASSERT_EQ(shown.size(), 30u * 81u);
        EXPECT_EQ(shown.substr(13 * 81 + 61, 16), "A File I/O error");
        EXPECT_EQ(fileText("m.kmb"), "earlier\r\n");
        EXPECT_EQ(fileText("good.kmb"), modelText(50));
        EXPECT_EQ(namesHere(folder),
                  (std::set<std::string>{"big.kmb", "good.kmb", "m.kmb", "shown.txt"}));
        fs::remove(folder / "good.kmb");
        fs::remove(folder / "shown.txt");
    }
}

// Past the file-size limit a write fails (the signal is ignored) and the
// Save reports a full disk; the program goes on and writes its dumps. A
// file written in place (it has another link) is refused before it is
// touched, since the new text would not fit under the limit.
TEST_F(BinaryFaultsTest, AFileSizeLimitIsAFullDisk) {
    if (!haveCommand("prlimit")) GTEST_SKIP() << "prlimit is not installed";
    writeFile("big.kmb", modelText(400)); // larger than the limit
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a file with another link" : "a file of its own");
        writeFile("m.kmb", "earlier\r\n");
        if (linked) fs::create_hard_link(folder / "m.kmb", folder / "link.kmb");
        const int status = runBinary(loadScript("big.kmb") + "key f\nline s\n" + answer("m.kmb") +
                                         "text shown.txt\nline\n",
                                     "prlimit --fsize=4096 --");
        EXPECT_EQ(status, 0);
        EXPECT_NE(fileText("err.txt").find("kemb: cannot write 'm.kmb': File too large\n"),
                  std::string::npos)
            << fileText("err.txt");
        EXPECT_EQ(fileText("shown.txt").substr(13 * 81 + 61, 16), "A File I/O error");
        EXPECT_EQ(fileText("m.kmb"), "earlier\r\n");
        std::set<std::string> expected{"big.kmb", "m.kmb", "shown.txt"};
        if (linked) {
            EXPECT_EQ(fileText("link.kmb"), "earlier\r\n");
            expected.insert("link.kmb");
        }
        EXPECT_EQ(namesHere(folder), expected);
        fs::remove(folder / "link.kmb");
        fs::remove(folder / "shown.txt");
    }
}

// ------------------------------------------------------- killed Saves ---

// Whatever moment the process dies at, the Save's target holds either the
// earlier file or the new one, whole; at most a temporary file named after
// it is left beside it.
class KilledSaves : public BinaryFaultsTest {
  protected:
    void SetUp() override {
        BinaryFaultsTest::SetUp();
        writeFile("big.kmb", newText);
    }

    // Checks the folder after a killed run and clears the leftovers.
    void expectTargetWhole() {
        const std::string target = fileText("m.kmb");
        EXPECT_TRUE(target == earlierText || target == newText)
            << "a damaged target of " << target.size() << " bytes";
        for (const std::string& name : namesHere(folder)) {
            if (name == "big.kmb" || name == "m.kmb") continue;
            EXPECT_TRUE(
                std::regex_match(name, std::regex(R"(\.(m\.kmb|out\.txt)\.kemb-[A-Za-z0-9]{6})")))
                << name;
            fs::remove(folder / name);
        }
        writeFile("m.kmb", earlierText);
    }

    const std::string newText = modelText(2000);
    const std::string earlierText = modelText(3);
    // Load, then the same Save again and again.
    std::string saves(int count) const {
        std::string script = loadScript("big.kmb");
        for (int i = 0; i < count; ++i) script += saveScript("m.kmb");
        return script;
    }
};

// Killed at each system call of a Save that touches its files.
TEST_F(KilledSaves, AtEveryCallOfASave) {
    if (!haveCommand("strace")) GTEST_SKIP() << "strace is not installed";
    writeFile("m.kmb", earlierText);
    const auto calls = callsOfTheSave(saves(1), "m.kmb");
    writeFile("m.kmb", earlierText);
    bool replaced = false;
    for (const auto& [name, number] : calls) {
        SCOPED_TRACE(name + " " + std::to_string(number));
        const int status =
            runBinary(saves(1), strace + "-o /dev/null -e trace=" + name + " -e inject=" + name +
                                    ":signal=SIGKILL:when=" + std::to_string(number));
        EXPECT_NE(status, 0) << "not killed";
        replaced = replaced || fileText("m.kmb") == newText;
        expectTargetWhole();
    }
    EXPECT_TRUE(replaced) << "no kill came after the rename";
}

// Killed with kill -9 at random moments of a run of Saves.
TEST_F(KilledSaves, AtRandomMoments) {
    writeFile("s.script", saves(20));
    const std::string binary = KEMB_BINARY;
    auto start = [&] {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* arguments[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("--script"),
                             const_cast<char*>("s.script"), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, arguments, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    };
    // How long a whole run takes here.
    writeFile("m.kmb", earlierText);
    const auto began = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start(), &status, 0);
    const auto whole = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fileText("m.kmb"), newText);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
    for (int trial = 0; trial < 40; ++trial) {
        writeFile("m.kmb", earlierText);
        const pid_t pid = start();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        expectTargetWhole();
    }
}

// ---------------------------------------------------- a user's own files ---

TEST_F(BinaryFaultsTest, AnUnprivilegedUsersFiles) {
    // Root runs the session as nobody, in a folder of nobody's.
    const bool root = geteuid() == 0;
    const fs::path home = folder / "user";
    fs::create_directories(home / "locked");
    std::filesystem::permissions(folder, fs::perms::owner_all | fs::perms::others_exec |
                                             fs::perms::group_exec);
    auto write = [&](const std::string& name, const std::string& text, mode_t mode) {
        writeFile("user/" + name, text);
        ASSERT_EQ(chmod((home / name).c_str(), mode), 0);
    };
    write("readonly.kmb", "earlier\r\n", 0444);
    write("locked/writable.kmb", "earlier\r\n", 0644);
    write("shared.kmb", "earlier\r\n", 0644);
    fs::create_hard_link(home / "shared.kmb", home / "locked/shared-too.kmb");
    write("linked.kmb", "earlier\r\n", 0640);
    fs::create_symlink("linked.kmb", home / "link.kmb");
    // A failed Save's empty CTDS answer answers "Press ENTER".
    const std::string script = "at 1 1\nkey space\n" + saveScript("readonly.kmb") +
                               saveScript("locked/writable.kmb") + saveScript("locked/new.kmb") +
                               saveScript("shared.kmb") + saveScript("link.kmb") +
                               saveScript("new.kmb") + "text shown.txt\n";
    writeFile("user/s.script", script);
    if (root) {
        for (const auto& entry : fs::recursive_directory_iterator(home))
            ASSERT_EQ(lchown(entry.path().c_str(), unprivilegedUser, unprivilegedGroup), 0);
        ASSERT_EQ(chown(home.c_str(), unprivilegedUser, unprivilegedGroup), 0);
    }
    ASSERT_EQ(chmod((home / "locked").c_str(), 0555), 0);
    struct stat info {};
    stat((home / "locked/writable.kmb").c_str(), &info);
    const ino_t writableInode = info.st_ino;

    const std::string user =
        root ? "setpriv --reuid=65534 --regid=65534 --clear-groups -- " : std::string();
    // The binary is copied beside the test folder, which the user can reach
    // even where the build tree is private to root.
    const fs::path binary = folder / "kemb";
    fs::copy_file(KEMB_BINARY, binary);
    if (shellStatus(user + "test -x '" + binary.string() + "'") != 0)
        GTEST_SKIP() << "the user nobody cannot reach " << folder;
    const int status =
        shellStatus("cd '" + home.string() + "' && " + user + "sh -c 'umask 027; exec " +
                    binary.string() + " --script s.script' >/dev/null 2>err.txt");
    chmod((home / "locked").c_str(), 0755);
    EXPECT_EQ(status, 0);
    const std::string one = " 1 \r\n1,1,0,.5,0\r\n";
    const std::string errors = fileText("user/err.txt");

    // A read-only file is refused and stays as it was.
    EXPECT_NE(errors.find("kemb: cannot write 'readonly.kmb': Permission denied\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(fileText("user/readonly.kmb"), "earlier\r\n");
    // A folder that takes no new files: its file is written in place, a
    // new file is refused.
    EXPECT_EQ(fileText("user/locked/writable.kmb"), one);
    stat((home / "locked/writable.kmb").c_str(), &info);
    EXPECT_EQ(info.st_ino, writableInode);
    EXPECT_NE(errors.find("kemb: cannot write 'locked/new.kmb': Permission denied\n"),
              std::string::npos)
        << errors;
    // Hard links stay one file, a link stays a link.
    EXPECT_EQ(fileText("user/locked/shared-too.kmb"), one);
    EXPECT_TRUE(fs::is_symlink(home / "link.kmb"));
    EXPECT_EQ(fileText("user/linked.kmb"), one);
    // A new file is 0666 less the umask; a replaced one keeps its mode.
    stat((home / "new.kmb").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    stat((home / "readonly.kmb").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    stat((home / "linked.kmb").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, unprivilegedUser);
    }
    EXPECT_EQ(fileText("user/shown.txt").substr(11 * 81 + 61, 10), "Main Menu:");
    EXPECT_EQ(namesHere(home), (std::set<std::string>{"link.kmb", "linked.kmb", "locked", "new.kmb",
                                                      "readonly.kmb", "shared.kmb", "shown.txt"}));
    EXPECT_EQ(namesHere(home / "locked"),
              (std::set<std::string>{"shared-too.kmb", "writable.kmb"}));
}

} // namespace
