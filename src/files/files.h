// Files: the model file with Save, Load, Append and Clear, the backup file
// written when the Edit menu opens, the CTDS point list and the Vivid scene.
#pragma once

#include "model/model.h"
#include "panel/panel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The spheres as they were at the last load or save of a model file.
struct FileSnapshot {
    std::string fileName; // empty before any
    int count = 0;
    std::vector<float> x, y, z, radius;
    std::vector<std::int16_t> joinFlag;
};

struct FilesState {
    std::string backupFileName = "kembtemp.$$$";
    std::string modelFileName;
    std::string ctdsFileName;
    std::string sceneFileName;
    std::string mergeFileName;
    int connectJoins = 1;
    FileSnapshot lastFile;
    // The title's changed mark, compared again only when the store's
    // revision has moved since markRevision.
    std::uint64_t markRevision = 0;
    bool modelChanged = false;
};
extern FilesState files;

void resetFiles();

// Key F.
void filesMenu();
// The File menu's table.
MenuTable filesMenuEntries();
// File menu S and the quit dialog's save.
void saveModel();
void writeModelFile(const std::string& fileName);
void writeBackupFile();
void loadModel();
// File menu L without the prompts, for the model file named when the
// program starts: raises the file codes as Load does.
void loadNamedModel(const std::string& fileName);
void appendModel();
void clearModel();
void exportCtds();
void exportVivid();

// The model file last loaded or saved, for the window's title: noted with
// the store as it was then, so that a change since shows.
void noteModelFile(const std::string& fileName);
// "Kemb - NAME" (without the folders), or "Kemb" before any file; " *"
// follows when the model has changed since that load or save.
std::string modelWindowTitle();

// The model file text of a store, and its reader: checks the whole text
// first and changes nothing on failure (returns false).
std::string modelFileText(const ModelState& store = model);
// The text up to its first Ctrl-Z, the end-of-file mark that older programs
// wrote; a file read as text ends there.
std::string_view textBeforeEndMark(std::string_view text);
// The spheres of a model file's text for Load or Append, when it is one of
// at most `room` spheres. A text that is refused gives nothing, and in
// `refusal` the line and why ("line 7: 4 items, 5 expected").
std::optional<std::vector<Sphere>> readModelText(std::string_view text, int room,
                                                 std::string* refusal = nullptr);
// Load without prompts or drawing, for the command line: replaces the model
// with the named file's spheres. A file that cannot be read raises its file
// code; one that is not a model file of at most 5000 spheres gives false,
// with the line and why in `refusal`. Either way nothing has changed. The
// name - reads standard input.
bool loadModelFile(const std::string& fileName, std::string* refusal = nullptr);

// The texts the exports write for a store: the CTDS point list, and the
// Vivid scene behind the merge file's lines, with or without cones.
std::string ctdsText(const ModelState& store);
std::string vividText(const ModelState& store, std::string_view merge, bool connectJoins);

// The POV-Ray 3.7 scene of a store. The preview camera shows the picture
// that key 4 draws for a Front view window of the given centre and
// half-size; the fit camera frames the model's bounds from the front; the
// perspective camera is POV-Ray's own (location, look_at, horizontal angle,
// sky +Y), lit by the two lights given. A transparent background leaves
// the picture's alpha 0 where no surface is (POV-Ray's +UA).
enum class PovCamera { Preview, Fit, Perspective };
struct PovSceneOptions {
    bool cones = true;
    PovCamera camera = PovCamera::Preview;
    float windowCentreX = 0.0f, windowCentreY = 0.0f, windowHalfSize = 25.0f;
    std::array<double, 3> eye{}, look{};
    double angleDeg = 40.0;
    std::array<std::array<double, 3>, 2> lights{};
    bool transparent = false;
};
std::string povSceneText(const ModelState& store, const PovSceneOptions& options);
// The box around every sphere of a store that has a size (a negative radius
// counts as its size); false when there is none.
struct SphereBounds {
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0, minZ = 0.0, maxZ = 0.0;
};
bool sphereBounds(const ModelState& store, SphereBounds& bounds);
