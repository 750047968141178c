// The model-file reader of Load and Append. Any text must be taken or
// refused without harm. A refused file leaves a store that holds spheres
// exactly as it was. A file that is taken goes into the store value for
// value as a reader of its own here reads it, comes out of Save as the
// nearest 7-digit texts of those values, and appends behind itself within
// the store's 5000 slots.
#include "fuzz_support.h"

#include "files/files.h"
#include "numbers/number_text.h"
#include "support/store_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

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

struct Record {
    float x = 0.0f, y = 0.0f, z = 0.0f, radius = 0.0f;
    int joinFlag = 0;
};

// A second reader, kept apart from the program's, for a text the program
// took: up to a Ctrl-Z, items split at commas, blanks and line ends (one
// comma after an item belongs to it), each item read by strtof with D as E,
// an empty item 0, the flag rounded to nearest.
std::vector<Record> recordsOf(std::string_view text) {
    text = text.substr(0, text.find('\x1a'));
    std::vector<float> items;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && (blank(text[at]) || lineEnd(text[at]))) ++at;
        if (at == text.size()) break;
        std::string item;
        while (at < text.size() && text[at] != ',' && !blank(text[at]) && !lineEnd(text[at])) {
            const char c = text[at++];
            item += c == 'D' || c == 'd' ? 'E' : c;
        }
        while (at < text.size() && blank(text[at])) ++at;
        if (at < text.size() && text[at] == ',') ++at;
        items.push_back(item.empty() ? 0.0f : std::strtof(item.c_str(), nullptr));
    }
    std::vector<Record> records;
    const std::size_t count = items.empty() ? 0 : static_cast<std::size_t>(items[0]);
    for (std::size_t k = 0; k < count && 5 * k + 5 < items.size() + 1; ++k) {
        const float* r = &items[1 + 5 * k];
        records.push_back({r[0], r[1], r[2], r[3], static_cast<int>(std::nearbyint(r[4]))});
    }
    return records;
}

bool slotHolds(int slot, const Record& r) {
    return model.sphereX[slot] == r.x && model.sphereY[slot] == r.y && model.sphereZ[slot] == r.z &&
           model.sphereRadius[slot] == r.radius && model.joinFlag[slot] == r.joinFlag;
}

// The value Save writes for v, as read back.
float savedValue(float v) {
    return std::strtof(formatNumber(v).c_str(), nullptr);
}

// Load, Save as out.kmb (no CTDS file), then Append of the same file, which
// fails when the store has no room for it.
const char* const loadSaveAppend = "key f\nline l\nline fuzz.kmb\n"
                                   "key f\nline s\nline out.kmb\nline\n"
                                   "key f\nline a\nline fuzz.kmb\n";

// A model of three spheres in two kembs with a new kemb pending, then Load
// and Append of a file that is refused, each error report answered.
const char* const baseModel = " 3 \r\n1,2,3,.5,0\r\n-4,5.5,6,1,1\r\n7,-8,9,.25,0\r\n";
const char* const loadBase = "key f\nline l\nline base.kmb\nkey n\n";
const char* const refuseTwice = "key f\nline l\nline fuzz.kmb\nline\n"
                                "key f\nline a\nline fuzz.kmb\nline\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enterWorkingFolder();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // More room never refuses what less room takes.
    const bool inFewSlots = readModelText(text, 3).has_value();
    const bool inAllSlots = readModelText(text, maxSpheres).has_value();
    fuzz::require(!inFewSlots || inAllSlots, "a file that fits 3 slots does not fit 5000");

    // Every file the reader takes, and one in eight that it refuses, also
    // goes through Load, Save and Append of the running program.
    if (!inAllSlots && !fuzz::pickedForARun(text, 8)) return 0;
    writeWhole("fuzz.kmb", text);
    if (!inAllSlots) {
        writeWhole("base.kmb", baseModel);
        fuzz::require(fuzz::runScript(loadBase) == 0, "the base model did not load");
        const StoreSnapshot before = storeNow();
        fuzz::require(before.nextSlot == 4.0f, "the base model did not load");
        fuzz::require(fuzz::runScript(std::string(loadBase) + refuseTwice) == 0,
                      "the run did not end normally");
        fuzz::checkStore();
        fuzz::require(storeNow() == before, "a refused file changed the store");
        return 0;
    }

    std::remove("out.kmb");
    fuzz::require(fuzz::runScript(loadSaveAppend) == 0, "the run did not end normally");
    fuzz::checkStore();
    const std::vector<Record> records = recordsOf(text);
    const int count = static_cast<int>(records.size());
    const int expected = 2 * count <= maxSpheres ? 2 * count : count;
    fuzz::require(model.nextSlot == static_cast<float>(expected + 1),
                  "Append did not put the file behind the loaded model");
    for (int k = 0; k < expected; ++k) {
        fuzz::require(slotHolds(1 + k, records[static_cast<std::size_t>(k % count)]),
                      "Load or Append did not put the file's values into the store");
    }

    // Save writes the nearest 7-digit text of every value Load read.
    const std::string saved = readWhole("out.kmb");
    fuzz::require(readModelText(saved, maxSpheres).has_value(),
                  "Save wrote a file that Load refuses");
    const std::vector<Record> written = recordsOf(saved);
    fuzz::require(static_cast<int>(written.size()) == count, "Save wrote another count");
    for (int k = 0; k < count; ++k) {
        const Record& r = records[static_cast<std::size_t>(k)];
        const Record& w = written[static_cast<std::size_t>(k)];
        fuzz::require(w.x == savedValue(r.x) && w.y == savedValue(r.y) && w.z == savedValue(r.z) &&
                          w.radius == savedValue(r.radius) && w.joinFlag == r.joinFlag,
                      "Save did not write the values of the store");
    }
    // The saved file announces exactly the spheres it holds.
    fuzz::require(readModelText(saved, count).has_value(),
                  "the saved file needs more slots than it holds");
    fuzz::require(count == 0 || !readModelText(saved, count - 1).has_value(),
                  "the saved file holds fewer spheres than it announces");
    return 0;
}
