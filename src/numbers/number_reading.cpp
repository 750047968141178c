// Reading numbers: the program's rule for typed answers and the model
// file, and plain decimal numbers.
#include "numbers/number_reading.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The whole text must be consumed, so "12x" fails although from_chars reads 12 from it; callers
// may use the value only after true.
template <typename Number> bool readPlain(std::string_view text, Number& value) {
    if (!std::is_integral_v<Number> && !text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::size_t numberLength(std::string_view text) {
    std::size_t i = 0;
    bool digits = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && isDigit(text[i])) ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, digits = true;
    }
    // A sign or point alone is no number, while "5." (length 2) and ".5" (length 2) both pass.
    if (!digits) return 0;
    const std::size_t mantissaEnd = i;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t exponentDigits = j;
        while (j < text.size() && isDigit(text[j])) ++j;
        // An exponent without digits is left out: "12E+" gives 2, the length of "12".
        if (j > exponentDigits) return j;
    }
    return mantissaEnd;
}

bool readNumber(std::string_view text, float& value) {
    // Checking the grammar first keeps out "inf" and "nan", which from_chars would accept.
    if (text.empty() || numberLength(text) != text.size()) return false;
    // std::from_chars takes neither a leading "+" nor the letter D.
    std::string number(text.front() == '+' ? text.substr(1) : text);
    for (char& c : number)
        if (c == 'D' || c == 'd') c = 'E';
    // Parsing straight to float rounds once; going through double could round twice and miss the
    // nearest float.
    float narrowed = 0.0f;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), narrowed);
    // An out-of-range result still moves the end past the whole number, so this test holds for
    // both outcomes below.
    if (end != number.data() + number.size()) return false;
    if (error == std::errc()) {
        value = narrowed;
        return true;
    }
    // Out of range: too small reads as the nearest float, too large stays refused.
    const double wide = std::strtod(number.c_str(), nullptr);
    // The error code is the same for both directions, so the size in double tells them apart:
    // 1E-50 is below 1 and narrows to 0, 1E39 is refused.
    if (!(std::fabs(wide) < 1.0)) return false;
    value = static_cast<float>(wide);
    return true;
}

bool readPlainNumber(std::string_view text, float& value) {
    return readPlain(text, value);
}

bool readPlainNumber(std::string_view text, double& value) {
    return readPlain(text, value);
}

bool readPlainNumber(std::string_view text, int& value) {
    return readPlain(text, value);
}
