// What the fuzz targets share: a working folder of their own, the real
// program run headless in this process on a script, and the store's
// invariants, checked after every run. A broken invariant aborts, so that
// libFuzzer keeps the input that broke it.
#pragma once

#include "frame/frame.h"
#include "model/model.h"
#include "platform/platform.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "kemb fuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds) broken(what);
}

// A fresh temporary folder as the working folder, once per process: the
// files a run reads and writes stay in it, and it goes when the process
// ends normally.
inline std::string& workingFolder() {
    static std::string folder;
    return folder;
}

inline void enterWorkingFolder() {
    if (!workingFolder().empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "kemb-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) broken("no temporary folder");
    std::filesystem::current_path(pattern);
    workingFolder() = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(workingFolder(), ignored);
    });
}

// Runs the program on the script text; the state stays as the run left it.
inline int runScript(const std::string& script) {
    RunOptions options;
    options.scriptText = script.empty() ? std::string("# empty\n") : script;
    return runProgram(options);
}

// 1 <= nextSlot <= 5001, a whole number, and every stored coordinate and
// radius finite.
inline void checkStore() {
    const float next = model.nextSlot;
    require(next >= 1.0f && next <= 5001.0f && next == std::trunc(next), "nextSlot out of range");
    require(model.joinFlag[0] == -99, "slot 0 was written");
    for (int i = 1; i < freeSlot(); ++i) {
        require(std::isfinite(model.sphereX[i]) && std::isfinite(model.sphereY[i]) &&
                    std::isfinite(model.sphereZ[i]) && std::isfinite(model.sphereRadius[i]),
                "a stored value is not finite");
    }
}

// A hash of the input that picks, the same way every time, the inputs that
// also go through a whole run of the program (slow beside the parsers).
inline bool pickedForARun(std::string_view text, unsigned oneIn) {
    std::uint32_t hash = 2166136261u;
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash % oneIn == 0;
}

// Characters that a script can type: printable ASCII.
inline std::string printable(std::string_view text, std::size_t most) {
    std::string typed;
    for (char c : text.substr(0, std::min(text.size(), most)))
        typed += static_cast<char>(32 + static_cast<unsigned char>(c) % 95);
    return typed;
}

} // namespace fuzz
