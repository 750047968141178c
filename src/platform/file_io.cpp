// Text files: a file is read whole, and written to a temporary file beside
// its target that is renamed over the target only when all of it is on
// disk, so that a failed write never destroys the user's earlier file.
// Failures carry the numbered file codes.
#include "file_io.h"
#include "errors.h"

#include "command_services.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No file the program reads (a model file, a merge file) comes near this.
constexpr std::size_t largestReadableFile = std::size_t{64} << 20;

std::string folderOf(const std::string& name) {
    std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

bool folderExists(const std::string& name) {
    struct stat info {};
    return stat(folderOf(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The system's error number behind the last file code raised, for a
// command-line run that names the system's reason.
int lastErrno = 0;

[[noreturn]] void raiseFileError(int errnoValue, const std::string& name) {
    lastErrno = errnoValue;
    bool missingFolder = errnoValue == ENOENT && !folderExists(name);
    raiseError(fileErrorCode(errnoValue, missingFolder));
}

bool writeAll(int fd, std::string_view contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        ssize_t written = write(fd, contents.data() + done, contents.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// A target that is not a regular file (a device, a pipe) is written in
// place: renaming over it would replace the device itself.
void writeInPlace(const std::string& name, std::string_view contents) {
    // O_NONBLOCK: a pipe that no one reads fails at once instead of hanging.
    int fd = open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) raiseFileError(errno, name);
    if (!writeAll(fd, contents)) {
        int saved = errno;
        close(fd);
        raiseFileError(saved, name);
    }
    if (close(fd) != 0) raiseFileError(errno, name);
}

} // namespace

void writeStandardOutput(std::string_view contents) {
    if (!writeAll(STDOUT_FILENO, contents)) raiseFileError(errno, "-");
}

int takeLastFileErrno() {
    int value = lastErrno;
    lastErrno = 0;
    return value;
}

int fileErrorCode(int errnoValue, bool missingFolder) {
    switch (errnoValue) {
    case ENOENT:
        return missingFolder ? ErrorCode::pathNotFound : ErrorCode::fileNotFound;
    case ENOTDIR:
        return ErrorCode::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorCode::permissionDenied;
    case EISDIR:
        return ErrorCode::pathFileAccessError;
    case ENOSPC:
    case EDQUOT:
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
    case EBUSY:
    case ETXTBSY:
        return ErrorCode::pathFileAccessError;
    // A pipe with no reader, or one that takes no more: not a file to write.
    case ENXIO:
    case EAGAIN:
        return ErrorCode::pathFileAccessError;
    case ELOOP:
        return ErrorCode::pathNotFound;
    default:
        return ErrorCode::deviceIoError;
    }
}

std::string readTextFile(const std::string& name) {
    if (name.empty()) raiseError(ErrorCode::badFileName);
    // Without O_NONBLOCK a pipe with no writer would block the open for good.
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) raiseFileError(errno, name);
    // Only a regular file is read: a device such as /dev/zero never ends.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        raiseError(ErrorCode::pathFileAccessError);
    }
    std::string contents;
    char buffer[65536];
    for (;;) {
        if (contents.size() > largestReadableFile) {
            close(fd);
            raiseError(ErrorCode::pathFileAccessError);
        }
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            close(fd);
            raiseFileError(saved, name);
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return contents;
}

void writeTextFileSafely(const std::string& name, std::string_view contents) {
    if (name.empty() || name.back() == '/') raiseError(ErrorCode::badFileName);
    struct stat target {};
    bool exists = stat(name.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode)) raiseError(ErrorCode::pathFileAccessError);
    if (exists && !S_ISREG(target.st_mode)) {
        writeInPlace(name, contents);
        return;
    }
    std::string folder = folderOf(name);
    std::string temporary = folder + "/.kemb-XXXXXX";
    if (temporary.size() >= PATH_MAX) raiseError(ErrorCode::badFileName);
    int fd = mkstemp(temporary.data());
    if (fd < 0) raiseFileError(errno, name);
    auto fail = [&](int errnoValue) {
        close(fd);
        unlink(temporary.c_str());
        raiseFileError(errnoValue, name);
    };
    // The new file keeps the permissions of the one it replaces.
    fchmod(fd, exists ? (target.st_mode & 07777) : 0644);
    if (!writeAll(fd, contents)) fail(errno);
    if (fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
    if (close(fd) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        raiseFileError(saved, name);
    }
    if (rename(temporary.c_str(), name.c_str()) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        raiseFileError(saved, name);
    }
}

std::string bytesWrittenToScratchFile(std::string_view leafName,
                                      const std::function<bool(const std::string&)>& write) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kemb-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) raiseError(fileErrorCode(errno));
    const std::string path = folder + "/" + std::string(leafName);
    bool written = false;
    std::string bytes;
    try {
        written = write(path);
        if (written) bytes = readTextFile(path);
    } catch (...) {
        unlink(path.c_str());
        rmdir(folder.c_str());
        throw;
    }
    unlink(path.c_str());
    rmdir(folder.c_str());
    if (!written) raiseError(ErrorCode::deviceIoError);
    return bytes;
}
