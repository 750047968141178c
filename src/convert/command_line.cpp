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

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

bool parseFloat(std::string_view text, float& value) {
    return readPlainNumber(text, value) && std::isfinite(value);
}

bool parseDouble(std::string_view text, double& value) {
    return readPlainNumber(text, value) && std::isfinite(value);
}

// The picture comes back through the file reader, which takes files of up
// to 64 MiB; a 4096 x 4096 PNG stays below that even at its worst.
constexpr int largestPictureSide = 4096;

bool parseSize(std::string_view text, int& width, int& height) {
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) return false;
    auto whole = [](std::string_view digits, int& value) {
        return readPlainNumber(digits, value) && value >= 1 && value <= largestPictureSide;
    };
    return whole(text.substr(0, cross), width) && whole(text.substr(cross + 1), height);
}

using Values = std::vector<std::string>;

// What each option does with its values: "" when they are good, else the
// message of the bad command line.
std::string readFormat(const Values& values, CommandLine& line) {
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

std::string readViews(const Values&, CommandLine&) {
    return "";
}

std::string readVoxel(const Values& values, CommandLine& line) {
    if (!parseDouble(values[0], line.options.voxelSize) || !(line.options.voxelSize > 0.0))
        return "--voxel takes a size above 0, not " + values[0];
    return "";
}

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

// Every option of the commands: its name, its bit, how many values follow
// it and what reads them. A command takes the rows whose bits it accepts.
struct CommandOptionRow {
    const char* name;
    CommandOption option;
    int values;
    std::string (*read)(const Values& values, CommandLine& line);
};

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
};

// The id of --help and -h among the rows' indexes.
constexpr int helpId = -1;

// How many values an option of several values takes, in words.
constexpr const char* countWords[] = {"no", "one", "two", "three", "four", "five"};

// "--name" of an argument as given, without its "=value".
std::string optionText(const std::string& argument) {
    return argument.substr(0, argument.find('='));
}

} // namespace

int commandLineError(std::string_view command, const std::string& message) {
    std::fprintf(stderr, "kemb %.*s: %s\nTry 'kemb %.*s --help'.\n", int(command.size()),
                 command.data(), message.c_str(), int(command.size()), command.data());
    return 2;
}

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

bool parseCommandLine(std::string_view command, const std::vector<std::string>& arguments,
                      unsigned accepted, CommandLine& line) {
    auto fail = [&](const std::string& message) {
        commandLineError(command, message);
        return false;
    };
    std::vector<OptionSpec> specs{{"help", helpId, 0, 'h'}};
    for (std::size_t i = 0; i < std::size(commandOptions); ++i)
        if (accepted & commandOptions[i].option)
            specs.push_back(
                {commandOptions[i].name, static_cast<int>(i), commandOptions[i].values});
    const ReadCommandLine read = readCommandLine(arguments, specs, true);
    // The options in order, up to the first that is wrong.
    for (const GivenOption& given : read.options) {
        if (given.option->id == helpId) {
            line.help = true;
            return true;
        }
        const CommandOptionRow& row = commandOptions[given.option->id];
        line.given |= row.option;
        if (const std::string message = row.read(given.values, line); !message.empty())
            return fail(message);
    }
    const std::string name = read.option ? std::string("--") + read.option->name : "";
    switch (read.problem) {
    case OptionProblem::None:
        break;
    case OptionProblem::Unknown:
        return fail("unknown option " + optionText(read.argument));
    case OptionProblem::NeedsValue:
        return fail(name + " needs a value");
    case OptionProblem::TakesNoValue:
        if (read.option->id == helpId) return fail("unknown option " + optionText(read.argument));
        return fail(name + " takes no value");
    case OptionProblem::TakesValues:
        return fail(name + " takes " + countWords[read.option->values] + " values");
    }
    line.files = read.operands;
    if (line.files.size() != 2) return fail("needs an input file and an output file");
    return true;
}

bool outputIsInput(std::string_view command, const std::string& in, const std::string& out) {
    struct stat input {
    }, output{};
    if (out == "-" || stat(in.c_str(), &input) != 0 || stat(out.c_str(), &output) != 0)
        return false;
    if (input.st_dev != output.st_dev || input.st_ino != output.st_ino) return false;
    commandLineError(command, out + " is the input file " + in + "; give OUT another name");
    return true;
}

bool loadInputModel(const std::string& fileName) {
    resetAll();
    try {
        std::string refusal;
        if (loadModelFile(fileName, &refusal)) return true;
        fileFailure("read", fileName, KembError{.reason = refusal});
    } catch (const KembError& error) {
        fileFailure("read", fileName, error);
    }
    return false;
}

bool readInputFile(const std::string& fileName, std::string& contents) {
    try {
        contents = readTextFile(fileName);
        return true;
    } catch (const KembError& error) {
        fileFailure("read", fileName, error);
        return false;
    }
}

bool writeOutputFile(const std::string& fileName, std::string_view contents) {
    try {
        if (fileName == "-") {
            writeStandardOutput(contents);
        } else {
            writeTextFileSafely(fileName, contents);
        }
        return true;
    } catch (const KembError& error) {
        fileFailure("write", fileName, error);
        return false;
    }
}
