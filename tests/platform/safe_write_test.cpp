// The safe write on its own: what a replaced file keeps (mode, owner,
// links, the link that leads to it), what a new file gets, where the
// temporary file lies and what it is called, the files it refuses or
// writes in place, devices and pipes, and that every failure leaves the
// earlier file whole with no temporary file behind.
#include "support/kemb_test.h"

#include "platform/errors.h"
#include "platform/file_calls.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

class SafeWriteTest : public KembTest {
  protected:
    void TearDown() override {
        fileCalls = FileCalls{};
        umask(previousUmask);
        KembTest::TearDown();
    }

    // Every name in the working folder.
    std::vector<std::string> namesHere() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The code and message of a write that must fail.
    std::pair<int, std::string> failedWrite(const std::string& name, const std::string& text) {
        try {
            writeFileSafely(name, text);
        } catch (const KembError& error) {
            EXPECT_TRUE(error.fileOperation);
            EXPECT_EQ(error.fileName, name);
            lastError = error;
            return {error.code, error.message};
        }
        ADD_FAILURE() << "the write of " << name << " did not fail";
        return {0, ""};
    }

    mode_t previousUmask = umask(022);
    KembError lastError; // the last failedWrite's error
};

TEST_F(SafeWriteTest, ANewFileGetsReadAndWriteLessTheUmask) {
    const struct {
        mode_t mask, mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {0277, 0400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        umask(c.mask);
        fs::remove(folder / "new.kmb");
        writeFileSafely("new.kmb", "new\r\n");
        EXPECT_EQ(fileText("new.kmb"), "new\r\n");
        EXPECT_EQ(statOf(folder / "new.kmb").st_mode & 07777, c.mode);
    }
}

TEST_F(SafeWriteTest, AReplacedFileKeepsItsModeAndIsWrittenWhole) {
    for (const mode_t mode : {0600, 0640, 0664, 0755, 0620, 02755}) {
        SCOPED_TRACE(mode);
        writeFile("m.kmb", "earlier text, longer than the new one\r\n");
        ASSERT_EQ(chmod((folder / "m.kmb").c_str(), mode), 0);
        // (A set-group-id bit the user may not set is dropped here already.)
        const struct stat before = statOf(folder / "m.kmb");
        writeFileSafely("m.kmb", "new\r\n");
        EXPECT_EQ(fileText("m.kmb"), "new\r\n");
        const struct stat after = statOf(folder / "m.kmb");
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_NE(after.st_ino, before.st_ino) << "not replaced but written over";
    }
    EXPECT_EQ(namesHere(), std::vector<std::string>{"m.kmb"});
}

// While the temporary file is written it lies beside its target, named
// after it; a name too long to take the decoration is cut.
TEST_F(SafeWriteTest, TheTemporaryFileIsNamedAfterItsTarget) {
    static std::vector<std::string> seen;
    fileCalls.write = [](int fd, const void* bytes, std::size_t count) -> ssize_t {
        for (const auto& entry : fs::directory_iterator("."))
            seen.push_back(entry.path().filename().string());
        return ::write(fd, bytes, count);
    };
    fs::create_directory(folder / "sub");
    const std::string longName(255, 'k');
    const struct {
        std::string name;
        std::string pattern;
    } cases[] = {
        {"m.kmb", R"(\.m\.kmb\.kemb-[A-Za-z0-9]{6})"},
        {longName, R"(\.k{242}\.kemb-[A-Za-z0-9]{6})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        seen.clear();
        writeFileSafely(c.name, "text");
        ASSERT_EQ(seen.size(), 2u); // sub, and the temporary file
        const std::string temporary = seen[0] == "sub" ? seen[1] : seen[0];
        EXPECT_TRUE(std::regex_match(temporary, std::regex(c.pattern))) << temporary;
        EXPECT_EQ(fileText(c.name), "text");
        fs::remove(folder / c.name);
    }
    EXPECT_EQ(namesHere(), std::vector<std::string>{"sub"});
}

// A link stays a link and its target gets the text: a link beside the
// target, one into another folder, a chain of links, a link to a file that
// is not there yet.
TEST_F(SafeWriteTest, ALinkIsFollowedAndStays) {
    fs::create_directory(folder / "models");
    writeFile("models/real.kmb", "earlier");
    ASSERT_EQ(chmod((folder / "models/real.kmb").c_str(), 0640), 0);
    fs::create_symlink("real.kmb", folder / "models/beside.kmb");
    fs::create_symlink("models/real.kmb", folder / "into.kmb");
    fs::create_symlink(folder / "into.kmb", folder / "chain.kmb");
    fs::create_symlink("models/later.kmb", folder / "dangling.kmb");
    const struct {
        const char* link;
        const char* target;
    } cases[] = {
        {"models/beside.kmb", "models/real.kmb"},
        {"into.kmb", "models/real.kmb"},
        {"chain.kmb", "models/real.kmb"},
        {"dangling.kmb", "models/later.kmb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string text = std::string("written through ") + c.link;
        writeFileSafely(c.link, text);
        EXPECT_TRUE(fs::is_symlink(folder / c.link));
        EXPECT_EQ(fileText(c.target), text);
        EXPECT_FALSE(fs::is_symlink(folder / c.target));
    }
    EXPECT_EQ(statOf(folder / "models/real.kmb").st_mode & 07777, 0640u);

    // A loop of links is a path that leads nowhere.
    fs::create_symlink("loop2", folder / "loop1");
    fs::create_symlink("loop1", folder / "loop2");
    EXPECT_EQ(failedWrite("loop1", "text").first, ErrorCode::pathNotFound);
    EXPECT_TRUE(fs::is_symlink(folder / "loop1"));
}

// A file with other names is written over in place: every name sees the
// new text and the names stay one file.
TEST_F(SafeWriteTest, AHardLinkedFileStaysOneFile) {
    writeFile("m.kmb", "earlier text, longer than the new one\r\n");
    fs::create_directory(folder / "other");
    fs::create_hard_link(folder / "m.kmb", folder / "other/same.kmb");
    const ino_t inode = statOf(folder / "m.kmb").st_ino;
    for (const char* name : {"m.kmb", "other/same.kmb"}) {
        SCOPED_TRACE(name);
        const std::string text = std::string("new through ") + name;
        writeFileSafely(name, text);
        EXPECT_EQ(fileText("m.kmb"), text);
        EXPECT_EQ(fileText("other/same.kmb"), text);
        EXPECT_EQ(statOf(folder / "m.kmb").st_ino, inode);
        EXPECT_EQ(statOf(folder / "m.kmb").st_nlink, 2u);
    }
    EXPECT_EQ(namesHere(), (std::vector<std::string>{"m.kmb", "other"}));
}

// A file made in chunks (a large file, made while it is written) comes out
// as the same bytes made whole would, whatever it replaces: a new file, an
// earlier one, one with other links (written in place), a device. A chunk
// that cannot be made (its maker throws) is a failed write: the earlier
// file stays as it was, with no temporary file beside it.
TEST_F(SafeWriteTest, AFileMadeInChunksIsTheFileMadeWhole) {
    // More than two of the chunks the safe write makes at a time (8 MiB),
    // so that the chunks' bounds fall inside the file.
    const std::size_t size = (std::size_t{17} << 20) + 3;
    auto byteAt = [](std::size_t at) { return char('a' + (at * 7 + at / 4099) % 26); };
    std::string whole(size, '\0');
    for (std::size_t at = 0; at < size; ++at) whole[at] = byteAt(at);
    static int madeChunks = 0;
    static int failAtChunk = -1;
    const FileChunks chunks{size, [&](std::size_t offset, std::span<char> chunk) {
                                if (madeChunks++ == failAtChunk) throw std::bad_alloc();
                                for (std::size_t n = 0; n < chunk.size(); ++n)
                                    chunk[n] = byteAt(offset + n);
                            }};
    fs::create_directory(folder / "linked");
    const struct {
        const char* name;
        const char* otherName; // a hard link to the same file, or ""
    } cases[] = {{"new.stl", ""}, {"m.stl", ""}, {"linked/m.stl", "linked/same.stl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "new.stl") writeFile(c.name, "earlier\r\n");
        if (c.otherName[0] != '\0') fs::create_hard_link(folder / c.name, folder / c.otherName);
        const std::vector<std::string> before = namesHere();
        madeChunks = 0;
        failAtChunk = 1;
        EXPECT_THROW(writeFileSafely(c.name, chunks), std::bad_alloc);
        EXPECT_EQ(namesHere(), before);
        if (std::string(c.name) != "new.stl") {
            EXPECT_EQ(fileText(c.name), "earlier\r\n");
        }
        madeChunks = 0;
        failAtChunk = -1;
        writeFileSafely(c.name, chunks);
        EXPECT_EQ(madeChunks, 3);
        EXPECT_TRUE(fileText(c.name) == whole);
        if (c.otherName[0] != '\0') {
            EXPECT_TRUE(fileText(c.otherName) == whole);
        }
    }
    writeFileSafely("/dev/null", chunks);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A file written in place cannot be swapped whole: each step that fails,
// before the file is touched (no room to set aside, a disk that cannot set
// any aside) or after (a write, a flush, the cut to length), leaves the
// earlier text, longer or shorter than the new, in the one file both
// links name.
TEST_F(SafeWriteTest, AFailedInPlaceWriteLeavesTheEarlierText) {
    static const char* failing = "";
    static int failure = 0;
    static bool failed = false;
    auto once = [](const char* call) {
        if (failed || std::string(call) != failing) return false;
        failed = true;
        errno = failure;
        return true;
    };
    static bool (*failsNow)(const char*) = nullptr;
    failsNow = once;
    fileCalls.write = [](int fd, const void* bytes, std::size_t count) -> ssize_t {
        return failsNow("write") ? -1 : ::write(fd, bytes, count);
    };
    fileCalls.fsync = [](int fd) { return failsNow("fsync") ? -1 : ::fsync(fd); };
    fileCalls.fallocate = [](int fd, int mode, off_t offset, off_t length) {
        return failsNow("fallocate") ? -1 : ::fallocate(fd, mode, offset, length);
    };
    fileCalls.ftruncate = [](int fd, off_t length) {
        return failsNow("ftruncate") ? -1 : ::ftruncate(fd, length);
    };
    const std::string roomless = "cannot write 'm.kmb': it must be written in place (it has other "
                                 "links, or its folder takes no new files) and its disk cannot "
                                 "set room aside for it first";
    const struct {
        const char* call;
        int errnoValue;
        std::string message;
    } faults[] = {
        {"fallocate", ENOSPC, "cannot write 'm.kmb': No space left on device"},
        {"fallocate", EOPNOTSUPP, roomless},
        {"write", EIO, "cannot write 'm.kmb': Input/output error"},
        {"write", ENOSPC, "cannot write 'm.kmb': No space left on device"},
        {"ftruncate", EIO, "cannot write 'm.kmb': Input/output error"},
        {"fsync", EIO, "cannot write 'm.kmb': Input/output error"},
    };
    for (const std::string earlier : {"earlier text, longer than the new one\r\n", "short\r\n"}) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(std::string(fault.call) + " " + std::strerror(fault.errnoValue) + ", " +
                         std::to_string(earlier.size()) + " bytes before");
            fs::remove_all(folder / "other");
            fs::remove(folder / "m.kmb");
            writeFile("m.kmb", earlier);
            fs::create_directory(folder / "other");
            fs::create_hard_link(folder / "m.kmb", folder / "other/same.kmb");
            const ino_t inode = statOf(folder / "m.kmb").st_ino;
            failing = fault.call;
            failure = fault.errnoValue;
            failed = false;
            const auto [code, line] = failedWrite("m.kmb", "the new text of the file\r\n");
            EXPECT_TRUE(failed) << "the fault was never met";
            EXPECT_EQ(line, fault.message);
            EXPECT_EQ(fileText("m.kmb"), earlier);
            EXPECT_EQ(fileText("other/same.kmb"), earlier);
            EXPECT_EQ(statOf(folder / "m.kmb").st_ino, inode);
            EXPECT_EQ(namesHere(), (std::vector<std::string>{"m.kmb", "other"}));
        }
    }
}

// A pipe with a reader gets every byte, waiting while the reader is slow;
// a pipe without one is refused at once. Neither is replaced.
TEST_F(SafeWriteTest, APipeIsWrittenDirectly) {
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(failedWrite("pipe", "no one reads").first, ErrorCode::pathFileAccessError);

    const std::string text(1 << 20, 'p'); // far more than a pipe holds
    std::string received;
    std::thread reader([&] {
        int fd = open((folder / "pipe").c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
            if (received.size() < 8192) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        close(fd);
    });
    // The open succeeds only once the reader is there.
    for (int tries = 0;; ++tries) {
        try {
            writeFileSafely("pipe", text);
            break;
        } catch (const KembError&) {
            ASSERT_LT(tries, 500);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    reader.join();
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
    EXPECT_EQ(namesHere(), std::vector<std::string>{"pipe"});
}

// A device is written, never removed or replaced, even when the writing
// fails: a device that is always full stays a device.
TEST_F(SafeWriteTest, ADeviceIsNeverReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    ASSERT_EQ(mknod((folder / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ASSERT_EQ(mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const auto [code, line] = failedWrite("full", "text");
    EXPECT_EQ(code, ErrorCode::diskFull);
    EXPECT_EQ(line, "cannot write 'full': No space left on device");
    writeFileSafely("null", "text");
    for (const char* name : {"full", "null"}) {
        const struct stat info = statOf(folder / name);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << name;
    }
    EXPECT_EQ(namesHere(), (std::vector<std::string>{"full", "null"}));
}

// Owner and group are kept where the user may give them: root keeps both;
// a fchown the system refuses is not a failure.
TEST_F(SafeWriteTest, AReplacedFileKeepsItsOwnerWherePermitted) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "fchown refused" : "fchown allowed");
        if (refused)
            fileCalls.fchown = [](int, uid_t, gid_t) {
                errno = EPERM;
                return -1;
            };
        writeFile("theirs.kmb", "earlier");
        ASSERT_EQ(chown((folder / "theirs.kmb").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod((folder / "theirs.kmb").c_str(), 0640), 0);
        writeFileSafely("theirs.kmb", "new");
        EXPECT_EQ(fileText("theirs.kmb"), "new");
        const struct stat info = statOf(folder / "theirs.kmb");
        EXPECT_EQ(info.st_uid, refused ? 0u : 65534u);
        EXPECT_EQ(info.st_gid, refused ? 0u : 65534u);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
}

// Every step that fails ends the write with its code and a message naming
// the file and the reason; the earlier file stays whole and no temporary file is left.
TEST_F(SafeWriteTest, AFailedStepLeavesTheEarlierFileWhole) {
    static int injected = 0;
    using Fail = void (*)();
    const struct {
        const char* step;
        Fail set;
    } steps[] = {
        {"fchmod", [] { fileCalls.fchmod = [](int, mode_t) { return errno = injected, -1; }; }},
        {"fchown",
         [] { fileCalls.fchown = [](int, uid_t, gid_t) { return errno = injected, -1; }; }},
        {"write",
         [] {
             fileCalls.write = [](int, const void*, std::size_t) -> ssize_t {
                 return errno = injected, -1;
             };
         }},
        {"fsync", [] { fileCalls.fsync = [](int) { return errno = injected, -1; }; }},
        {"close",
         [] {
             fileCalls.close = [](int fd) {
                 ::close(fd);
                 return errno = injected, -1;
             };
         }},
        {"rename",
         [] { fileCalls.rename = [](const char*, const char*) { return errno = injected, -1; }; }},
    };
    const struct {
        int errnoValue;
        int code;
        const char* reason;
    } faults[] = {
        {EIO, ErrorCode::deviceIoError, "Input/output error"},
        {EFBIG, ErrorCode::diskFull, "File too large"},
        {EXDEV, ErrorCode::pathFileAccessError, "Invalid cross-device link"},
        {ENOSPC, ErrorCode::diskFull, "No space left on device"},
    };
    for (const auto& step : steps) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(std::string(step.step) + " " + fault.reason);
            writeFile("m.kmb", "earlier\r\n");
            // The owner is handed on only for a file of someone else's.
            if (std::string(step.step) == "fchown") {
                if (geteuid() != 0) continue;
                ASSERT_EQ(chown((folder / "m.kmb").c_str(), 65534, 65534), 0);
            }
            injected = fault.errnoValue;
            step.set();
            const auto [code, line] = failedWrite("m.kmb", "new text\r\n");
            fileCalls = FileCalls{};
            EXPECT_EQ(code, fault.code);
            EXPECT_EQ(line, std::string("cannot write 'm.kmb': ") + fault.reason);
            EXPECT_EQ(lastError.systemError, fault.errnoValue);
            EXPECT_EQ(fileText("m.kmb"), "earlier\r\n");
            EXPECT_EQ(namesHere(), std::vector<std::string>{"m.kmb"});
        }
    }
}

// A write that a signal interrupts before any byte went, or that takes
// only part of the bytes, is made again for the rest: the file comes out
// whole, as it does through a device or a pipe.
TEST_F(SafeWriteTest, AnInterruptedOrShortWriteIsMadeAgain) {
    static int writes = 0;
    using Write = ssize_t (*)(int, const void*, std::size_t);
    const struct {
        const char* what;
        Write write;
    } cases[] = {
        {"interrupted",
         [](int fd, const void* bytes, std::size_t count) -> ssize_t {
             if (++writes % 2 == 1) return errno = EINTR, -1;
             return ::write(fd, bytes, count);
         }},
        {"short",
         [](int fd, const void* bytes, std::size_t count) -> ssize_t {
             ++writes;
             return ::write(fd, bytes, std::min<std::size_t>(count, 3));
         }},
    };
    for (const auto& c : cases) {
        for (const char* name : {"m.kmb", "/dev/null"}) {
            SCOPED_TRACE(std::string(c.what) + " " + name);
            writes = 0;
            writeFile("m.kmb", "earlier\r\n");
            fileCalls.write = c.write;
            writeFileSafely(name, "new text\r\n");
            fileCalls = FileCalls{};
            EXPECT_GE(writes, 2);
            if (std::string(name) == "m.kmb") {
                EXPECT_EQ(fileText("m.kmb"), "new text\r\n");
            }
            EXPECT_EQ(namesHere(), std::vector<std::string>{"m.kmb"});
        }
    }
}

// A mode the file system cannot hold (EPERM for a file of the user's own,
// as on a FAT disk) is no failure: the file is written with the mode it has.
TEST_F(SafeWriteTest, AModeTheFileSystemCannotHoldIsNoFailure) {
    fileCalls.fchmod = [](int, mode_t) { return errno = EPERM, -1; };
    writeFile("m.kmb", "earlier\r\n");
    writeFileSafely("m.kmb", "new\r\n");
    writeFileSafely("new.kmb", "new\r\n");
    EXPECT_EQ(fileText("m.kmb"), "new\r\n");
    EXPECT_EQ(fileText("new.kmb"), "new\r\n");
    EXPECT_EQ(namesHere(), (std::vector<std::string>{"m.kmb", "new.kmb"}));
}

// The last flush, of the folder, comes after the rename: the new file is
// there whole, so the write is done, with a warning.
TEST_F(SafeWriteTest, AFailedFlushOfTheFolderIsAWarning) {
    static int fsyncs = 0;
    fileCalls.fsync = [](int fd) {
        if (++fsyncs == 2) return errno = EIO, -1;
        return ::fsync(fd);
    };
    writeFile("m.kmb", "earlier\r\n");
    testing::internal::CaptureStderr();
    writeFileSafely("m.kmb", "new\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kemb: warning: 'm.kmb' is written, but its folder could not be flushed to the "
              "disk: Input/output error\n");
    EXPECT_EQ(fsyncs, 2);
    EXPECT_EQ(fileText("m.kmb"), "new\r\n");
    EXPECT_EQ(namesHere(), std::vector<std::string>{"m.kmb"});
}

// A file no one may write was made read-only on purpose: root, whom the
// system would let write it, is refused it as everyone else is.
TEST_F(SafeWriteTest, AFileNoOneMayWriteIsRefusedToRootToo) {
    for (const mode_t mode : {0444, 0400, 0555}) {
        SCOPED_TRACE(mode);
        writeFile("m.kmb", "earlier\r\n");
        ASSERT_EQ(chmod((folder / "m.kmb").c_str(), mode), 0);
        const auto [code, line] = failedWrite("m.kmb", "new\r\n");
        EXPECT_EQ(code, ErrorCode::permissionDenied);
        EXPECT_EQ(line, "cannot write 'm.kmb': Permission denied");
        EXPECT_EQ(fileText("m.kmb"), "earlier\r\n");
        EXPECT_EQ(statOf(folder / "m.kmb").st_mode & 07777, mode);
        EXPECT_EQ(namesHere(), std::vector<std::string>{"m.kmb"});
        ASSERT_EQ(chmod((folder / "m.kmb").c_str(), 0644), 0);
    }
}

// The reader takes files of up to 64 MiB and refuses a longer one by its
// size; so does standard input, which has none to tell beforehand.
TEST_F(SafeWriteTest, AFileLongerThanTheReaderTakesIsRefusedBySize) {
    const std::size_t largest = std::size_t{64} << 20;
    {
        std::ofstream out(folder / "longest.txt", std::ios::binary);
        out << std::string(largest, ' ');
    }
    EXPECT_EQ(readTextFile("longest.txt").size(), largest);
    std::filesystem::resize_file(folder / "longest.txt", largest + 1);
    try {
        readTextFile("longest.txt");
        ADD_FAILURE() << "a file of 64 MiB and a byte was read";
    } catch (const KembError& error) {
        EXPECT_EQ(error.code, ErrorCode::pathFileAccessError);
        EXPECT_EQ(error.message, "cannot read 'longest.txt': it is 67108865 bytes (64.0 MiB), "
                                 "more than the 64 MiB read");
    }
}

TEST_F(SafeWriteTest, ErrnoValuesAndTheirCodes) {
    const std::map<int, int> codes = {
        {EIO, 57},     {EFBIG, 61}, {ENOSPC, 61}, {EDQUOT, 61},       {EACCES, 70}, {EPERM, 70},
        {EROFS, 70},   {EXDEV, 75}, {EISDIR, 75}, {ETIMEDOUT, 75},    {ESTALE, 75}, {ENXIO, 75},
        {ENOTDIR, 76}, {ELOOP, 76}, {EMFILE, 67}, {ENAMETOOLONG, 64},
    };
    for (const auto& [errnoValue, code] : codes)
        EXPECT_EQ(fileErrorCode(errnoValue), code) << std::strerror(errnoValue);
    EXPECT_EQ(fileErrorCode(ENOENT, false), 53);
    EXPECT_EQ(fileErrorCode(ENOENT, true), 76);
}

} // namespace
