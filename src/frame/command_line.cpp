// The command line of the interactive program. Options take their value
// either as --scale=2 or as --scale 2; an error names what is wrong and
// ends with status 2.
#include "frame/command_line.h"

#include <cstdio>
#include <getopt.h>

namespace {

enum OptionCode { script = 1000, shot, text, record, noMouse, scale };

const option longOptions[] = {
    {"script", required_argument, nullptr, script}, {"shot", required_argument, nullptr, shot},
    {"text", required_argument, nullptr, text},     {"record", required_argument, nullptr, record},
    {"scale", required_argument, nullptr, scale},   {"no-mouse", no_argument, nullptr, noMouse},
    {"quiet", no_argument, nullptr, 'q'},           {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},         {nullptr, 0, nullptr, 0},
};

const char* optionName(int code) {
    for (const option& entry : longOptions)
        if (entry.name && entry.val == code) return entry.name;
    return "?";
}

int commandLineError(const std::string& message) {
    std::fprintf(stderr, "kemb: %s\nTry 'kemb --help'.\n", message.c_str());
    return 2;
}

} // namespace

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
    "  render          render a model file to a PNG picture with POV-Ray, or draw\n"
    "                  a sheet of its views\n"
    "\n"
    "Options of the interactive program:\n"
    "  --script FILE   run headless, taking keys and pointer events from FILE (- for stdin)\n"
    "  --shot FILE     at the end of the run, write the screen as a PNG\n"
    "  --text FILE     at the end of the run, write the text grid\n"
    "  --record FILE   write the session as a script that --script replays\n"
    "  --no-mouse      run without a mouse\n"
    "  --scale N       window scale, 1 to 6 (default: the largest that fits the display)\n"
    "  -q, --quiet     leave out the start-up banner\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n";

int parseProgramOptions(const std::vector<std::string>& arguments, ProgramOptions& line) {
    std::vector<std::string> copies;
    copies.reserve(arguments.size() + 1);
    copies.emplace_back("kemb");
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& copy : copies) argv.push_back(copy.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    // A fresh scan each call; errors are reported here, not by getopt.
    optind = 0;
    opterr = 0;
    for (;;) {
        int code = getopt_long(argc, argv.data(), ":qh", longOptions, nullptr);
        if (code == -1) break;
        switch (code) {
        case script:
            line.run.scriptPath = optarg;
            break;
        case shot:
            line.run.finalShotPath = optarg;
            break;
        case text:
            line.run.finalTextPath = optarg;
            break;
        case record:
            line.run.recordPath = optarg;
            break;
        case noMouse:
            line.run.noMouse = true;
            break;
        case scale: {
            const std::string value = optarg;
            if (value.size() != 1 || value[0] < '1' || value[0] > '6')
                return commandLineError("--scale must be 1 to 6, not '" + value + "'");
            line.run.windowScale = value[0] - '0';
            break;
        }
        case 'q':
            line.start.quiet = true;
            break;
        case 'h':
            std::fputs(usageText, stdout);
            return 0;
        case 'V':
            std::printf("kemb %s\n", kembVersion);
            return 0;
        case ':':
            if (optopt == 0 || optopt >= script)
                return commandLineError(std::string("--") + optionName(optopt) + " needs a value");
            return commandLineError(std::string("-") + static_cast<char>(optopt) +
                                    " needs a value");
        default: {
            const char* given = argv[static_cast<std::size_t>(optind - 1)];
            if (optopt != 0 && given && given[0] == '-' && given[1] != '-')
                return commandLineError(std::string("unknown option '-") +
                                        static_cast<char>(optopt) + "'");
            return commandLineError(std::string("unknown option '") + (given ? given : "") + "'");
        }
        }
    }
    // getopt_long has moved the operands behind the options.
    for (int i = optind; i < argc; ++i) {
        const std::string operand = argv[static_cast<std::size_t>(i)];
        if (!line.start.modelPath.empty())
            return commandLineError("one model file at most, not '" + line.start.modelPath +
                                    "' and '" + operand + "'");
        line.start.modelPath = operand;
    }
    return -1;
}
