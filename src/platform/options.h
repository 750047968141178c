// Command lines read by getopt_long from a table of options: every command
// line of the program (`kemb`, `kemb convert`, `kemb render`) is read here,
// and each words its own messages from what this gives back.
#pragma once

#include <span>
#include <string>
#include <vector>

// One option of a command line.
struct OptionRow {
    const char* name;   // the long name, without "--"
    int id;             // what the caller gets back for it
    int values = 0;     // how many values follow it; one may also be given as --name=VALUE
    char shortName = 0; // its one-letter form, "-q", or none
};

struct GivenOption {
    const OptionRow* option;
    std::vector<std::string> values;
};

enum class OptionProblem {
    None,
    Unknown,      // not an option of this command line
    NeedsValue,   // its values are missing at the end of the line
    TakesNoValue, // --name=VALUE for an option without values
    TakesValues,  // --name=VALUE for an option of several values
};

struct ReadCommandLine {
    std::vector<GivenOption> options;  // in the order given, up to the first problem
    std::vector<std::string> operands; // the other arguments, and every one after "--"
    OptionProblem problem = OptionProblem::None;
    std::string argument;              // the argument with the problem, as given
    char shortName = 0;                // the letter of an unknown one-letter option
    const OptionRow* option = nullptr; // the option with the problem, when there is one
};

// Reads `arguments` (without the program's name). Options and operands may
// come in any order; values are taken as they come, a leading "-" included.
// With `wholeNames` a long option must be written in full and a one-letter
// option stand alone ("-h", not "-hq"); else an unambiguous beginning of a
// long name will do and one-letter options may be run together.
ReadCommandLine readCommandLine(const std::vector<std::string>& arguments,
                                std::span<const OptionRow> options, bool wholeNames);
