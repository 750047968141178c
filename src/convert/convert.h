// The command-line commands beside the interactive program: `kemb convert`
// writes a model file in another format, `kemb render` makes a picture of
// it. Both read the model exactly as Load does and write through the same
// writers and the same safe write as the File menu.
//
// Adding an output format: write a function that turns the loaded model
// and the options into the file's bytes (FormatWriter below; a binary
// format returns its bytes in the string), then add one row to
// outputFormats in formats.cpp naming the format, its extensions and the
// options it takes. `kemb convert --help` lists the rows.
#pragma once

#include "files/files.h"
#include "model/model.h"
#include "platform/file_io.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the options of the command line ask of a writer.
struct ConvertOptions {
    std::string mergeText; // the Vivid merge file's contents, copied first
    bool cones = true;     // joins as cones (--no-cones: spheres alone)
    PovCamera camera = PovCamera::Preview;
    float windowCentreX = 0.0f, windowCentreY = 0.0f, windowHalfSize = 25.0f;
    // The perspective camera of --eye, --look and --angle (camera
    // Perspective): POV-Ray's location, look_at and horizontal angle.
    std::array<double, 3> eye{}, look{};
    double angleDeg = 40.0;
    bool transparent = false; // --transparent: the background with alpha 0
    // Meshes: the voxel size in model units (0: a quarter of the smallest
    // radius), millimetres per model unit, how far flat parts are thinned
    // out (0-1), and the report alone without a file.
    double voxelSize = 0.0;
    double scale = 1.0;
    double adaptivity = 0.0;
    bool reportOnly = false;
};

// The file's bytes for the model in `store` (slots 1 .. nextSlot - 1 with
// their radii, join flags and kemb numbers, as Load leaves them).
using FormatWriter = std::string (*)(const ModelState& store, const ConvertOptions& options);

// A format of several files (a main file and the files it names, such as
// a material file) gives each file's name and bytes, the main file first;
// `fileName` is OUT. No files: nothing is to be written. A file may come
// as chunks made while it is written instead (a large file of one chunk:
// STL).
struct OutputFile {
    std::string name;
    std::string bytes;
    FileChunks chunks; // used when its `make` is set
};
using FilesWriter = std::vector<OutputFile> (*)(const ModelState& store,
                                                const ConvertOptions& options,
                                                const std::string& fileName);

// The options beyond IN and OUT that a format takes; any other is refused.
enum FormatTakes : unsigned {
    TakesNothing = 0,
    TakesMerge = 1,  // --merge FILE
    TakesCones = 2,  // --no-cones
    TakesCamera = 4, // --camera, --window, --eye, --look, --angle, --transparent
    TakesMesh = 8,   // --voxel, --scale, --adaptivity, --report
};

struct OutputFormat {
    std::string_view name;       // the --format value
    std::string_view extensions; // lower case, without the dot, blank-separated
    std::string_view description;
    unsigned takes = TakesNothing;
    FormatWriter write = nullptr;     // one file
    FilesWriter writeFiles = nullptr; // or several
};

// Every format `kemb convert` writes, in the order --help lists them.
std::span<const OutputFormat> outputFormats();
// The format of a --format value, or of the extension of a file name (any
// case); nullptr when there is none.
const OutputFormat* formatNamed(std::string_view name);
const OutputFormat* formatOfFileName(std::string_view fileName);

// The POV-Ray scene's options for the command line's.
PovSceneOptions povSceneOptions(const ConvertOptions& options);

// True when the first argument names a command of this module.
bool isCommandLineCommand(const std::vector<std::string>& arguments);
// Runs the command the first argument names; returns the exit status: 0
// done, 1 a file could not be read or written (or the renderer failed), 2 a
// bad command line.
int runCommandLineCommand(const std::vector<std::string>& arguments);

int convertCommand(const std::vector<std::string>& arguments);
int renderCommand(const std::vector<std::string>& arguments);
