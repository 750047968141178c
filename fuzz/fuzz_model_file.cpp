// The model-file reader of Load and Append. Any text must be taken or
// refused without harm; a refused file leaves the store as it was, and what
// is taken goes into the store, comes out of Save as a file the reader
// takes again, and appends behind itself within the store's 5000 slots.
#include "fuzz_support.h"

#include "files/files.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace {

void writeWhole(const char* name, std::string_view text) {
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<long>(text.size()));
}

std::string readWhole(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Load, Save as out.kmb, then Append of the same file; an error report's
// "Press ENTER" takes the empty line that follows each command.
const char* const loadSaveAppend = "key f\nline l\nline fuzz.kmb\nline\n"
                                   "key f\nline s\nline out.kmb\nline\n"
                                   "key f\nline a\nline fuzz.kmb\nline\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enterWorkingFolder();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // More room never refuses what less room takes.
    const bool inFewSlots = readModelText(text, 3);
    const bool inAllSlots = readModelText(text, maxSpheres);
    fuzz::require(!inFewSlots || inAllSlots, "a file that fits 3 slots does not fit 5000");

    // Every file the reader takes, and one in eight that it refuses, also
    // goes through Load, Save and Append of the running program.
    if (!inAllSlots && !fuzz::pickedForARun(text, 8)) return 0;
    writeWhole("fuzz.kmb", text);
    std::remove("out.kmb");
    fuzz::require(fuzz::runScript(loadSaveAppend) == 0, "the run did not end normally");
    fuzz::checkStore();
    if (!inAllSlots) {
        // Refused twice: the empty start-up store, saved as such.
        fuzz::require(model.nextSlot == 1.0f, "a refused file changed the store");
        fuzz::require(readWhole("out.kmb") == " 0 \r\n", "the empty store saved wrongly");
        return 0;
    }
    const std::string saved = readWhole("out.kmb");
    fuzz::require(readModelText(saved, maxSpheres), "Save wrote a file that Load refuses");
    const int count = static_cast<int>(std::count(saved.begin(), saved.end(), '\n')) - 1;
    const int expected = 2 * count <= maxSpheres ? 2 * count : count;
    fuzz::require(model.nextSlot == static_cast<float>(expected + 1),
                  "Append did not put the file behind the loaded model");
    // The saved file announces exactly the spheres it holds.
    fuzz::require(readModelText(saved, count), "the saved file needs more slots than it holds");
    fuzz::require(count == 0 || !readModelText(saved, count - 1),
                  "the saved file holds fewer spheres than it announces");
    return 0;
}
