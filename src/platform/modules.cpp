/*
 * Loads shared objects at run time and hands back the address of one named routine, or null with
 * the reason as text. openModule builds full paths from the running program's folder, while
 * libraryRoutine leaves the search to the dynamic loader. On success neither closes its handle, so
 * the returned address stays valid.
 */
#include "platform/modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#ifndef KEMB_MODULE_FOLDER
#define KEMB_MODULE_FOLDER "../lib/kemb"
#endif

namespace {

// The folder of the running program, as the system names its file; empty
// when it cannot tell.
std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path();
}

} // namespace

OpenedModule openModule(std::string_view fileName, const char* entryName) {
    OpenedModule opened;
    const std::filesystem::path folder = programFolder();
    if (folder.empty()) {
        opened.failure = "the program's own folder is unknown";
        return opened;
    }
    const std::filesystem::path installed = folder / KEMB_MODULE_FOLDER / fileName;
    const std::filesystem::path besideProgram = folder / fileName;
    // The installed module first, else one built beside the program.
    std::error_code error;
    const bool isInstalled = std::filesystem::exists(installed, error);
    if (!isInstalled && !std::filesystem::exists(besideProgram, error)) {
        // Normalizing shortens the folder for the message: /usr/bin/../lib/kemb reads as
        // /usr/lib/kemb.
        opened.failure = "there is no " + std::string(fileName) + " in " +
                         installed.parent_path().lexically_normal().string() + " or " +
                         folder.string();
        return opened;
    }
    // The choice rests on existence alone: an installed module that fails to load is reported,
    // without trying the one beside the program.
    const std::filesystem::path& path = isInstalled ? installed : besideProgram;
    // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
    // module's symbols from libraries loaded later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = dlerror();
        opened.failure = reason ? reason : "'" + path.string() + "' could not be opened";
        return opened;
    }
    opened.entry = dlsym(module, entryName);
    if (!opened.entry) {
        opened.failure = "'" + path.string() + "' has no " + entryName;
        dlclose(module);
    }
    return opened;
}

void* libraryRoutine(const char* library, const char* routineName, std::string& failure) {
    void* opened = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!opened) {
        const char* reason = dlerror();
        failure = reason ? reason : std::string(library) + " could not be opened";
        return nullptr;
    }
    void* routine = dlsym(opened, routineName);
    // The text in failure is replaced only when null is returned, so callers test the pointer.
    if (!routine) failure = std::string(library) + " has no " + routineName;
    return routine;
}
