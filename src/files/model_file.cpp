// The model file: its writer (Save and the backup file) and its reader
// (Load and Append). The reader checks a whole file and returns its spheres
// before anything in the store changes, so a broken file leaves the model,
// nextSlot and currentKemb exactly as they were.
#include "files/files.h"

#include "model/model.h"
#include "numbers/number_text.h"
#include "panel/panel.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/screen.h"
#include "views/views.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A file that is not a model file the store can take is reported like any
// other file failure.
constexpr int refusedFileCode = ErrorCode::badFileNameOrNumber;

// The longest record line: four numbers of up to 13 characters, a flag of
// up to 6, four commas and the line end.
constexpr std::size_t recordLineMax = 4 * 13 + 6 + 4 + 2;

// Items of a model file in sequence: blanks and line ends before an item
// are skipped; an item ends at a comma, a blank or a line end, and one comma
// after it (behind any blanks) is taken with it. Two commas in a row hold
// an empty item.
class ItemReader {
  public:
    explicit ItemReader(std::string_view text) : text_(text) {}

    bool next(std::string_view& item) {
        while (at_ < text_.size() && (isBlank(text_[at_]) || isLineEnd(text_[at_]))) {
            if (text_[at_] == '\n') ++line_;
            ++at_;
        }
        if (at_ == text_.size()) return false;
        const std::size_t start = at_;
        while (at_ < text_.size() && !isSeparator(text_[at_])) ++at_;
        item = text_.substr(start, at_ - start);
        while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
        if (at_ < text_.size() && text_[at_] == ',') ++at_;
        return true;
    }

    bool nextNumber(float& value) {
        std::string_view item;
        return next(item) && parseFileNumber(item, value);
    }

    // The line (from 1) of the last item read, or where the text ended.
    int line() const { return line_; }

  private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
    static bool isSeparator(char c) { return c == ',' || isBlank(c) || isLineEnd(c); }

    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 1;
};

// An item as a refusal quotes it: escaped, and cut short when long.
std::string quotedItem(std::string_view item) {
    constexpr std::size_t longest = 16;
    std::string text = escapeControls(item.substr(0, longest));
    return "'" + text + (item.size() > longest ? "...'" : "'");
}

bool isWholeNumber(float value) {
    return std::trunc(value) == value;
}

// Draws a sphere just stored in `slot` and its join, with the sphere's own
// radius as the disc radius.
void drawStoredSphere(int slot) {
    view.sphereColour = model.joinFlag[slot] == 0 ? 9 : 15;
    drawSphere(slotCentre(slot), model.sphereRadius[slot], view.sphereColour);
    if (model.joinFlag[slot] == 1) drawJoinToSlot(slot);
}

// Draws the spheres of slots first .. nextSlot - 1 and their joins, as a
// file's spheres are shown while they go into the store.
void drawStoredSpheres(int first) {
    for (int slot = first; slot < freeSlot(); ++slot) drawStoredSphere(slot);
}

// The three prompt rows of Load and Append; the name typed, maybe empty.
std::string askModelFileName() {
    writeAt(24, "ENTER only if none.");
    writeAt(25, "KEMB filename: ");
    return askText(26, "");
}

// Reads and checks the named file, raising a file code when it cannot be
// read or is not a model file of at most `room` spheres; its spheres.
std::vector<Sphere> readModelFile(const std::string& name, int room) {
    const std::string text = readTextFile(name);
    std::string refusal;
    std::optional<std::vector<Sphere>> spheres = readModelText(text, room, &refusal);
    if (!spheres) raiseFileError(refusedFileCode, "read", name, refusal);
    return std::move(*spheres);
}

} // namespace

std::string_view textBeforeEndMark(std::string_view text) {
    return text.substr(0, text.find('\x1a'));
}

std::optional<std::vector<Sphere>> readModelText(std::string_view text, int room,
                                                 std::string* refusal) {
    ItemReader reader(textBeforeEndMark(text));
    auto refuse = [&](const std::string& why, bool atLine = true) {
        if (refusal) *refusal = atLine ? "line " + std::to_string(reader.line()) + ": " + why : why;
        return std::nullopt;
    };
    std::string_view item;
    float count = 0.0f;
    if (!reader.next(item)) return refuse("no sphere count: the file is empty", false);
    if (!parseFileNumber(item, count))
        return refuse("the sphere count " + quotedItem(item) + " is not a number");
    if (!isWholeNumber(count) || count < 0.0f)
        return refuse("the sphere count " + quotedItem(item) + " is not a whole number");
    const int fit = std::min(room, maxSpheres);
    if (count > static_cast<float>(fit))
        return refuse("the sphere count " + quotedItem(item) + " is more than the " +
                      std::to_string(fit) + " there is room for");
    const int records = roundHalfEven(count);
    std::vector<Sphere> spheres(static_cast<std::size_t>(records));
    for (int k = 0; k < records; ++k) {
        Sphere& sphere = spheres[static_cast<std::size_t>(k)];
        float flag = 0.0f;
        float* const items[] = {&sphere.x, &sphere.y, &sphere.z, &sphere.radius, &flag};
        int line = 0;
        for (int n = 0; n < 5; ++n) {
            if (!reader.next(item)) {
                if (n == 0)
                    return refuse("the count line says " + std::to_string(records) +
                                      " spheres, the file " + "holds " + std::to_string(k),
                                  false);
                if (refusal)
                    *refusal = "line " + std::to_string(line) + ": " + std::to_string(n) +
                               " items, 5 expected";
                return std::nullopt;
            }
            if (n == 0) line = reader.line();
            if (!parseFileNumber(item, *items[n]))
                return refuse(quotedItem(item) + " is not a number");
        }
        // The flag is taken as the nearest whole number, halves to even.
        const std::int32_t wholeFlag = roundHalfEven(flag);
        if (wholeFlag < INT16_MIN || wholeFlag > INT16_MAX)
            return refuse("the join flag " + quotedItem(item) + " is out of range");
        sphere.joinFlag = static_cast<std::int16_t>(wholeFlag);
    }
    return spheres;
}

std::string modelFileText(const ModelState& store) {
    const int count = slotIndex(store.nextSlot) - 1;
    std::string text;
    text.reserve(16 + static_cast<std::size_t>(count) * recordLineMax);
    text += formatFree(static_cast<float>(count));
    text += "\r\n";
    // One record: each number without its blank sign place, a comma after
    // each, the flag, the line end.
    char record[recordLineMax + 8];
    for (int slot = 1; slot <= count; ++slot) {
        char* p = record;
        for (float value : {store.sphereX[slot], store.sphereY[slot], store.sphereZ[slot],
                            store.sphereRadius[slot]}) {
            const int length = writeNumberText(value, p);
            if (*p == ' ') {
                std::copy(p + 1, p + length, p);
                p += length - 1;
            } else {
                p += length;
            }
            *p++ = ',';
        }
        p = std::to_chars(p, p + 8, store.joinFlag[slot]).ptr;
        *p++ = '\r';
        *p++ = '\n';
        text.append(record, p);
    }
    return text;
}

// Writes slots 1 .. nextSlot - 1 to the named file; an earlier file of that
// name stays as it was when the write fails.
void writeModelFile(const std::string& fileName) {
    writeTextFileSafely(fileName, modelFileText());
}

// The Edit menu's backup of the model as it was when the menu opened.
void writeBackupFile() {
    writeModelFile(files.backupFileName);
}

// Asks for the model file name and writes it, then the CTDS question; reads
// the store, writes the two file names.
void saveModel() {
    files.modelFileName.clear();
    files.ctdsFileName.clear();
    writeAt(23, "ENTER only if none.");
    writeAt(24, "KEMB filename: ");
    files.modelFileName = askText(25, "");
    if (!files.modelFileName.empty()) {
        writeModelFile(files.modelFileName);
        noteModelFile(files.modelFileName);
    }
    exportCtds();
}

// File menu L: asks for the name and loads the file.
void loadModel() {
    files.modelFileName = askModelFileName();
    if (files.modelFileName.empty()) return;
    loadNamedModel(files.modelFileName);
}

// Replaces the model with a file's spheres; writes the store, nextSlot and
// currentKemb (the number of kembs read). No undo copy is taken.
void loadNamedModel(const std::string& fileName) {
    files.modelFileName = fileName;
    const std::vector<Sphere> spheres = readModelFile(fileName, maxSpheres);
    clearViewport();
    redrawBackground();
    replaceStore(spheres);
    drawStoredSpheres(1);
    noteModelFile(fileName);
}

bool loadModelFile(const std::string& fileName, std::string* refusal) {
    const std::string text = fileName == "-" ? readStandardInput() : readTextFile(fileName);
    const std::optional<std::vector<Sphere>> spheres = readModelText(text, maxSpheres, refusal);
    return spheres && replaceStore(*spheres);
}

// Adds a file's spheres behind the model, their kembs numbered on from
// currentKemb; writes the store, nextSlot and currentKemb. No undo copy.
void appendModel() {
    files.modelFileName = askModelFileName();
    if (files.modelFileName.empty()) return;
    const int first = freeSlot();
    const std::vector<Sphere> spheres =
        readModelFile(files.modelFileName, maxSpheres - (first - 1));
    clearViewport();
    redrawBackground();
    drawModel();
    appendFileSpheres(spheres);
    drawStoredSpheres(first);
}

namespace {

template <typename T, std::size_t n>
bool sameSlots(const std::array<T, n>& live, const std::vector<T>& kept) {
    return std::equal(kept.begin(), kept.end(), live.begin() + 1);
}

template <typename T, std::size_t n>
std::vector<T> slotsOf(const std::array<T, n>& live, int count) {
    return std::vector<T>(live.begin() + 1, live.begin() + 1 + count);
}

} // namespace

void noteModelFile(const std::string& fileName) {
    const int count = freeSlot() - 1;
    files.lastFile.fileName = fileName;
    files.lastFile.count = count;
    files.lastFile.x = slotsOf(model.sphereX, count);
    files.lastFile.y = slotsOf(model.sphereY, count);
    files.lastFile.z = slotsOf(model.sphereZ, count);
    files.lastFile.radius = slotsOf(model.sphereRadius, count);
    files.lastFile.joinFlag = slotsOf(model.joinFlag, count);
    files.markRevision = model.revision;
    files.modelChanged = false;
}

std::string modelWindowTitle() {
    std::string title = "Kemb";
    if (!files.lastFile.fileName.empty()) {
        const std::size_t slash = files.lastFile.fileName.find_last_of('/');
        title += " - " + (slash == std::string::npos ? files.lastFile.fileName
                                                     : files.lastFile.fileName.substr(slash + 1));
    }
    // Back at the file's spheres (after an undo, say) the mark goes again.
    if (files.markRevision != model.revision) {
        files.markRevision = model.revision;
        files.modelChanged = freeSlot() - 1 != files.lastFile.count ||
                             !sameSlots(model.sphereX, files.lastFile.x) ||
                             !sameSlots(model.sphereY, files.lastFile.y) ||
                             !sameSlots(model.sphereZ, files.lastFile.z) ||
                             !sameSlots(model.sphereRadius, files.lastFile.radius) ||
                             !sameSlots(model.joinFlag, files.lastFile.joinFlag);
    }
    if (files.modelChanged) title += " *";
    return title;
}
