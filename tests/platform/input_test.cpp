// The rules by which typed answers become texts and numbers.
#include "numbers/number_text.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/input.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

// Tables of strings run through parseNumericAnswer, parseTextAnswer and numericValueOfText, and
// the results are compared exactly. The first two return an optional that is empty when the answer
// is refused, while numericValueOfText gives a float for every text, so "12abc" is refused as an
// answer yet has the value 12. The remaining tests pin the codes that errno values map to, the
// fields a thrown KembError carries, and the agreement of parseNumericAnswer with parseFileNumber.
TEST(NumericAnswer, AcceptsNumbersAndRefusesTheRest) {
    struct Case {
        const char* typed;
        std::optional<float> value;
    };
    // One trailing comma is dropped, but text after it refuses the answer. D serves as an exponent
    // letter like E. Out of range is treated unevenly: 1E-50 underflows to 0, while 1E39 exceeds
    // FLT_MAX and is refused.
    const Case cases[] = {
        {"", 0.0f},
        {"   ", 0.0f},
        {"5", 5.0f},
        {" -1.5E+3 ", -1500.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"2D-2", 0.02f},
        {"+3", 3.0f},
        {"1e2", 100.0f},
        {"7,", 7.0f},
        {"7, ", 7.0f},
        {"-0", -0.0f},
        {"3.4028235E+38", FLT_MAX},
        {"1E-50", 0.0f},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,2", std::nullopt},
        {"1E39", std::nullopt},
        {"-1E39", std::nullopt},
        {"1E", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1 2", std::nullopt},
        {"&H10", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<float> value = parseNumericAnswer(c.typed);
        // A mismatch ends the test here, so the expected value below is dereferenced only when it
        // exists.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_EQ(*value, *c.value);
        }
    }
}

TEST(NumericAnswer, IsCorrectlyRoundedToSinglePrecision) {
    EXPECT_EQ(*parseNumericAnswer("0.1"), 0.1f);
    EXPECT_EQ(*parseNumericAnswer("3.1415927"), 3.1415927f);
    // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218; the tie goes to the
    // even one.
    EXPECT_EQ(*parseNumericAnswer("16777217"), 16777216.0f);
}

TEST(TextAnswer, DropsBlanksKeepsQuotesAndRefusesTextAfterAComma) {
    struct Case {
        const char* typed;
        std::optional<std::string> text;
    };
    // Quotes protect blanks and commas, and the closing quote may be missing.
    const Case cases[] = {
        {"", ""},
        {"  model.kmb  ", "model.kmb"},
        {"\"  two words \"", "  two words "},
        {"\"a,b\"", "a,b"},
        {"\"open", "open"},
        {"yes,", "yes"},
        {"a,b", std::nullopt},
        {"\"a\" b", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Whole optionals are compared, so an empty answer (an empty string) stays distinct from a
        // refused one.
        EXPECT_EQ(parseTextAnswer(c.typed), c.text);
    }
}

TEST(NumericValueOfText, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        float value;
    };
    // Reading stops where the number can no longer continue: "1e" has no exponent digits and gives
    // 1. Overflow is clamped to FLT_MAX with its sign, where a typed answer would be refused.
    const Case cases[] = {
        {"12abc", 12.0f}, {"1e", 1.0f},       {"-.5", -0.5f},     {"+3", 3.0f},
        {"1.2.3", 1.2f},  {"abc", 0.0f},      {"", 0.0f},         {"  7", 7.0f},
        {"2.5", 2.5f},    {"1E+3x", 1000.0f}, {"1e999", FLT_MAX}, {"-1e999", -FLT_MAX},
        {"&H10", 0.0f},   {"1D2", 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numericValueOfText(c.text), c.value);
    }
}

TEST(FileErrorCodes, MapErrnoToTheTrapsCodes) {
    EXPECT_EQ(fileErrorCode(ENOENT, false), 53);
    EXPECT_EQ(fileErrorCode(ENOENT, true), 76);
    EXPECT_EQ(fileErrorCode(ENOTDIR), 76);
    EXPECT_EQ(fileErrorCode(EACCES), 70);
    EXPECT_EQ(fileErrorCode(EROFS), 70);
    EXPECT_EQ(fileErrorCode(EISDIR), 75);
    EXPECT_EQ(fileErrorCode(ENOSPC), 61);
    EXPECT_EQ(fileErrorCode(ENAMETOOLONG), 64);
    EXPECT_EQ(fileErrorCode(EMFILE), 67);
    for (int code : {52, 53, 61, 64, 67, 70, 71, 72, 75, 76}) EXPECT_TRUE(isFileErrorCode(code));
    // A code from fileErrorCode need not pass: EIO maps to 57, which is refused here.
    for (int code : {5, 6, 7, 11, 14, 54, 57, 62}) EXPECT_FALSE(isFileErrorCode(code));
}

// A raised code carries the line of the statement that raised it; a failed
// file operation also carries the file's name and the system's error number.
TEST(FileErrorCodes, AnErrorCarriesItsLineFileAndSystemError) {
    int raisedAt = 0;
    try {
        // The raising statement must stay on the very next line, or the expected number is wrong.
        raisedAt = __LINE__ + 1;
        raiseError(ErrorCode::overflow);
    } catch (const KembError& error) {
        EXPECT_EQ(error.code, ErrorCode::overflow);
        EXPECT_EQ(error.line, raisedAt);
        EXPECT_EQ(error.systemError, 0);
    }
    const struct {
        std::string name;
        int code, systemError;
    } cases[] = {
        {"no such folder/m.kmb", ErrorCode::pathNotFound, ENOENT},
        {"no such file.kmb", ErrorCode::fileNotFound, ENOENT},
        {"/", ErrorCode::pathFileAccessError, 0}, // a folder: no system error to tell
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readTextFile(c.name);
            ADD_FAILURE() << "read";
        } catch (const KembError& error) {
            EXPECT_EQ(error.code, c.code);
            EXPECT_EQ(error.systemError, c.systemError);
            EXPECT_EQ(error.fileName, c.name);
            EXPECT_TRUE(error.fileOperation);
        }
    }
}

// A typed answer and an item of the model file read a number by the same
// rule: the same texts are numbers, with the same values.
TEST(NumericAnswer, ReadsNumbersAsTheModelFileDoes) {
    // The last two texts straddle FLT_MAX, about 3.4028235E+38. 7.1E-46 lies just above half the
    // smallest subnormal float, so correct rounding gives about 1.4E-45, not 0.
    const char* texts[] = {"5",    "-.5", "+3",   "2D-2",    "1d3",          "5.",          "1E-50",
                           "1E39", "1E",  "1E+",  "inf",     "0x10",         "+-1",         "1.2.3",
                           ".",    "-",   "1DD2", "7.1E-46", "3.402823E+38", "3.402824E+38"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // No text has this value, so a success that stores nothing shows up as a mismatch.
        float fromFile = -99.0f;
        const bool fileNumber = parseFileNumber(text, fromFile);
        const std::optional<float> typed = parseNumericAnswer(text);
        EXPECT_EQ(typed.has_value(), fileNumber);
        if (typed && fileNumber) {
            EXPECT_EQ(*typed, fromFile);
        }
    }
}
