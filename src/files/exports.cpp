// The two exports: the CTDS point list (the second question of Save) and
// the Vivid scene with its spheres, optional cones and a copied STUDIO merge
// file. Both only read the store; each file's text is built whole, then
// written in one go so that a failure leaves an earlier file as it was.
#include "files/files.h"

#include "model/model.h"
#include "numbers/number_text.h"
#include "panel/panel.h"
#include "platform/file_io.h"
#include "platform/text.h"

#include <array>
#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view wideField = "#######.#####";
constexpr std::string_view radiusField = "#####.#####";

// Upper bounds of one sphere's share of a file, for reserving the buffer
// once: a kemb header and a point line (CTDS); a kemb header or a cone line,
// and a sphere line (Vivid).
constexpr std::size_t ctdsPerSphere = 32 + 4 * 13 + 2;
constexpr std::size_t vividPerSphere = 280 + 85;

constexpr std::array<std::string_view, 9> surfaceLines{
    "surface = {",
    "        diffuse = 1 1 1;",
    "        ambient = 0 0 0;",
    "        specular = .2 .2 .2;",
    "        shine = 20 .5 .5 .5;",
    "        transparent = 0 0 0;",
    "        ior = 1.0;",
    "        fuzz = 0.0;",
    "        }",
};

std::size_t usedSlots(const ModelState& store) {
    return static_cast<std::size_t>(slotIndex(store.nextSlot) - 1);
}

// A scene position: the model's X, Z, Y.
void appendScenePosition(std::string& text, const ModelState& store, int slot) {
    text += formatField(store.sphereX[slot], wideField);
    text += formatField(store.sphereZ[slot], wideField);
    text += formatField(store.sphereY[slot], wideField);
}

void appendKembHeader(std::string& text, int slot, float kembCount) {
    text += lineEnd;
    text += "//   Kemb";
    text += formatNumber(kembCount);
    text += lineEnd;
    text += lineEnd;
    text += lineEnd;
    // Only the first kemb's surface is in force; later ones stand ready as
    // comments.
    const bool commented = slot > 1;
    if (commented) {
        text += "/*";
        text += lineEnd;
    }
    for (std::string_view line : surfaceLines) {
        text += line;
        text += lineEnd;
    }
    if (commented) {
        text += "*/";
        text += lineEnd;
    }
    text += lineEnd;
}

// The cone from slot - 1 (apex) to slot (base).
void appendCone(std::string& text, const ModelState& store, int slot) {
    text += "cone = { apex =";
    appendScenePosition(text, store, slot - 1);
    text += ";apex_radius =";
    text += formatField(store.sphereRadius[slot - 1], radiusField);
    text += ";base =";
    appendScenePosition(text, store, slot);
    text += "; base_radius =";
    text += formatField(store.sphereRadius[slot], radiusField);
    text += "; }";
    text += lineEnd;
}

void appendSphere(std::string& text, const ModelState& store, int slot) {
    text += "sphere = { center = ";
    appendScenePosition(text, store, slot);
    text += "; radius =";
    text += formatField(store.sphereRadius[slot], radiusField);
    text += "; }";
    text += lineEnd;
}

// The merge file's lines unchanged, each ended by CR LF; a last line
// without a line end is completed. CR LF, LF and CR alone all end a line.
// A Ctrl-Z ends the merge file.
void appendMergeLines(std::string& text, std::string_view merge) {
    merge = textBeforeEndMark(merge);
    std::size_t start = 0;
    while (start < merge.size()) {
        std::size_t end = merge.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = merge.size();
        text += merge.substr(start, end - start);
        text += lineEnd;
        if (end < merge.size() && merge[end] == '\r' && end + 1 < merge.size() &&
            merge[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
}

} // namespace

std::string ctdsText(const ModelState& store) {
    std::string text;
    text.reserve(usedSlots(store) * ctdsPerSphere);
    float kembCount = 0.0f;
    const int end = slotIndex(store.nextSlot);
    for (int slot = 1; slot < end; ++slot) {
        if (store.joinFlag[slot] == 0) {
            kembCount += 1.0f;
            text += lineEnd;
            text += lineEnd;
            text += "; Kemb";
            text += formatFree(kembCount);
            text += lineEnd;
            text += ';';
            text += lineEnd;
        }
        text += formatField(store.sphereX[slot], wideField);
        text += formatField(store.sphereY[slot], wideField);
        text += formatField(store.sphereZ[slot], wideField);
        text += formatField(store.sphereRadius[slot], wideField);
        text += lineEnd;
    }
    return text;
}

std::string vividText(const ModelState& store, std::string_view merge, bool connectJoins) {
    std::string text;
    text.reserve(2 * merge.size() + 2 + usedSlots(store) * vividPerSphere);
    appendMergeLines(text, merge);
    float kembCount = 0.0f;
    const int end = slotIndex(store.nextSlot);
    for (int slot = 1; slot < end; ++slot) {
        if (store.joinFlag[slot] == 0) {
            kembCount += 1.0f;
            appendKembHeader(text, slot, kembCount);
        } else if (connectJoins) {
            appendCone(text, store, slot);
        }
        appendSphere(text, store, slot);
    }
    return text;
}

// The CTDS question at rows 26-27 and the point list; reads the store,
// writes ctdsFileName.
void exportCtds() {
    writeAt(26, "CTDS filename: ");
    files.ctdsFileName = askText(27, "");
    if (files.ctdsFileName.empty()) return;
    writeTextFileSafely(files.ctdsFileName, ctdsText(model));
}

// File menu V: the scene file, the merge file and the cone question, then
// the scene; reads the store, writes the three scene fields of files. The
// merge file is read whole before the scene is written, so a merge file
// that cannot be read leaves an earlier scene file as it was.
void exportVivid() {
    files.sceneFileName.clear();
    clearMenuArea();
    writeAt(15, "Vivid formatter:", 15);
    setTextColour(5);
    writeAt(17, "ENTER only if none.");
    writeAt(18, "VIVID filename: ");
    files.sceneFileName = askText(19, "");
    if (files.sceneFileName.empty()) return;
    writeAt(20, "STUDIO Merge file:");
    writeAt(21, "ENTER only if none");
    files.mergeFileName = askText(22, "");
    const std::string answer = askText(23, "Connect (Y/n)");
    files.connectJoins =
        answer.empty() || std::toupper(static_cast<unsigned char>(answer[0])) == 'Y' ? 1 : 0;
    const std::string merge =
        files.mergeFileName.empty() ? std::string() : readTextFile(files.mergeFileName);
    writeTextFileSafely(files.sceneFileName, vividText(model, merge, files.connectJoins == 1));
}
