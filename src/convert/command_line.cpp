// The command-line commands' shared part: the options, the messages for a
// bad command line and for a file that fails, and the input and output
// files.
#include "convert/command_line.h"

#include "files/files.h"
#include "frame/frame.h"
#include "numbers/number_reading.h"
#include "platform/command_services.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/options.h"
#include "raycast/raycast.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

// A number that reads but is infinite or NaN is refused, though `value` has been written by then,
// so callers must drop it when this returns false.
bool parseFloat(std::string_view text, float& value) {
    return readPlainNumber(text, value) && std::isfinite(value);
}

bool parseDouble(std::string_view text, double& value) {
    return readPlainNumber(text, value) && std::isfinite(value);
}

// The picture comes back through the file reader, which takes files of up
// to 64 MiB; a 4096 x 4096 PNG stays below that even at its worst.
constexpr int largestPictureSide = 4096;

// Splits at the first x of either case: "640x480" has it at index 3, giving width 640 and height
// 480. Width may already be set when height fails, so both count only when this returns true.
bool parseSize(std::string_view text, int& width, int& height) {
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) return false;
    auto whole = [](std::string_view digits, int& value) {
        // The range is tested only after the read succeeded. Both 1 and 4096 pass.
        return readPlainNumber(digits, value) && value >= 1 && value <= largestPictureSide;
    };
    return whole(text.substr(0, cross), width) && whole(text.substr(cross + 1), height);
}

using Values = std::vector<std::string>;

// What each option does with its values: "" when they are good, else the
// message of the bad command line.
std::string readFormat(const Values& values, CommandLine& line) {
    // Any name passes here, so parseCommandLine does not refuse a format that does not exist.
    line.formatName = values[0];
    return "";
}

std::string readMerge(const Values& values, CommandLine& line) {
    line.mergeFile = values[0];
    return "";
}

std::string readNoCones(const Values&, CommandLine& line) {
    line.options.cones = false;
    return "";
}

std::string readCamera(const Values& values, CommandLine& line) {
    if (values[0] == "preview") {
        line.options.camera = PovCamera::Preview;
    } else if (values[0] == "fit") {
        line.options.camera = PovCamera::Fit;
    } else {
        return "--camera takes preview or fit, not " + values[0];
    }
    return "";
}

// The three values go straight into the options one by one, so a refusal can leave some of them
// changed; the command line is then refused as a whole.
std::string readWindow(const Values& values, CommandLine& line) {
    if (!parseFloat(values[0], line.options.windowCentreX) ||
        !parseFloat(values[1], line.options.windowCentreY) ||
        !parseFloat(values[2], line.options.windowHalfSize) ||
        !(line.options.windowHalfSize > 0.0f))
        return "--window takes a centre X, a centre Y and a half-size above 0";
    return "";
}

std::string readSize(const Values& values, CommandLine& line) {
    if (!parseSize(values[0], line.width, line.height))
        return "--size takes WIDTHxHEIGHT, each 1 to " + std::to_string(largestPictureSide) +
               ", not " + values[0];
    return "";
}

// There is no value to store. The option's only trace is its bit in `line.given`, which
// parseCommandLine sets before it calls the reader.
std::string readViews(const Values&, CommandLine&) {
    return "";
}

std::string readVoxel(const Values& values, CommandLine& line) {
    if (!parseDouble(values[0], line.options.voxelSize) || !(line.options.voxelSize > 0.0))
        return "--voxel takes a size above 0, not " + values[0];
    return "";
}

// The bounds are written as negated conditions, so anything that fails to compare counts as out of
// range. 0 is refused and 1e6 itself is taken.
std::string readScale(const Values& values, CommandLine& line) {
    if (!parseDouble(values[0], line.options.scale) || !(line.options.scale > 0.0) ||
        !(line.options.scale <= 1e6))
        return "--scale takes a factor above 0 and up to 1e6, not " + values[0];
    return "";
}

std::string readAdaptivity(const Values& values, CommandLine& line) {
    if (!parseDouble(values[0], line.options.adaptivity) ||
        !(line.options.adaptivity >= 0.0 && line.options.adaptivity <= 1.0))
        return "--adaptivity takes a value from 0 to 1, not " + values[0];
    return "";
}

std::string readReport(const Values&, CommandLine& line) {
    line.options.reportOnly = true;
    return "";
}

std::string readEngine(const Values& values, CommandLine& line) {
    if (values[0] == "builtin") {
        line.povrayEngine = false;
    } else if (values[0] == "povray") {
        line.povrayEngine = true;
    } else {
        return "--engine takes builtin or povray, not " + values[0];
    }
    return "";
}

// A point as X,Y,Z.
bool parsePoint(std::string_view text, std::array<double, 3>& point) {
    // With "1,2,3" the first two rounds cut at a comma and leave "2,3" and then "3"; the last
    // round takes the whole rest. "1,2" fails in the second round, because no comma is left to
    // find.
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const std::size_t comma = axis < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos || !parseDouble(text.substr(0, comma), point[axis]))
            return false;
        // On the last axis `comma` is the text's length, so comma + 1 would pass the end, and
        // remove_prefix must not be given more than the length.
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return true;
}

// Choosing the perspective camera here depends on no order with --camera: a line that has both is
// refused by cameraRefusal, whichever came last.
std::string readEye(const Values& values, CommandLine& line) {
    line.options.camera = PovCamera::Perspective;
    if (!parsePoint(values[0], line.options.eye))
        return "--eye takes a point X,Y,Z, not " + values[0];
    return "";
}

std::string readLook(const Values& values, CommandLine& line) {
    line.options.camera = PovCamera::Perspective;
    if (!parsePoint(values[0], line.options.look))
        return "--look takes a point X,Y,Z, not " + values[0];
    return "";
}

// Both ends are excluded: 0 and 180 are refused.
std::string readAngle(const Values& values, CommandLine& line) {
    if (!parseDouble(values[0], line.options.angleDeg) ||
        !(line.options.angleDeg > 0.0 && line.options.angleDeg < 180.0))
        return "--angle takes degrees above 0 and below 180, not " + values[0];
    return "";
}

std::string readTransparent(const Values&, CommandLine& line) {
    line.options.transparent = true;
    return "";
}

// Why the camera options given do not go together ("" when they do).
std::string cameraRefusal(const CommandLine& line) {
    // Works on the bits in `line.given` and not on the option values, since a value alone cannot
    // tell a default from one the user typed. It therefore has to run after all options have been
    // read.
    const bool eye = line.given & OptionEye, look = line.given & OptionLook;
    if (eye != look) return "--eye and --look go together";
    if ((line.given & OptionAngle) && !eye) return "--angle goes with --eye and --look";
    // Past the first test, `eye` stands for both options, since one without the other has already
    // been refused.
    if (eye && (line.given & (OptionCamera | OptionWindow)))
        return "--eye and --look take the place of --camera and --window";
    if (eye) {
        // A trial camera, built only to learn whether perspectiveCamera accepts the two points and
        // the angle; it is then thrown away. The angle is the default one when --angle was not
        // given.
        RayCamera camera;
        const auto& e = line.options.eye;
        const auto& l = line.options.look;
        if (!perspectiveCamera({e[0], e[1], e[2]}, {l[0], l[1], l[2]}, line.options.angleDeg, 1, 1,
                               camera))
            return "--eye and --look must be apart, and the view not straight up or down";
    }
    return "";
}

// Every option of the commands: its name, its bit, how many values follow
// it and what reads them. A command takes the rows whose bits it accepts.
struct CommandOptionRow {
    const char* name;
    // A single bit, tested against a command's accepted set and added to `line.given`.
    CommandOption option;
    // Must cover every index the row's reader uses, because the readers take values[0] and onward
    // without checking the length.
    int values;
    std::string (*read)(const Values& values, CommandLine& line);
};

// A row's index is its id while parsing, so rows can be moved freely. A row that takes more than
// five values would also need a longer countWords.
constexpr CommandOptionRow commandOptions[] = {
    {"format", OptionFormat, 1, readFormat},
    {"merge", OptionMerge, 1, readMerge},
    {"no-cones", OptionNoCones, 0, readNoCones},
    {"camera", OptionCamera, 1, readCamera},
    {"window", OptionWindow, 3, readWindow},
    {"size", OptionSize, 1, readSize},
    {"views", OptionViews, 0, readViews},
    {"voxel", OptionVoxel, 1, readVoxel},
    {"scale", OptionScale, 1, readScale},
    {"adaptivity", OptionAdaptivity, 1, readAdaptivity},
    {"report", OptionReport, 0, readReport},
    {"engine", OptionEngine, 1, readEngine},
    {"eye", OptionEye, 1, readEye},
    {"look", OptionLook, 1, readLook},
    {"angle", OptionAngle, 1, readAngle},
    {"transparent", OptionTransparent, 0, readTransparent},
};

// The id of --help and -h among the rows' indexes.
constexpr int helpId = -1;

// How many values an option of several values takes, in words.
constexpr const char* countWords[] = {"no", "one", "two", "three", "four", "five"};

// "--name" of an argument as given, without its "=value".
std::string optionText(const std::string& argument) {
    // "--foo=3" gives "--foo". Without a "=", find returns npos and substr keeps the whole
    // argument.
    return argument.substr(0, argument.find('='));
}

} // namespace

// The precision in %.*s is needed because a string_view need not end in a null character. Returns
// 2 where fileFailure returns 1, so a caller can pass on either as its result.
int commandLineError(std::string_view command, const std::string& message) {
    std::fprintf(stderr, "kemb %.*s: %s\nTry 'kemb %.*s --help'.\n", int(command.size()),
                 command.data(), message.c_str(), int(command.size()), command.data());
    return 2;
}

// The error's own reason comes before one made from its codes, and the caller's file name before
// the one in the error. The name "-" is told as standard input or output depending on `action`,
// and no name at all as a temporary file.
int fileFailure(std::string_view action, const std::string& fileName, const KembError& error) {
    const std::string reason =
        error.reason.empty() ? fileFailureReason(error.code, error.systemError) : error.reason;
    const std::string& name = fileName.empty() ? error.fileName : fileName;
    std::string named;
    if (name == "-")
        named = action == "read" ? "standard input" : "standard output";
    else if (name.empty())
        named = "a temporary file";
    else
        named = "'" + escapeControls(name) + "'";
    std::fprintf(stderr, "kemb: cannot %.*s %s: %s\n", int(action.size()), action.data(),
                 named.c_str(), reason.c_str());
    return 1;
}

// Returns false once a message has been printed, with `line` perhaps partly filled. True means
// either a complete line with two files or a request for help; in the second case the files are
// not filled in, so callers must look at `line.help` first.
bool parseCommandLine(std::string_view command, const std::vector<std::string>& arguments,
                      unsigned accepted, CommandLine& line) {
    auto fail = [&](const std::string& message) {
        commandLineError(command, message);
        return false;
    };
    // An option the command does not accept gets no row, so the reader of the arguments cannot
    // know it.
    std::vector<OptionRow> rows{{"help", helpId, 0, 'h'}};
    for (std::size_t i = 0; i < std::size(commandOptions); ++i)
        if (accepted & commandOptions[i].option)
            rows.push_back({commandOptions[i].name, static_cast<int>(i), commandOptions[i].values});
    const ReadCommandLine read = readCommandLine(arguments, rows, true);
    // The options in order, up to the first that is wrong.
    for (const GivenOption& given : read.options) {
        // Help must be caught before the table lookup, as its id of -1 is no valid index. It ends
        // the parse at once, so later mistakes and missing files go untold, but a bad value before
        // it is still refused.
        if (given.option->id == helpId) {
            line.help = true;
            return true;
        }
        const CommandOptionRow& row = commandOptions[given.option->id];
        line.given |= row.option;
        // When an option is given twice, its reader runs twice and the later values replace the
        // earlier ones.
        if (const std::string message = row.read(given.values, line); !message.empty())
            return fail(message);
    }
    const std::string name = read.option ? std::string("--") + read.option->name : "";
    // Looked at only after the options before the problem have been read, so the leftmost mistake
    // is the one told: "--scale 0 --bogus" complains about the scale.
    switch (read.problem) {
    case OptionProblem::None:
        break;
    case OptionProblem::Unknown:
        return fail("unknown option " + optionText(read.argument));
    case OptionProblem::NeedsValue:
        return fail(name + " needs a value");
    case OptionProblem::TakesNoValue:
        // "--help=x" is reported as an unknown option instead of as one that takes no value.
        if (read.option->id == helpId) return fail("unknown option " + optionText(read.argument));
        return fail(name + " takes no value");
    case OptionProblem::TakesValues:
        return fail(name + " takes " + countWords[read.option->values] + " values");
    }
    line.files = read.operands;
    // Exactly two, so a surplus name is refused with the same message as a missing one.
    if (line.files.size() != 2) return fail("needs an input file and an output file");
    if (const std::string refusal = cameraRefusal(line); !refusal.empty()) return fail(refusal);
    return true;
}

bool outputIsInput(std::string_view command, const std::string& in, const std::string& out) {
    struct stat input {
    }, output{};
    // An output that does not exist yet makes stat fail, and so cannot be the input.
    if (out == "-" || stat(in.c_str(), &input) != 0 || stat(out.c_str(), &output) != 0)
        return false;
    // Device and inode together identify a file, so another spelling of the path, a hard link or a
    // symbolic link is recognised too, where comparing the names would miss it.
    if (input.st_dev != output.st_dev || input.st_ino != output.st_ino) return false;
    commandLineError(command, out + " is the input file " + in + "; give OUT another name");
    return true;
}

// The store is reset first, so nothing of an earlier model remains. Loading can fail in two ways,
// by returning false with a refusal text or by throwing, and both end in one message and false.
bool loadInputModel(const std::string& fileName) {
    resetAll();
    try {
        std::string refusal;
        if (loadModelFile(fileName, &refusal)) return true;
        // Only the reason is set, which fileFailure prefers to the error codes.
        fileFailure("read", fileName, KembError{.reason = refusal});
    } catch (const KembError& error) {
        fileFailure("read", fileName, error);
    }
    return false;
}

bool readInputFile(const std::string& fileName, std::string& contents) {
    try {
        // When the read throws, the assignment does not happen and `contents` keeps its old value.
        contents = readTextFile(fileName);
        return true;
    } catch (const KembError& error) {
        fileFailure("read", fileName, error);
        return false;
    }
}

namespace {

// OUT written ("-": standard output) by `writeFile`, a failure told.
template <typename Contents, typename WriteFile>
bool writeOutputWith(const std::string& fileName, const Contents& contents, WriteFile writeFile) {
    // Only a KembError is turned into a message and false; other exceptions pass through to the
    // caller.
    try {
        if (fileName == "-") {
            writeStandardOutput(contents);
        } else {
            writeFile(fileName, contents);
        }
        return true;
    } catch (const KembError& error) {
        fileFailure("write", fileName, error);
        return false;
    }
}

} // namespace

// Both overloads share writeOutputWith, so "-" and failures are handled alike for a whole text and
// for chunks.
bool writeOutputFile(const std::string& fileName, std::string_view contents) {
    return writeOutputWith(fileName, contents, writeTextFileSafely);
}

bool writeOutputFile(const std::string& fileName, const FileChunks& chunks) {
    return writeOutputWith(fileName, chunks, [](const std::string& name, const FileChunks& made) {
        writeFileSafely(name, made);
    });
}
