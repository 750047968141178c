// The one reader of command lines: options in any order among the
// operands, values taken as they come (a leading "-" included), an option
// of several values, "--", and each problem named with its argument.
#include "platform/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr OptionRow options[] = {
    {"format", 1, 1}, {"window", 2, 3}, {"views", 3, 0}, {"quiet", 4, 0, 'q'}, {"verbose", 5, 0},
};

// The options read as "id=value,value" words, then the operands, or the
// problem with its argument.
std::string readOf(const std::vector<std::string>& arguments, bool wholeNames) {
    const ReadCommandLine read = readCommandLine(arguments, options, wholeNames);
    std::string text;
    for (const GivenOption& given : read.options) {
        text += std::to_string(given.option->id);
        for (std::size_t i = 0; i < given.values.size(); ++i)
            text += (i == 0 ? "=" : ",") + given.values[i];
        text += " ";
    }
    text += "|";
    for (const std::string& operand : read.operands) text += " " + operand;
    const char* problems[] = {"", "unknown", "needs a value", "takes no value", "takes values"};
    if (read.problem != OptionProblem::None) {
        text += std::string(" ! ") + problems[static_cast<int>(read.problem)] + " " + read.argument;
        if (read.option) text += std::string(" (") + read.option->name + ")";
        if (read.shortName) text += std::string(" -") + read.shortName;
    }
    return text;
}

} // namespace

TEST(CommandLineOptions, ReadInOrderWithTheirValues) {
    const struct {
        std::vector<std::string> arguments;
        bool wholeNames;
        const char* read;
    } cases[] = {
        {{"in", "--format", "pov", "out"}, true, "1=pov | in out"},
        {{"--format=", "in"}, true, "1= | in"},
        {{"--window", "-1", "-2.5", "3", "in", "-"}, true, "2=-1,-2.5,3 | in -"},
        {{"-q", "", "--", "--views", "-q"}, true, "4 |  --views -q"},
        {{"--views", "--form", "pov"}, true, "3 | ! unknown --form"},
        {{"--views", "--form", "pov"}, false, "3 1=pov |"},
        {{"--v"}, false, "| ! unknown --v"}, // views or verbose
        {{"-qq"}, false, "4 4 |"},
        {{"-qq"}, true, "| ! unknown -qq"},
        {{"-x"}, true, "| ! unknown -x -x"},
        {{"--format"}, true, "| ! needs a value --format (format)"},
        {{"--window", "1", "2"}, true, "| ! needs a value --window (window)"},
        {{"--window=1", "2", "3"}, true, "| ! takes values --window=1 (window)"},
        {{"--views=yes"}, true, "| ! takes no value --views=yes (views)"},
        {{"in", "--views", "--bogus=1", "--views"}, true, "3 | in ! unknown --bogus=1"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += "[" + argument + "]";
        SCOPED_TRACE(joined);
        EXPECT_EQ(readOf(c.arguments, c.wholeNames), c.read);
    }
}
