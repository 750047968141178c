// Files: a file is read whole, and every file the program writes goes
// through one safe write. A regular file is written to a temporary file
// beside it, `.NAME.kemb-XXXXXX`, flushed to the disk and renamed over its
// target, so that a failed write or a crash never damages the earlier file;
// a link is followed and its target written; a device or a pipe is written
// directly and never replaced. Failures carry the numbered file codes and
// write one line to standard error naming the file and the reason.
#include "file_io.h"

#include "command_services.h"
#include "errors.h"
#include "file_calls.h"
#include "file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

FileCalls fileCalls;

namespace {

// No file the program reads (a model file, a merge file) comes near this.
constexpr std::size_t largestReadableFile = std::size_t{64} << 20;
// How many links in a row are followed before the name counts as a loop.
constexpr int longestLinkChain = 40;
// The temporary file's name around its target's: ".NAME.kemb-XXXXXX".
constexpr std::string_view temporaryEnd = ".kemb-XXXXXX";

std::string folderOf(const std::string& name) {
    std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

std::string lastNameOf(const std::string& name) {
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool folderExists(const std::string& name) {
    struct stat info {};
    return stat(folderOf(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The failure of an operation on `name` with the system's errno value;
// `path` is the file actually reached (a link's target), whose folder
// decides between "file not found" and "path not found".
[[noreturn]] void failOn(const char* action, const std::string& name, const std::string& path,
                         int errnoValue, SourceLocation where = SourceLocation::current()) {
    bool missingFolder = errnoValue == ENOENT && !folderExists(path);
    raiseFileError(fileErrorCode(errnoValue, missingFolder), action, name,
                   std::strerror(errnoValue), errnoValue, where);
}

// Closes `fd` through the file calls that tests replace: 0, or the errno
// value of a failed close.
int closeFile(FileDescriptor& fd) {
    return fileCalls.close(fd.release()) == 0 ? 0 : errno;
}

// 0 when every byte went out, else the errno value of the failure.
int writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = fileCalls.write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// What a write puts in a file: bytes at hand, or bytes made a chunk at a
// time into two buffers, used again in turn: the next chunk is made on a
// thread of its own while the last is written.
struct Contents {
    std::string_view whole;
    const FileChunks* chunks = nullptr;
    std::size_t size() const { return chunks ? chunks->size : whole.size(); }
};
constexpr std::size_t chunkBytes = std::size_t{8} << 20;

int writeAll(int fd, const Contents& contents) {
    if (!contents.chunks) return writeAll(fd, contents.whole);
    const FileChunks& chunks = *contents.chunks;
    std::string chunk(std::min(chunkBytes, chunks.size), '\0'), next(chunk.size(), '\0');
    chunks.make(0, chunk);
    for (std::size_t offset = 0; offset < chunks.size;) {
        const std::size_t nextOffset = offset + chunk.size();
        std::future<void> making;
        if (nextOffset < chunks.size) {
            next.resize(std::min(chunkBytes, chunks.size - nextOffset));
            making = std::async(std::launch::async, [&] { chunks.make(nextOffset, next); });
        }
        const int failure = writeAll(fd, chunk);
        if (failure != 0) {
            if (making.valid()) making.wait();
            return failure;
        }
        if (making.valid()) making.get();
        chunk.swap(next);
        offset = nextOffset;
    }
    return 0;
}

// Flushes a file to the disk; a file system that cannot flush (EINVAL)
// has nothing to flush.
int flush(int fd) {
    return fileCalls.fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

bool allDigits(std::string_view text) {
    return !text.empty() && text.size() < 10 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The open descriptor of this process that a name stands for (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N and the like), or -1. Such a name is a link
// to whatever the descriptor has open, which is written through the
// descriptor, never replaced.
int descriptorNamed(const std::string& path) {
    if (path == "/dev/stdin") return STDIN_FILENO;
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    const std::string_view number = std::string_view(path).substr(path.find_last_of('/') + 1);
    if (!allDigits(number)) return -1;
    char* real = realpath(folderOf(path).c_str(), nullptr);
    if (!real) return -1;
    const std::string folder = real;
    std::free(real);
    const std::string own = "/proc/" + std::to_string(getpid());
    const bool ours =
        folder == own + "/fd" ||
        (folder.compare(0, own.size() + 6, own + "/task/") == 0 && folder.size() > own.size() + 9 &&
         folder.compare(folder.size() - 3, 3, "/fd") == 0 &&
         allDigits(
             std::string_view(folder).substr(own.size() + 6, folder.size() - own.size() - 9)));
    return ours ? std::atoi(std::string(number).c_str()) : -1;
}

// The file a name stands for: links are followed to their target, which
// need not exist yet, or to a descriptor's name (`descriptor`, else -1).
// 0, or the errno value of the failure.
int followLinks(const std::string& name, std::string& target, int& descriptor) {
    target = name;
    for (int hop = 0; hop <= longestLinkChain; ++hop) {
        if ((descriptor = descriptorNamed(target)) >= 0) return 0;
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
        std::string link(PATH_MAX, '\0');
        ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(length));
        target = link.front() == '/' ? link : folderOf(target) + "/" + link;
    }
    return ELOOP;
}

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// ".NAME.kemb-XXXXXX" beside the target; a long NAME is cut so that the
// temporary name still fits in its folder.
std::string temporaryNameFor(const std::string& target) {
    std::string base = lastNameOf(target);
    const std::size_t room = NAME_MAX - 1 - temporaryEnd.size();
    if (base.size() > room) base.resize(room);
    return folderOf(target) + "/." + base + std::string(temporaryEnd);
}

// A device or a pipe is written directly and never replaced or removed.
// Opening it does not wait for a reader that is not there; the writing
// then waits until every byte has gone.
void writeToDevice(const std::string& name, const std::string& target, const Contents& bytes) {
    FileDescriptor fd(open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen()) failOn("write", name, target, errno);
    int failure = 0;
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) failure = errno;
    if (failure == 0) failure = writeAll(fd.get(), bytes);
    if (int closeFailure = closeFile(fd); closeFailure != 0 && failure == 0) failure = closeFailure;
    if (failure != 0) failOn("write", name, target, failure);
}

// A file that other names share (hard links), or one whose folder takes no
// new files, is written over in place, as an editor does: its links, owner
// and mode stay. It cannot be replaced whole, so it is made sure first that
// all of the new text fits: the file-size limit is looked at and the room
// reserved on the disk, and a file whose disk cannot reserve room is
// refused before it is touched. The earlier text is read first and written
// back if a step fails after all, so that a failure leaves the earlier file.
void writeInPlace(const std::string& name, const std::string& target, const Contents& bytes) {
    FileDescriptor fd(open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen()) failOn("write", name, target, errno);
    std::string earlier;
    for (char buffer[65536];;) {
        const ssize_t got = read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failOn("write", name, target, errno);
        if (got == 0) break;
        earlier.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t room = std::max(bytes.size(), earlier.size());
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        room > limit.rlim_cur)
        failOn("write", name, target, EFBIG);
    if (room > 0 && fileCalls.fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(room)) != 0) {
        const int failure = errno;
        if (failure == EOPNOTSUPP || failure == ENOSYS) {
            raiseFileError(ErrorCode::pathFileAccessError, "write", name,
                           "it must be written in place (it has other links, or its folder "
                           "takes no new files) and its disk cannot set room aside for it first",
                           failure);
        }
        failOn("write", name, target, failure);
    }
    // The whole text at the start of the file, cut to its length.
    auto put = [&](const Contents& text) {
        if (lseek(fd.get(), 0, SEEK_SET) != 0) return errno;
        if (int failure = writeAll(fd.get(), text)) return failure;
        if (fileCalls.ftruncate(fd.get(), off_t(text.size())) != 0) return errno;
        return flush(fd.get());
    };
    auto putBack = [&] {
        if (int again = put(Contents{earlier}))
            std::fprintf(stderr,
                         "kemb: warning: the earlier text of '%s' could not be written back: %s\n",
                         escapeControls(name).c_str(), std::strerror(again));
    };
    int failure = 0;
    try {
        failure = put(bytes);
    } catch (...) { // a chunk that could not be made
        putBack();
        throw;
    }
    if (failure != 0) {
        putBack();
        closeFile(fd);
        failOn("write", name, target, failure);
    }
    if (int closeFailure = closeFile(fd)) failOn("write", name, target, closeFailure);
}

// The temporary file is the user's own, so a mode refused as not permitted
// is one its file system cannot hold (a FAT disk fixes every file's mode):
// the file keeps the mode it has.
int setMode(int fd, mode_t mode) {
    return fileCalls.fchmod(fd, mode) == 0 || errno == EPERM ? 0 : errno;
}

// The replacement takes the earlier file's owner and group where the user
// may give them, then its mode (a change of owner clears set-id bits).
int takeOverOwnerAndMode(int fd, const struct stat& earlier) {
    struct stat made {};
    if (fstat(fd, &made) != 0) return errno;
    if (made.st_uid != earlier.st_uid || made.st_gid != earlier.st_gid) {
        if (fileCalls.fchown(fd, earlier.st_uid, earlier.st_gid) != 0) {
            if (errno != EPERM) return errno;
            // Not the owner's to give away: the group at least, when the
            // user belongs to it.
            if (fileCalls.fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) != 0 && errno != EPERM)
                return errno;
        }
    }
    return setMode(fd, earlier.st_mode & 07777);
}

} // namespace

void writeStandardOutput(std::string_view contents) {
    if (int failure = writeAll(STDOUT_FILENO, contents)) failOn("write", "-", "-", failure);
}

void writeStandardOutput(const FileChunks& chunks) {
    if (int failure = writeAll(STDOUT_FILENO, Contents{{}, &chunks}))
        failOn("write", "-", "-", failure);
}

void raiseFileError(int code, std::string_view action, const std::string& name,
                    std::string_view reason, int systemError, SourceLocation where) {
    throw KembError{code,
                    static_cast<int>(where.line()),
                    true,
                    "cannot " + std::string(action) + " '" + escapeControls(name) +
                        "': " + std::string(reason),
                    systemError,
                    name,
                    std::string(reason)};
}

void ignoreFileSignals() {
    // A file past the size limit is a full disk, reported as one; a pipe
    // whose reader has gone is a failed write, not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

int fileErrorCode(int errnoValue, bool missingFolder) {
    switch (errnoValue) {
    case ENOENT:
        return missingFolder ? ErrorCode::pathNotFound : ErrorCode::fileNotFound;
    case ENOTDIR:
    case ELOOP:
        return ErrorCode::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorCode::permissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ErrorCode::diskFull;
    case ENAMETOOLONG:
    case EINVAL:
        return ErrorCode::badFileName;
    case EMFILE:
    case ENFILE:
        return ErrorCode::tooManyFiles;
    case EIO:
        return ErrorCode::deviceIoError;
    case EBADF:
        return ErrorCode::badFileNameOrNumber;
    case ENOMEM:
        return ErrorCode::outOfMemory;
    default:
        // Every other failure (a folder given as a file, a busy file, a
        // pipe with no reader, a rename across disks, a lost network disk).
        return ErrorCode::pathFileAccessError;
    }
}

namespace {

// The refusal of a file longer than the program reads, naming both sizes.
[[noreturn]] void refuseLargeFile(const std::string& name, std::size_t size, std::size_t largest,
                                  bool atLeast) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "it is %s%zu bytes (%.1f MiB), more than the %zu MiB read",
                  atLeast ? "over " : "", size, double(size) / double(1 << 20), largest >> 20);
    raiseFileError(ErrorCode::pathFileAccessError, "read", name, reason);
}

// What is left to read of `fd`, refused when longer than `largest` bytes.
std::string readToEnd(int fd, const std::string& name, std::size_t largest) {
    std::string contents;
    char buffer[65536];
    for (;;) {
        if (contents.size() > largest) refuseLargeFile(name, largest, largest, true);
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            failOn("read", name, name, errno);
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return contents;
}

// The whole regular file, refused when longer than `largest` bytes.
std::string readWholeFile(const std::string& name, std::size_t largest) {
    if (name.empty()) raiseFileError(ErrorCode::badFileName, "read", name, std::strerror(ENOENT));
    // Without O_NONBLOCK a pipe with no writer would block the open for good.
    FileDescriptor fd(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen()) failOn("read", name, name, errno);
    // Only a regular file is read: a device such as /dev/zero never ends.
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        raiseFileError(ErrorCode::pathFileAccessError, "read", name,
                       S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
    }
    if (static_cast<std::size_t>(info.st_size) > largest)
        refuseLargeFile(name, static_cast<std::size_t>(info.st_size), largest, false);
    return readToEnd(fd.get(), name, largest);
}

} // namespace

std::string fileStart(const std::string& name, std::size_t most) {
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "";
    struct stat info {};
    std::string bytes;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(std::min<std::size_t>(most, static_cast<std::size_t>(info.st_size)));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
    }
    close(fd);
    return bytes;
}

bool fileExists(const std::string& name) {
    struct stat info {};
    return lstat(name.c_str(), &info) == 0;
}

bool removeFile(const std::string& name) {
    return unlink(name.c_str()) == 0;
}

std::string readTextFile(const std::string& name) {
    return readWholeFile(name, largestReadableFile);
}

std::string readStandardInput() {
    return readToEnd(STDIN_FILENO, "-", largestReadableFile);
}

namespace {

// What a write to `name` reaches: the file behind its links, and that
// file's state if it exists. Raises the file codes for a name that cannot
// be written at all: no name, a folder, a broken chain of links, a regular
// file the user may not write.
struct WriteTarget {
    std::string path;
    int descriptor = -1; // a name of an open descriptor: written through it
    struct stat earlier {};
    bool exists = false;
    bool regular() const { return !exists || S_ISREG(earlier.st_mode); }
};

WriteTarget writeTargetOf(const std::string& name) {
    if (name.empty()) raiseFileError(ErrorCode::badFileName, "write", name, std::strerror(ENOENT));
    if (name.back() == '/')
        raiseFileError(ErrorCode::badFileName, "write", name, std::strerror(EISDIR));
    WriteTarget target;
    if (int failure = followLinks(name, target.path, target.descriptor))
        failOn("write", name, target.path, failure);
    if (target.descriptor >= 0) {
        const int flags = fcntl(target.descriptor, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) failOn("write", name, name, EBADF);
        target.exists = fstat(target.descriptor, &target.earlier) == 0;
        return target;
    }
    target.exists = stat(target.path.c_str(), &target.earlier) == 0;
    if (!target.exists && errno != ENOENT) failOn("write", name, target.path, errno);
    if (target.exists && S_ISDIR(target.earlier.st_mode))
        failOn("write", name, target.path, EISDIR);
    // A file the user may not write is refused, not replaced; root, whom
    // the system lets write anything, is held to the mode bits: a file no
    // one may write has been made read-only on purpose.
    if (target.exists && target.regular() &&
        faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        failOn("write", name, target.path, errno);
    if (target.exists && target.regular() && geteuid() == 0 && (target.earlier.st_mode & 0222) == 0)
        failOn("write", name, target.path, EACCES);
    return target;
}

} // namespace

void checkFileWritable(const std::string& name) {
    const WriteTarget target = writeTargetOf(name);
    if (target.exists) return; // a device, or a file the user may write
    // A new file needs a folder that takes one.
    if (faccessat(AT_FDCWD, folderOf(target.path).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        failOn("write", name, target.path, errno);
}

namespace {

void writeSafely(const std::string& name, const Contents& bytes) {
    const WriteTarget written = writeTargetOf(name);
    const std::string& target = written.path;
    const struct stat& earlier = written.earlier;
    const bool exists = written.exists;
    if (written.descriptor >= 0) {
        if (int failure = writeAll(written.descriptor, bytes)) failOn("write", name, name, failure);
        return;
    }
    if (!written.regular()) return writeToDevice(name, target, bytes);
    if (exists && earlier.st_nlink > 1) return writeInPlace(name, target, bytes);

    std::string temporary = temporaryNameFor(target);
    if (temporary.size() >= PATH_MAX) failOn("write", name, target, ENAMETOOLONG);
    FileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.isOpen()) {
        int failure = errno;
        // A folder that takes no new files, around a file that may be written.
        if (exists && (failure == EACCES || failure == EPERM))
            return writeInPlace(name, target, bytes);
        failOn("write", name, target, failure);
    }
    auto fail = [&](int failure) {
        if (fd.isOpen()) closeFile(fd);
        unlink(temporary.c_str());
        failOn("write", name, target, failure);
    };
    // Owner and mode come after the writing, which would clear set-id bits.
    int failure = 0;
    try {
        failure = writeAll(fd.get(), bytes);
    } catch (...) { // a chunk that could not be made
        closeFile(fd);
        unlink(temporary.c_str());
        throw;
    }
    if (failure == 0)
        failure = exists ? takeOverOwnerAndMode(fd.get(), earlier)
                         : setMode(fd.get(), 0666 & ~currentUmask());
    if (failure == 0) failure = flush(fd.get());
    if (failure != 0) fail(failure);
    if (int closeFailure = closeFile(fd)) fail(closeFailure);
    if (fileCalls.rename(temporary.c_str(), target.c_str()) != 0) fail(errno);

    // The rename itself is on the disk only once the folder is. The new
    // file is in place whatever the flush says: a failure is a warning.
    FileDescriptor folder(open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen()) {
        failure = flush(folder.get());
        folder = FileDescriptor{};
        if (failure != 0)
            std::fprintf(stderr,
                         "kemb: warning: '%s' is written, but its folder could not be flushed "
                         "to the disk: %s\n",
                         escapeControls(name).c_str(), std::strerror(failure));
    }
}

} // namespace

void writeFileSafely(const std::string& name, std::string_view bytes) {
    writeSafely(name, Contents{bytes});
}

void writeFileSafely(const std::string& name, const FileChunks& chunks) {
    writeSafely(name, Contents{{}, &chunks});
}

void writeTextFileSafely(const std::string& name, std::string_view contents) {
    writeFileSafely(name, contents);
}

std::string fullPathOf(const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    char* here = getcwd(nullptr, 0);
    if (!here) return name;
    std::string full = here;
    std::free(here);
    return full + "/" + name;
}

std::string stateFolder() {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.local/state";
    } else {
        raiseFileError(ErrorCode::pathNotFound, "write", "~/.local/state/kemb", "No home folder");
    }
    std::string folder = base + "/kemb";
    // Each folder of the path is made in turn, private to the user.
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) failOn("write", folder, part, errno);
    }
    return folder;
}
