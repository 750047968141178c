// The working folder of a run started from the desktop's menu.
#include "work_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Relative paths get the current folder put in front, so they must pass through here before
// enterOwnFolder changes that folder, or they would name other files.
std::string pathFromAnywhere(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char* here = ::getcwd(nullptr, 0);
    if (!here) return path;
    std::string whole(here);
    std::free(here);
    // At the root getcwd already ends in a slash: "/" and "a" give "/a".
    if (whole.empty() || whole.back() != '/') whole += '/';
    return whole + path;
}

bool enterOwnFolder(std::string& error) {
    const char* home = std::getenv("HOME");
    if (!home || *home == '\0') {
        error = "no home folder (HOME is not set)";
        return false;
    }
    std::string folder = std::string(home) + "/Kemb";
    // EEXIST also passes when a plain file has the name; chdir then fails and reports it.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (::chdir(folder.c_str()) != 0) {
        error = "cannot work in " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
