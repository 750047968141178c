// The interactive program's command line: options and an optional model
// file, read with getopt_long.
#pragma once

#include "frame/frame.h"

#include <string>
#include <vector>

struct ProgramOptions {
    RunOptions run;
    StartOptions start;
};

// Reads the arguments (without the program name) into `line`. Returns -1
// when the program is to run, else the exit status: 0 after --help or
// --version, 2 after an error, which it names on standard error.
int parseProgramOptions(const std::vector<std::string>& arguments, ProgramOptions& line);

// The --help text.
extern const char* const usageText;
