// `kemb convert IN OUT`: reads a model file as Load reads it and writes it
// in the format OUT's extension (or --format) names, through the same
// writers and the same safe write as the File menu; and the dispatch of
// the command-line commands.
#include "convert/convert.h"
#include "convert/command_line.h"
#include "convert/mesh_loader.h"
#include "platform/errors.h"
#include "platform/file_io.h"

#include <cctype>
#include <cstdio>
#include <string>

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
        "format that OUT's extension names or --format gives. IN - reads\n"
        "standard input, OUT - writes to standard output.\n"
        "\n"
        "  --format F             the output format (see below)\n"
        "  --merge FILE           vivid: copy FILE in front of the scene (STUDIO merge file)\n"
        "  --no-cones             vivid, pov: spheres alone, no cones between joined spheres\n"
        "  --camera preview|fit   pov: the picture of the preview (key 4, the default), or\n"
        "                         the model's bounds framed from the front\n"
        "  --window CX CY HALF    pov: the preview's Front view window (default 0 0 25)\n"
        "  --eye X,Y,Z            pov: instead, a perspective camera at X,Y,Z ...\n"
        "  --look X,Y,Z           pov: ... looking at X,Y,Z (with --eye), up +Y\n"
        "  --angle DEG            pov: its horizontal angle of view (default 40)\n"
        "  --transparent          pov: a transparent background (render with +UA)\n"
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
    {TakesMerge, OptionMerge, "--merge"},
    {TakesCones, OptionNoCones, "--no-cones"},
    {TakesCamera, OptionCamera, "--camera"},
    {TakesCamera, OptionWindow, "--window"},
    {TakesCamera, OptionEye, "--eye"},
    {TakesCamera, OptionLook, "--look"},
    {TakesCamera, OptionAngle, "--angle"},
    {TakesCamera, OptionTransparent, "--transparent"},
    {TakesMesh, OptionVoxel, "--voxel"},
    {TakesMesh, OptionScale, "--scale"},
    {TakesMesh, OptionAdaptivity, "--adaptivity"},
    {TakesMesh, OptionReport, "--report"},
};

// How much of an earlier main file is searched for the sidecars it names:
// an OBJ names its material file in its first lines, a glTF's JSON is small.
constexpr std::size_t mainFileSearched = std::size_t{1} << 20;

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
           c == '~';
}

// Where `text` names the file `name` as a word of its own, or npos.
std::size_t placeNamed(std::string_view text, std::string_view name) {
    for (std::size_t at = text.find(name); at != std::string_view::npos;
         at = text.find(name, at + 1)) {
        const std::size_t after = at + name.size();
        if ((at == 0 || !isNameCharacter(text[at - 1])) &&
            (after == text.size() || !isNameCharacter(text[after])))
            return at;
    }
    return std::string_view::npos;
}

std::string lastNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The other name a sidecar takes turn about with its own: "m.bin" beside
// "m.gltf" becomes "m.gltf.bin", a name no other main file's sidecar has.
std::string otherSidecarName(const std::string& mainName, const std::string& sidecar) {
    const std::size_t dot = sidecar.find_last_of('.');
    const std::string main = lastNameOf(mainName);
    const std::size_t mainDot = main.find_last_of('.');
    const std::string mainExtension =
        mainDot == std::string::npos || mainDot == 0 ? "kemb" : main.substr(mainDot + 1);
    return sidecar.substr(0, dot) + "." + mainExtension + sidecar.substr(dot);
}

bool writeOutput(const OutputFile& file) {
    return file.chunks.make ? writeOutputFile(file.name, file.chunks)
                            : writeOutputFile(file.name, file.bytes);
}

// Writes every file of a format of several so that a reader never finds a
// main file beside a sidecar of another run: each sidecar is written under
// a name the earlier main file does not name (its own, or else the other
// name it takes turn about with), the new main file, naming it, replaces
// the earlier one last, and only then do the earlier sidecars go. A failure
// leaves the earlier files as they were and removes the new sidecars.
int writeOutputFiles(std::string_view command, const OutputFormat& format,
                     std::vector<OutputFile>& outputs, const std::string& in) {
    if (outputs.size() > 1 && outputs.front().name == "-")
        return commandLineError(command, "the " + std::string(format.name) +
                                             " format writes more than one file; give OUT a name");
    if (outputs.empty()) return 0; // the report alone
    OutputFile& main = outputs.front();
    const std::string earlierMain = fileStart(main.name, mainFileSearched);
    std::vector<std::string> earlierSidecars, newSidecars;
    for (std::size_t n = 1; n < outputs.size(); ++n) {
        const std::string own = outputs[n].name;
        const std::string other = otherSidecarName(main.name, own);
        const bool ownTaken = placeNamed(earlierMain, lastNameOf(own)) != std::string::npos;
        if (ownTaken) {
            const std::size_t at = placeNamed(main.bytes, lastNameOf(own));
            if (at == std::string::npos) continue; // the main file does not name it
            main.bytes.replace(at, lastNameOf(own).size(), lastNameOf(other));
            outputs[n].name = other;
            earlierSidecars.push_back(own);
        } else if (placeNamed(earlierMain, lastNameOf(other)) != std::string::npos) {
            earlierSidecars.push_back(other);
        }
    }
    for (const OutputFile& output : outputs)
        if (outputIsInput(command, in, output.name)) return 2;
    auto removeNew = [&] {
        for (const std::string& name : newSidecars) removeFile(name);
    };
    for (std::size_t n = 1; n < outputs.size(); ++n) {
        const bool existed = fileExists(outputs[n].name);
        if (!writeOutput(outputs[n])) {
            removeNew();
            return 1;
        }
        if (!existed) newSidecars.push_back(outputs[n].name);
    }
    if (!writeOutput(main)) {
        removeNew();
        return 1;
    }
    for (const std::string& name : earlierSidecars) removeFile(name);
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
    // A file past the size limit fails its write as on a full disk, and
    // the command says so and leaves nothing behind, as the program does.
    ignoreFileSignals();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    for (const Command& command : commands)
        if (command.name == arguments.front())
            return runEntryPoint("kemb " + std::string(command.name),
                                 [&] { return command.run(rest); });
    return 2;
}

int convertCommand(const std::vector<std::string>& arguments) {
    constexpr std::string_view name = "convert";
    CommandLine line;
    if (!parseCommandLine(name, arguments,
                          OptionFormat | OptionMerge | OptionNoCones | OptionCamera | OptionWindow |
                              OptionsOfCamera | OptionVoxel | OptionScale | OptionAdaptivity |
                              OptionReport,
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

    if (outputIsInput(name, in, out)) return 2;
    // Only the mesh formats open the mesh module and its libraries.
    if ((format->takes & TakesMesh) && !meshModule()) return 1;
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
        return writeOutputFiles(name, *format, outputs, in);
    }
    return writeOutputFile(out, format->write(model, line.options)) ? 0 : 1;
}
