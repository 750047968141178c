// Code of the program kept in modules of their own, opened only by the
// commands that need them, so that the libraries they bring do not slow
// every start of the program. A module is NAME.so in the program's module
// folder (KEMB_MODULE_FOLDER, relative to the folder of the running
// program), or beside the program in the build tree.
#pragma once

#include <string>
#include <string_view>

struct OpenedModule {
    void* entry = nullptr; // the module's entry routine; null when it could not be opened
    std::string failure;   // why not: the file looked for and the loader's words
};

// Opens the module `fileName` once (later calls find it open) and looks up
// the routine `entryName` in it.
OpenedModule openModule(std::string_view fileName, const char* entryName);

// The routine `routineName` of the system library `library` (by its file
// name, as the dynamic loader finds it), which is opened on first use;
// null, with the reason in `failure`, when it cannot be had.
void* libraryRoutine(const char* library, const char* routineName, std::string& failure);
