// Inside the command-line commands: their shared options, how a failure
// is reported, and loading the input model.
#pragma once

#include "convert/convert.h"
#include "platform/errors.h"

#include <string>
#include <string_view>
#include <vector>

// The options a command accepts, besides --help.
enum CommandOption : unsigned {
    OptionFormat = 1,          // --format F
    OptionMerge = 2,           // --merge FILE
    OptionNoCones = 4,         // --no-cones
    OptionCamera = 8,          // --camera preview|fit
    OptionWindow = 16,         // --window CX CY HALF
    OptionSize = 32,           // --size WxH
    OptionViews = 64,          // --views
    OptionVoxel = 128,         // --voxel SIZE
    OptionScale = 256,         // --scale K
    OptionAdaptivity = 512,    // --adaptivity A
    OptionReport = 1024,       // --report
    OptionEngine = 2048,       // --engine builtin|povray
    OptionEye = 4096,          // --eye X,Y,Z
    OptionLook = 8192,         // --look X,Y,Z
    OptionAngle = 16384,       // --angle DEG
    OptionTransparent = 32768, // --transparent
    // The options of an explicit camera and of the background.
    OptionsOfCamera = OptionEye | OptionLook | OptionAngle | OptionTransparent,
};

struct CommandLine {
    std::vector<std::string> files; // IN and OUT
    unsigned given = 0;             // the CommandOption bits that were given
    std::string formatName;
    std::string mergeFile;
    ConvertOptions options;
    int width = 480, height = 480;
    bool povrayEngine = false; // --engine povray; the built-in renderer otherwise
    bool help = false;
};

// Reads the arguments after the command's name. A bad command line writes
// its message (naming `command`) to standard error and gives false.
bool parseCommandLine(std::string_view command, const std::vector<std::string>& arguments,
                      unsigned accepted, CommandLine& line);

// "kemb COMMAND: message" and the hint to --help; returns 2.
int commandLineError(std::string_view command, const std::string& message);
// "kemb: cannot ACTION 'FILE': reason" for a file error just caught, worded
// as the interactive program words it, the reason in the system's words
// where it gave some; FILE - is standard input or output, and an empty FILE
// the one the error names. Returns 1.
int fileFailure(std::string_view action, const std::string& fileName, const KembError& error);

// True when `out` names the same file as `in` (the same file behind any
// links); then the message is written, naming `command`, and the command
// ends with status 2 before it writes anything.
bool outputIsInput(std::string_view command, const std::string& in, const std::string& out);

// Every module at its start values, then the model file `fileName` read as
// Load reads it. False, with the message written, when it cannot be read
// or is not a model file.
bool loadInputModel(const std::string& fileName);
// The whole of a file as bytes; false, with the message written, on failure.
bool readInputFile(const std::string& fileName, std::string& contents);
// Writes the bytes to `fileName` through the safe write, or to standard
// output for "-"; false, with the message written, on failure.
bool writeOutputFile(const std::string& fileName, std::string_view contents);
// The same, for a file made in chunks.
bool writeOutputFile(const std::string& fileName, const FileChunks& chunks);
