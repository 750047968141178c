// The answer parsers of line input: a numeric answer, a text answer and the
// numeric value of a text. A numeric answer is accepted exactly when it is
// a decimal number within single precision (checked against the C
// library's strtof), and then reads as strtof's value; the numeric value of
// a text agrees with an accepted answer and is always finite. The same text
// typed at the Radius prompt of the running program (for a share of the
// inputs) sets the radius or is asked again after "Redo from start".
#include "fuzz_support.h"

#include "numbers/number_text.h"
#include "platform/input.h"
#include "platform/text.h"
#include "views/views.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The numeric answer's grammar, written out again: blanks, a sign, digits
// with at most one point (at least one digit), an exponent E or D with an
// optional sign and at least one digit, blanks, and at most a comma
// followed by blanks. The number's own text goes to `number`.
bool matchesNumberGrammar(std::string_view text, std::string& number) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    while (i < text.size() && isDigit(text[i])) ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, digits = true;
    }
    if (!digits) return false;
    if (i < text.size() && std::strchr("EeDd", text[i]) && text[i] != '\0') {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        bool exponentDigits = false;
        while (i < text.size() && isDigit(text[i])) ++i, exponentDigits = true;
        if (!exponentDigits) return false;
    }
    number.assign(text.substr(start, i - start));
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && text[i] == ',') {
        ++i;
        while (i < text.size() && isBlank(text[i])) ++i;
    }
    return i == text.size();
}

bool onlyBlanksAndComma(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && text[i] == ',') ++i;
    while (i < text.size() && isBlank(text[i])) ++i;
    return i == text.size();
}

// strtof's value of the number, D read as E; false beyond single precision.
bool referenceValue(std::string number, float& value) {
    for (char& c : number)
        if (c == 'D' || c == 'd') c = 'E';
    errno = 0;
    value = std::strtof(number.c_str(), nullptr);
    return !std::isinf(value);
}

bool sameFloat(float a, float b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enterWorkingFolder();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<float> answer = parseNumericAnswer(text);
    const float leading = numericValueOfText(text);
    fuzz::require(std::isfinite(leading), "the numeric value of a text is not finite");
    if (answer) {
        fuzz::require(std::isfinite(*answer), "an accepted numeric answer is not finite");
        fuzz::require(sameFloat(leading, *answer),
                      "the numeric value of an accepted answer differs from the answer");
    }
    const bool empty = onlyBlanksAndComma(text);
    std::string number;
    float expected = 0.0f;
    const bool grammar = matchesNumberGrammar(text, number);
    // Line input takes at most 255 characters, which bounds what it parses.
    if (size <= 255 && std::memchr(data, '\0', size) == nullptr) {
        const bool accepted = empty || (grammar && referenceValue(number, expected));
        fuzz::require(accepted == answer.has_value(),
                      "a numeric answer is taken or refused wrongly");
        if (answer && !empty) fuzz::require(sameFloat(*answer, expected), "a number reads wrongly");
        if (empty && answer) fuzz::require(*answer == 0.0f, "an empty answer is not 0");
    }

    const std::optional<std::string> textAnswer = parseTextAnswer(text);
    if (textAnswer && !textAnswer->empty()) {
        std::size_t first = 0;
        while (first < text.size() && isBlank(text[first])) ++first;
        const bool quoted = first < text.size() && text[first] == '"';
        if (!quoted) {
            fuzz::require(!isBlank(textAnswer->front()) && !isBlank(textAnswer->back()),
                          "a text answer keeps blanks around it");
        }
        fuzz::require(textAnswer->size() <= text.size(), "a text answer grew");
    }

    // The same characters typed at the Radius prompt, for one input in four.
    if (!fuzz::pickedForARun(text, 4)) return 0;
    const std::string typed = fuzz::printable(text, 255);
    const float radiusBefore = 0.5f;
    fuzz::require(fuzz::runScript("key r\ntype " + typed + "\nkey enter\n") == 0,
                  "the run did not end normally");
    fuzz::checkStore();
    const std::optional<float> typedAnswer = parseNumericAnswer(typed);
    if (typedAnswer) {
        // Taken: an answer above 0 becomes the radius, rounded to the
        // decimals; the main menu is back.
        const float wanted = roundToDecimals(*typedAnswer > 0.0f ? *typedAnswer : radiusBefore);
        fuzz::require(sameFloat(model.currentRadius, wanted),
                      "the Radius command set the wrong radius");
        fuzz::require(cellCharAt(12, 62) == 'M', "the main menu did not come back");
    } else {
        fuzz::require(model.currentRadius == radiusBefore, "a refused answer changed the radius");
        // Behind the 8 characters of "New rad:" a short answer stays on row 21.
        if (typed.size() <= 11)
            fuzz::require(cellCharAt(22, 62) == 'R', "no \"Redo from start\" below the answer");
    }
    return 0;
}
