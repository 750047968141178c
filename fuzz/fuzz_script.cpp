// The script reader of headless runs. Any text is either refused with a
// message or read into events; the events are then handed out as the
// program's keyboard reads would take them, and finally the whole program
// runs on the script, which must end normally with the store sound.
//
// Dumps ("shot", "text", "colours") go to one file of the working folder
// or to a target that cannot be written (a missing folder, a path through a
// file, a folder, a name too long, a file system that takes no new files),
// chosen by the first character of the name the script gives; a failed dump
// must leave the run going. A script that asks for more idle reads than a
// short run allows skips the full run.
#include "fuzz_support.h"

#include "platform/backend.h"
#include "platform/errors.h"
#include "platform/mouse.h"
#include "platform/platform.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr long mostIdleReads = 20000;
constexpr long mostReads = 200000;

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

const std::string dumpTargets[] = {
    "dump.out",       "missing/dump.out", "dump.out/x", ".", std::string(300, 'd'),
    "/proc/kemb.out", "/dev/null",
};

// The dump target for the name a script gives.
const std::string& dumpTarget(std::string_view name) {
    const std::size_t count = std::size(dumpTargets);
    const auto first = name.empty() ? 0u : static_cast<unsigned char>(name[0]);
    return dumpTargets[first % count];
}

// The script with every dump going to one of the targets above, and the
// idle reads its waits ask for.
std::string tamed(std::string_view text, long& idleReads) {
    std::string result;
    idleReads = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::string_view body = line;
        if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
        const std::size_t start = body.find_first_not_of(" \t");
        std::string_view verb;
        std::string_view rest;
        if (start != std::string_view::npos) {
            body.remove_prefix(start);
            const std::size_t space = body.find(' ');
            verb = body.substr(0, space);
            if (space != std::string_view::npos) rest = body.substr(space + 1);
        }
        if (verb == "shot" || verb == "text" || verb == "colours") {
            const std::size_t name = rest.find_first_not_of(' ');
            result += std::string(verb) + " " +
                      dumpTarget(name == std::string_view::npos ? std::string_view{}
                                                                : rest.substr(name)) +
                      "\n";
            continue;
        }
        if (verb == "wait") {
            const auto words = wordsOf(rest);
            long count = 0;
            if (words.size() == 1) {
                auto [stop, error] =
                    std::from_chars(words[0].data(), words[0].data() + words[0].size(), count);
                if (error != std::errc()) count = mostIdleReads + 1;
            }
            idleReads += count;
        }
        result += line;
        if (end != std::string_view::npos) result += '\n';
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enterWorkingFolder();
    long idleReads = 0;
    const std::string script =
        tamed(std::string_view(reinterpret_cast<const char*>(data), size), idleReads);

    RunOptions options;
    options.scriptText = script.empty() ? std::string("#\n") : script;
    std::string error;
    std::unique_ptr<Backend> backend = makeScriptBackend(options, error);
    if (!backend) {
        fuzz::require(!error.empty(), "a refused script gives no message");
        return 0;
    }
    fuzz::require(error.empty(), "a script that was read gives a message");
    if (idleReads > mostIdleReads) return 0;

    // The events as keyboard reads take them, up to the end of the script.
    resetAll();
    long reads = 0;
    try {
        for (; reads < mostReads; ++reads) {
            const std::string key = backend->readKey();
            fuzz::require(key.size() <= 2, "a keystroke longer than an extended key");
            fuzz::require(mouseDevice.pointerX >= mouseDevice.minX &&
                              mouseDevice.pointerX <= mouseDevice.maxX &&
                              mouseDevice.pointerY >= mouseDevice.minY &&
                              mouseDevice.pointerY <= mouseDevice.maxY,
                          "the pointer left its range");
        }
        fuzz::broken("the script did not end");
    } catch (const ProgramEnd& end) {
        fuzz::require(end.status == 0, "the script ended with a status");
    }
    backend.reset();

    fuzz::require(fuzz::runScript(script) == 0, "the run did not end normally");
    fuzz::checkStore();
    return 0;
}
