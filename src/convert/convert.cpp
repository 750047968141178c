// `kemb convert IN OUT`: reads a model file as Load reads it and writes it
// in the format OUT's extension (or --format) names, through the same
// writers and the same safe write as the File menu; and the dispatch of
// the command-line commands.
#include "convert/convert.h"
#include "convert/command_line.h"
#include "platform/errors.h"

#include <cstdio>

namespace {

struct Command {
    std::string_view name;
    int (*run)(const std::vector<std::string>& arguments);
};

constexpr Command commands[] = {
    {"convert", convertCommand},
    {"render", renderCommand},
};

void printConvertHelp() {
    std::fputs(
        "Usage: kemb convert IN OUT [OPTION]...\n"
        "Reads the model file IN as Load reads it and writes it as OUT, in the\n"
        "format that OUT's extension names or --format gives. OUT - writes to\n"
        "standard output.\n"
        "\n"
        "  --format F             the output format (see below)\n"
        "  --merge FILE           vivid: copy FILE in front of the scene (STUDIO merge file)\n"
        "  --no-cones             vivid, pov: spheres alone, no cones between joined spheres\n"
        "  --camera preview|fit   pov: the picture of the preview (key 4, the default), or\n"
        "                         the model's bounds framed from the front\n"
        "  --window CX CY HALF    pov: the preview's Front view window (default 0 0 25)\n"
        "  --voxel SIZE           meshes: the grid's voxel in model units (default a quarter\n"
        "                         of the smallest radius)\n"
        "  --scale K              meshes: millimetres per model unit (default 1)\n"
        "  --adaptivity A         meshes: 0 (the default) to 1, fewer triangles on flat parts\n"
        "  --report               meshes: print the report on standard error, write no file\n"
        "  --help                 show this help and exit\n"
        "\n"
        "Formats:\n",
        stdout);
    for (const OutputFormat& format : outputFormats()) {
        std::printf("  %-8.*s .%-12.*s %.*s\n", int(format.name.size()), format.name.data(),
                    int(format.extensions.size()), format.extensions.data(),
                    int(format.description.size()), format.description.data());
    }
    std::fputs("\nExit status: 0 done, 1 a file could not be read or written, 2 a bad\n"
               "command line.\n",
               stdout);
}

// The command-line options that each FormatTakes bit allows.
struct TakenOption {
    unsigned takes;
    unsigned option;
    std::string_view name;
};
constexpr TakenOption takenOptions[] = {
    {TakesMerge, OptionMerge, "--merge"},          {TakesCones, OptionNoCones, "--no-cones"},
    {TakesCamera, OptionCamera, "--camera"},       {TakesCamera, OptionWindow, "--window"},
    {TakesMesh, OptionVoxel, "--voxel"},           {TakesMesh, OptionScale, "--scale"},
    {TakesMesh, OptionAdaptivity, "--adaptivity"}, {TakesMesh, OptionReport, "--report"},
};

// Writes every file of a format of several, the main file last so that it
// never names a file that is not there yet.
int writeOutputFiles(std::string_view command, const OutputFormat& format,
                     const std::vector<OutputFile>& outputs) {
    if (outputs.size() > 1 && outputs.front().name == "-")
        return commandLineError(command, "the " + std::string(format.name) +
                                             " format writes more than one file; give OUT a name");
    for (std::size_t n = outputs.size(); n-- > 0;)
        if (!writeOutputFile(outputs[n].name, outputs[n].bytes)) return 1;
    return 0;
}

} // namespace

bool isCommandLineCommand(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    for (const Command& command : commands)
        if (command.name == arguments.front()) return true;
    return false;
}

int runCommandLineCommand(const std::vector<std::string>& arguments) {
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    for (const Command& command : commands)
        if (command.name == arguments.front()) return command.run(rest);
    return 2;
}

int convertCommand(const std::vector<std::string>& arguments) {
    constexpr std::string_view name = "convert";
    CommandLine line;
    if (!parseCommandLine(name, arguments,
                          OptionFormat | OptionMerge | OptionNoCones | OptionCamera | OptionWindow |
                              OptionVoxel | OptionScale | OptionAdaptivity | OptionReport,
                          line))
        return 2;
    if (line.help) {
        printConvertHelp();
        return 0;
    }
    const std::string& in = line.files[0];
    const std::string& out = line.files[1];
    const OutputFormat* format = nullptr;
    if (line.given & OptionFormat) {
        format = formatNamed(line.formatName);
        if (!format) return commandLineError(name, "unknown format " + line.formatName);
    } else if (out == "-") {
        return commandLineError(name, "writing to standard output needs --format");
    } else {
        format = formatOfFileName(out);
        if (!format) return commandLineError(name, "no format goes by the extension of " + out);
    }
    for (const TakenOption& taken : takenOptions) {
        if ((line.given & taken.option) && !(format->takes & taken.takes)) {
            return commandLineError(name, std::string(taken.name) + " does not apply to the " +
                                              std::string(format->name) + " format");
        }
    }

    if (!loadInputModel(in)) return 1;
    if ((line.given & OptionMerge) && !line.mergeFile.empty() &&
        !readInputFile(line.mergeFile, line.options.mergeText))
        return 1;
    if (format->writeFiles) {
        std::vector<OutputFile> outputs;
        try {
            outputs = format->writeFiles(model, line.options, out);
        } catch (const KembError& error) {
            return fileFailure("write", out, error);
        }
        return writeOutputFiles(name, *format, outputs);
    }
    return writeOutputFile(out, format->write(model, line.options)) ? 0 : 1;
}
