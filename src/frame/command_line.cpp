// The command line of the interactive program. Options take their value
// either as --scale=2 or as --scale 2; an error names what is wrong and
// ends with status 2.
#include "frame/command_line.h"

#include "platform/options.h"

#include <cstdio>

namespace {

// Each id ties a row of programOptions to its case in parseProgramOptions. The switch there has no
// default, so an id without a case would be accepted and do nothing.
enum OptionId {
    Script,
    Shot,
    Text,
    Record,
    NoMouse,
    Scale,
    Quiet,
    OwnFolder,
    Help,
    Version,
    ViewShot
};

// The third field is 1 for an option that takes a value and 0 for a flag; the switch reads
// values[0] for just the rows with 1, so the two must change together.
constexpr OptionRow programOptions[] = {
    {"script", Script, 1},    {"shot", Shot, 1},
    {"text", Text, 1},        {"record", Record, 1},
    {"scale", Scale, 1},      {"no-mouse", NoMouse, 0},
    {"quiet", Quiet, 0, 'q'}, {"own-folder", OwnFolder, 0},
    {"help", Help, 0, 'h'},   {"version", Version, 0},
    {"shot3d", ViewShot, 1},
};

// Hands back the exit status, so that a caller can report and leave in one return statement.
int commandLineError(const std::string& message) {
    std::fprintf(stderr, "kemb: %s\nTry 'kemb --help'.\n", message.c_str());
    return 2;
}

} // namespace

// Written by hand, not built from programOptions: a new option, or another range for --scale, has
// to be entered here as well.
const char* const usageText =
    "Usage: kemb [OPTION]... [MODEL.kmb]\n"
    "       kemb convert IN OUT [OPTION]...\n"
    "       kemb render IN OUT.png [OPTION]...\n"
    "An interactive modeller for shapes built from chains of spheres.\n"
    "Starts with MODEL.kmb loaded, as the File menu's Load loads it.\n"
    "\n"
    "Commands (each has its own --help):\n"
    "  convert         write a model file as a model file, Vivid scene, CTDS point\n"
    "                  list, POV-Ray scene or mesh (STL, OBJ, PLY, glTF, 3MF)\n"
    "  render          render a model file to a PNG picture (Kemb's own ray caster\n"
    "                  or POV-Ray), or draw a sheet of its views\n"
    "\n"
    "Options of the interactive program:\n"
    "  --script FILE   run headless, taking keys and pointer events from FILE (- for stdin)\n"
    "  --shot FILE     at the end of the run, write the screen as a PNG\n"
    "  --text FILE     at the end of the run, write the text grid\n"
    "  --shot3d FILE   at the end of the run, write the 3-D view (key O) as a PNG\n"
    "  --record FILE   write the session as a script that --script replays\n"
    "  --no-mouse      run without a mouse\n"
    "  --scale N       window scale, 1 to 6 (default: the largest that fits the display)\n"
    "  -q, --quiet     leave out the start-up banner\n"
    "  --own-folder    work in ~/Kemb, made if missing (the menu entry's way);\n"
    "                  MODEL.kmb keeps the path it was given\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n";

// The options found are acted on before read.problem is looked at, so a --help among them ends
// with 0 even when a problem was met too. After an error `line` keeps whatever was set up to then.
int parseProgramOptions(const std::vector<std::string>& arguments, ProgramOptions& line) {
    const ReadCommandLine read = readCommandLine(arguments, programOptions, false);
    for (const GivenOption& given : read.options) {
        switch (given.option->id) {
        case Script:
            line.run.scriptPath = given.values[0];
            break;
        case Shot:
            line.run.finalShotPath = given.values[0];
            break;
        case Text:
            line.run.finalTextPath = given.values[0];
            break;
        case ViewShot:
            line.run.finalViewShotPath = given.values[0];
            break;
        case Record:
            line.run.recordPath = given.values[0];
            break;
        case NoMouse:
            line.run.noMouse = true;
            break;
        case Scale: {
            const std::string& value = given.values[0];
            // Just one digit passes: an empty value, "10" and "2.5" fail on their length, "0" and
            // "7" on the range. For "4" the subtraction below gives 4.
            if (value.size() != 1 || value[0] < '1' || value[0] > '6')
                return commandLineError("--scale must be 1 to 6, not '" + value + "'");
            line.run.windowScale = value[0] - '0';
            break;
        }
        case Quiet:
            line.start.quiet = true;
            break;
        case OwnFolder:
            line.start.ownFolder = true;
            break;
        case Help:
            // Returns from inside the loop, so options after this one and all operands go
            // unchecked.
            std::fputs(usageText, stdout);
            return 0;
        case Version:
            std::printf("kemb %s\n", kembVersion);
            return 0;
        }
    }
    if (read.problem == OptionProblem::NeedsValue)
        return commandLineError(std::string("--") + read.option->name + " needs a value");
    if (read.problem != OptionProblem::None) {
        // A nonzero shortName marks a one-letter option, which is quoted with its dash put back;
        // otherwise the argument is quoted as it stands.
        if (read.shortName)
            return commandLineError(std::string("unknown option '-") + read.shortName + "'");
        return commandLineError("unknown option '" + read.argument + "'");
    }
    for (const std::string& operand : read.operands) {
        // An empty modelPath stands for none given yet, so `line` must come in with it empty, and
        // an empty operand does not count as a model file.
        if (!line.start.modelPath.empty())
            return commandLineError("one model file at most, not '" + line.start.modelPath +
                                    "' and '" + operand + "'");
        line.start.modelPath = operand;
    }
    // Negative, so it cannot be mistaken for an exit status: runKemb ends on any result of 0 or
    // more.
    return -1;
}
