// Kemb: an interactive modeller for shapes built from chains of spheres.
// `kemb convert` and `kemb render` go to the command-line commands, every
// other command line to the interactive program.
#include "convert/convert.h"
#include "frame/frame.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (isCommandLineCommand(arguments)) return runCommandLineCommand(arguments);
    return runKemb(arguments);
}
