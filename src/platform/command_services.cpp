// The system services of the command-line commands: standard output, the
// reason behind a file failure, temporary folders, running another program
// with its output passed on as it comes, and PNG pictures in memory.
#include "command_services.h"

#include "errors.h"
#include "file_descriptor.h"
#include "file_io.h"

#include <png.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp, so that the child inherits this process's environment.
extern char** environ;

// An errno value of 0 means the system gave no reason; only then is the file code consulted.
std::string fileFailureReason(int code, int errnoValue) {
    if (errnoValue != 0) return std::strerror(errnoValue);
    switch (code) {
    case ErrorCode::fileNotFound:
        return "file not found";
    case ErrorCode::pathNotFound:
        return "path not found";
    case ErrorCode::permissionDenied:
        return "permission denied";
    case ErrorCode::diskFull:
        return "disk full";
    case ErrorCode::badFileName:
        return "bad file name";
    case ErrorCode::pathFileAccessError:
        return "not a regular file";
    case ErrorCode::tooManyFiles:
        return "too many open files";
    case ErrorCode::outOfMemory:
        return "out of memory";
    default:
        return "input/output error (code " + std::to_string(code) + ")";
    }
}

namespace {

// A folder "kemb-PID-XXXXXX" of the user's own whose process has ended
// was left by a run that was killed; the next run removes it.
void removeStaleFolders(const std::string& base) {
    DIR* listing = opendir(base.c_str());
    if (!listing) return;
    const std::string ours = "kemb-";
    while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, ours.size(), ours) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + ours.size(), &end, 10);
        // In "kemb-123-AbCdEf" the number ends at the second dash and "-AbCdEf" is left, seven
        // characters. Other names are passed over.
        if (pid <= 0 || end == nullptr || *end != '-' || std::strlen(end) != 7) continue;
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone proves
        // that it has ended; a refusal such as EPERM means it is still running under another user,
        // so its folder stays. errno is read only after kill has failed.
        if (pid == getpid() || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string folder = base + "/" + name;
        struct stat info {};
        // lstat looks at a symbolic link itself, so a link with a matching name is not taken for a
        // folder.
        if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
            continue;
        removeTemporaryFolder(folder);
    }
    closedir(listing);
}

} // namespace

std::string makeTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    removeStaleFolders(base);
    // mkdtemp overwrites the six X's in place, so this string ends up holding the real name. The
    // process number in it is what removeStaleFolders checks in a later run.
    std::string folder = base + "/kemb-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(folder.data())) raiseError(fileErrorCode(errno));
    return folder;
}

// Only one level is emptied: a subfolder is not entered, and rmdir then leaves the folder
// standing. Failures are not reported.
void removeTemporaryFolder(const std::string& folder) {
    if (DIR* listing = opendir(folder.c_str())) {
        while (dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
        }
        closedir(listing);
    }
    rmdir(folder.c_str());
}

bool programOnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty element of PATH stands for the current folder, by old Unix convention.
        std::string candidate(folder.empty() ? std::string_view(".") : folder);
        candidate += '/';
        candidate += program;
        struct stat info {};
        // Folders usually carry execute permission too, hence the test for a regular file.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos) return false;
        folders.remove_prefix(colon + 1);
    }
}

int runProgramIn(const std::string& folder, const std::vector<std::string>& arguments,
                 const std::function<void(std::string_view)>& output) {
    if (arguments.empty()) return -1;
    int pipeEnds[2];
    // Close-on-exec keeps the child from inheriting the original pipe ends. The copies that dup2
    // makes for its output streams do not carry the flag and stay open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    FileDescriptor reading(pipeEnds[0]), writing(pipeEnds[1]);
    // The child works in `folder`, reads nothing and writes both its
    // streams into the pipe.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument list ends at a null pointer. The others point into `arguments`, which must stay
    // unchanged until the spawn returns.
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child writes: the pipe ends when it does.
    writing = FileDescriptor{};
    // posix_spawnp returns its error number directly. The test waits until here so that the
    // actions and the writing end are released on failure too.
    if (spawned != 0) return -1;

    char buffer[4096];
    for (;;) {
        ssize_t got = read(reading.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Zero means that every writing end is closed; a read error ends the loop in the same way.
        if (got <= 0) break;
        output(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    // Closed before the wait: if reading stopped on an error, a child still writing would
    // otherwise block on a full pipe and waitpid would not return.
    reading = FileDescriptor{};

    int status = 0;
    // The wait also reaps the child, and is repeated when a signal interrupts it.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool decodePng(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    // The format must be set between the two libpng calls, since the buffer size follows from it:
    // three bytes a pixel, so a 2 x 2 picture takes 12.
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 packs the rows without gaps. With no background given, transparent pixels
    // are blended onto the buffer, which was zeroed and so acts as black.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The size is stored only on success, whereas `rgb` may already have been overwritten when
    // decoding fails.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
