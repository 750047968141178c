// Command lines through getopt_long. The table becomes getopt_long's
// option list; the arguments are read in order ("-" at the head of the
// short options), so that an option of several values can take the ones
// after its first, and operands come back as they stand.
#include "options.h"

#include <getopt.h>

#include <string_view>

namespace {

// The long option an argument such as "--name=value" names, written in
// full; null when it names none.
const OptionRow* optionNamed(std::span<const OptionRow> options, std::string_view argument) {
    if (argument.substr(0, 2) != "--") return nullptr;
    std::string_view name = argument.substr(2);
    name = name.substr(0, name.find('='));
    for (const OptionRow& row : options)
        if (name == row.name) return &row;
    return nullptr;
}

// The codes getopt_long gives for the options: the letter of a short one,
// else past every letter.
constexpr int firstLongCode = 256;

// getopt_long's view of a command line and an option table: a program's
// argv (a name first, then the arguments) and the long and short options.
// Filled in place, since argv points into the copies.
struct GetoptInput {
    std::vector<std::string> copies;
    std::vector<char*> argv;
    std::vector<option> longOptions;
    std::string shortOptions = "-:";
    int argc = 0;
};

void fillGetoptInput(GetoptInput& in, const std::vector<std::string>& arguments,
                     std::span<const OptionRow> options) {
    in.copies.reserve(arguments.size() + 1);
    in.copies.emplace_back("kemb");
    in.copies.insert(in.copies.end(), arguments.begin(), arguments.end());
    for (std::string& copy : in.copies) in.argv.push_back(copy.data());
    in.argv.push_back(nullptr);
    in.argc = static_cast<int>(in.copies.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        const OptionRow& row = options[i];
        const int code = row.shortName ? row.shortName : firstLongCode + static_cast<int>(i);
        in.longOptions.push_back(
            {row.name, row.values > 0 ? required_argument : no_argument, nullptr, code});
        if (row.shortName) {
            in.shortOptions += row.shortName;
            if (row.values > 0) in.shortOptions += ':';
        }
    }
    in.longOptions.push_back({nullptr, 0, nullptr, 0});
}

// The option a code of getopt_long stands for; null for none.
const OptionRow* rowOfCode(std::span<const OptionRow> options, int code) {
    if (code >= firstLongCode && code < firstLongCode + static_cast<int>(options.size()))
        return &options[static_cast<std::size_t>(code - firstLongCode)];
    for (const OptionRow& row : options)
        if (row.shortName && row.shortName == code) return &row;
    return nullptr;
}

} // namespace

ReadCommandLine readCommandLine(const std::vector<std::string>& arguments,
                                std::span<const OptionRow> options, bool wholeNames) {
    GetoptInput in;
    fillGetoptInput(in, arguments, options);
    const std::vector<std::string>& copies = in.copies;
    const int argc = in.argc;
    std::vector<char*>& argv = in.argv;

    ReadCommandLine line;
    auto fail = [&](OptionProblem problem, const std::string& argument, const OptionRow* option) {
        line.problem = problem;
        line.argument = argument;
        line.option = option;
        return line;
    };
    // A fresh scan each call; problems are worded by the caller, not by getopt.
    optind = 0;
    opterr = 0;
    for (;;) {
        // The argument being read: getopt_long moves past it once it is done.
        const int at = optind < 1 ? 1 : optind;
        const std::string argument = at < argc ? copies[static_cast<std::size_t>(at)] : "";
        const bool isLong = argument.size() > 2 && argument.compare(0, 2, "--") == 0;
        const int code =
            getopt_long(argc, argv.data(), in.shortOptions.c_str(), in.longOptions.data(), nullptr);
        if (code == -1) break;
        if (code == 1) {
            line.operands.emplace_back(optarg);
            continue;
        }
        const OptionRow* named = isLong ? optionNamed(options, argument) : nullptr;
        if (wholeNames && (isLong ? !named : argument.size() != 2))
            return fail(OptionProblem::Unknown, argument, nullptr);
        if (code == ':') {
            return fail(OptionProblem::NeedsValue, argument,
                        named ? named : rowOfCode(options, optopt));
        }
        if (code == '?') {
            if (named && named->values == 0 && argument.find('=') != std::string::npos)
                return fail(OptionProblem::TakesNoValue, argument, named);
            if (!isLong) line.shortName = static_cast<char>(optopt);
            return fail(OptionProblem::Unknown, argument, nullptr);
        }
        const OptionRow* row = rowOfCode(options, code);
        GivenOption given{row, {}};
        if (row->values > 0) {
            if (row->values > 1 && isLong && argument.find('=') != std::string::npos)
                return fail(OptionProblem::TakesValues, argument, row);
            given.values.emplace_back(optarg);
            // The values after the first are the next arguments, whatever they are.
            while (static_cast<int>(given.values.size()) < row->values) {
                if (optind >= argc) return fail(OptionProblem::NeedsValue, argument, row);
                given.values.emplace_back(argv[static_cast<std::size_t>(optind++)]);
            }
        }
        line.options.push_back(std::move(given));
    }
    for (int i = optind; i < argc; ++i)
        line.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    return line;
}
