// The command-line commands' shared part: the options, the messages for a
// bad command line and for a file that fails, and the input and output
// files.
#include "convert/command_line.h"

#include "files/files.h"
#include "frame/frame.h"
#include "platform/command_services.h"
#include "platform/errors.h"
#include "platform/file_io.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

bool parseFloat(std::string_view text, float& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// The picture comes back through the file reader, which takes files of up
// to 64 MiB; a 4096 x 4096 PNG stays below that even at its worst.
constexpr int largestPictureSide = 4096;

bool parseSize(std::string_view text, int& width, int& height) {
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) return false;
    auto whole = [](std::string_view digits, int& value) {
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return error == std::errc() && end == digits.data() + digits.size() && value >= 1 &&
               value <= largestPictureSide;
    };
    return whole(text.substr(0, cross), width) && whole(text.substr(cross + 1), height);
}

struct OptionName {
    std::string_view name;
    CommandOption option;
};

constexpr OptionName optionNames[] = {
    {"--format", OptionFormat},         {"--merge", OptionMerge},   {"--no-cones", OptionNoCones},
    {"--camera", OptionCamera},         {"--window", OptionWindow}, {"--size", OptionSize},
    {"--views", OptionViews},           {"--voxel", OptionVoxel},   {"--scale", OptionScale},
    {"--adaptivity", OptionAdaptivity}, {"--report", OptionReport},
};

bool parseDouble(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

} // namespace

int commandLineError(std::string_view command, const std::string& message) {
    std::fprintf(stderr, "kemb %.*s: %s\nTry 'kemb %.*s --help'.\n", int(command.size()),
                 command.data(), message.c_str(), int(command.size()), command.data());
    return 2;
}

int fileFailure(const std::string& fileName, const KembError& error) {
    const std::string reason = fileFailureReason(error.code, error.systemError);
    std::fprintf(stderr, "kemb: %s: %s\n", fileName.c_str(), reason.c_str());
    return 1;
}

bool parseCommandLine(std::string_view command, const std::vector<std::string>& arguments,
                      unsigned accepted, CommandLine& line) {
    auto fail = [&](const std::string& message) {
        commandLineError(command, message);
        return false;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.help = true;
            return true;
        }
        if (argument == "-" || argument.empty() || argument[0] != '-') {
            line.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            line.files.insert(line.files.end(), arguments.begin() + long(i) + 1, arguments.end());
            break;
        }
        // --name=value is read as --name value.
        std::vector<std::string> inlineValue;
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            inlineValue.push_back(argument.substr(equals + 1));
            argument.resize(equals);
        }
        CommandOption option{};
        for (const OptionName& known : optionNames)
            if (known.name == argument) option = known.option;
        if (option == 0 || (accepted & option) == 0) return fail("unknown option " + argument);
        line.given |= option;
        const int valueCount =
            option == OptionWindow                                                       ? 3
            : option == OptionNoCones || option == OptionViews || option == OptionReport ? 0
                                                                                         : 1;
        if (!inlineValue.empty() && valueCount != 1)
            return fail(argument + " takes " + (valueCount == 0 ? "no value" : "three values"));
        std::vector<std::string> values = inlineValue;
        while (int(values.size()) < valueCount) {
            if (i + 1 >= arguments.size()) return fail(argument + " needs a value");
            values.push_back(arguments[++i]);
        }
        switch (option) {
        case OptionFormat:
            line.formatName = values[0];
            break;
        case OptionMerge:
            line.mergeFile = values[0];
            break;
        case OptionNoCones:
            line.options.cones = false;
            break;
        case OptionCamera:
            if (values[0] == "preview") {
                line.options.camera = PovCamera::Preview;
            } else if (values[0] == "fit") {
                line.options.camera = PovCamera::Fit;
            } else {
                return fail("--camera takes preview or fit, not " + values[0]);
            }
            break;
        case OptionWindow:
            if (!parseFloat(values[0], line.options.windowCentreX) ||
                !parseFloat(values[1], line.options.windowCentreY) ||
                !parseFloat(values[2], line.options.windowHalfSize) ||
                !(line.options.windowHalfSize > 0.0f))
                return fail("--window takes a centre X, a centre Y and a half-size above 0");
            break;
        case OptionSize:
            if (!parseSize(values[0], line.width, line.height))
                return fail("--size takes WIDTHxHEIGHT, each 1 to " +
                            std::to_string(largestPictureSide) + ", not " + values[0]);
            break;
        case OptionViews:
            break;
        case OptionVoxel:
            if (!parseDouble(values[0], line.options.voxelSize) || !(line.options.voxelSize > 0.0))
                return fail("--voxel takes a size above 0, not " + values[0]);
            break;
        case OptionScale:
            if (!parseDouble(values[0], line.options.scale) || !(line.options.scale > 0.0) ||
                !(line.options.scale <= 1e6))
                return fail("--scale takes a factor above 0 and up to 1e6, not " + values[0]);
            break;
        case OptionAdaptivity:
            if (!parseDouble(values[0], line.options.adaptivity) ||
                !(line.options.adaptivity >= 0.0 && line.options.adaptivity <= 1.0))
                return fail("--adaptivity takes a value from 0 to 1, not " + values[0]);
            break;
        case OptionReport:
            line.options.reportOnly = true;
            break;
        }
    }
    if (line.files.size() != 2) return fail("needs an input file and an output file");
    return true;
}

bool loadInputModel(const std::string& fileName) {
    resetAll();
    try {
        if (loadModelFile(fileName)) return true;
        std::fprintf(stderr, "kemb: %s: not a Kemb model file of at most %d spheres\n",
                     fileName.c_str(), maxSpheres);
    } catch (const KembError& error) {
        fileFailure(fileName, error);
    }
    return false;
}

bool readInputFile(const std::string& fileName, std::string& contents) {
    try {
        contents = readTextFile(fileName);
        return true;
    } catch (const KembError& error) {
        fileFailure(fileName, error);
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
        fileFailure(fileName == "-" ? "standard output" : fileName, error);
        return false;
    }
}
