// The two rules by which numbers become text, and the reader of a number
// item of a model file. All rounding works on the exact value of the
// single-precision number (a float is exact in double), halves away from
// zero. Plain double arithmetic settles the common cases exactly; the rest
// take their digits from std::to_chars printed past the rounding place, and
// an exact expansion decides the rare borderline halves.
#include "numbers/number_text.h"
#include "numbers/number_reading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Extra digits printed past the rounding place: the printed value then lies
// so close to the exact one that only a printed tail of "5000..." leaves the
// direction of rounding open.
constexpr int guardDigits = 17;
// Enough digits to print any float exactly: its significand has 24 bits and
// its smallest step is 2^-149 (149 fractional digits, 105 significant).
constexpr int exactSignificant = 112;
constexpr int exactFraction = 150;

// Non-finite values are written as the nearest finite ones (NaN as 0), so
// that no text the program writes is refused when it is read back.
float finiteValue(float value) {
    if (std::isnan(value)) return 0.0f;
    if (std::isinf(value)) {
        return value > 0.0f ? std::numeric_limits<float>::max()
                            : -std::numeric_limits<float>::max();
    }
    return value;
}

// True when the digits after the rounding place mean "round the magnitude
// up": a first digit above 5, or 5 followed by anything but zeros. A tail of
// exactly 5 and zeros is reported through `borderline`.
bool tailRoundsUp(const char* tail, const char* tailEnd, bool& borderline) {
    borderline = false;
    if (tail == tailEnd || *tail < '5') return false;
    if (*tail > '5') return true;
    for (const char* p = tail + 1; p != tailEnd; ++p) {
        if (*p != '0') return true;
    }
    borderline = true;
    return false;
}

// Adds one to the last digit of digits[0..count), carrying; true when the
// carry runs out of the front (all nines became zeros).
bool incrementDigits(char* digits, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    return true;
}

// A positive value as a run of significant digits without trailing zeros
// and the decimal exponent of the first one: rounded to 7 digits, or the
// shortest run that reads back as the same float (at most 9 digits).
struct Significant {
    char digits[9];
    int count = 0;
    int exponent = 0;
};

// Splits scientific text "d.ddd...e+XX" into its digit run and exponent.
int splitScientific(const char* text, const char* end, char* digits, int& exponent) {
    int count = 0;
    const char* p = text;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
    }
    exponent = 0;
    if (p != end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    return count;
}

// Powers of ten exact in double: 10^0 .. 10^22.
constexpr std::array<double, 23> exactPowersOfTen = [] {
    std::array<double, 23> powers{};
    double power = 1.0;
    for (double& p : powers) {
        p = power;
        power *= 10.0;
    }
    return powers;
}();

// The common case of roundSignificant in plain double arithmetic. For
// 1e-6 <= magnitude < 1e29 the magnitude scaled to seven whole digits is
// either exact (a float's 24 bits times 5^k fit 53 bits up to k = 12) or a
// single correctly rounded division by an exact power of ten; a quotient
// that lies too close to a half for that rounding to settle is left to the
// exact expansion (false).
bool roundSignificantFast(double magnitude, Significant& result) {
    // floor(log2(magnitude)) of a normal double, then floor(log10(magnitude))
    // or one below it.
    const int binaryExponent =
        static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
    int exponent = (binaryExponent * 78913) >> 18;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int scale = 6 - exponent;
        if (scale > 12 || scale < -22) return false;
        const bool exact = scale >= 0;
        const double scaled =
            exact ? magnitude * exactPowersOfTen[scale] : magnitude / exactPowersOfTen[-scale];
        if (scaled >= 1e7) {
            ++exponent;
            continue;
        }
        if (scaled < 1e6) {
            --exponent;
            continue;
        }
        auto digits = static_cast<std::uint32_t>(scaled); // 1e6 <= scaled < 1e7
        const double fraction = scaled - static_cast<double>(digits);
        if (!exact && std::fabs(fraction - 0.5) < 1e-8) return false;
        if (fraction >= 0.5) ++digits;
        if (digits == 10000000u) {
            digits = 1000000u;
            ++exponent;
        }
        for (int place = 6; place >= 0; --place) {
            result.digits[place] = static_cast<char>('0' + digits % 10);
            digits /= 10;
        }
        result.count = 7;
        while (result.count > 1 && result.digits[result.count - 1] == '0') --result.count;
        result.exponent = exponent;
        return true;
    }
    return false;
}

void roundSignificant(double magnitude, Significant& result) {
    if (roundSignificantFast(magnitude, result)) return;
    char text[160];
    char run[exactSignificant + 1];
    int exponent = 0;
    auto printed = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                 7 + guardDigits - 1);
    int length = splitScientific(text, printed.ptr, run, exponent);
    bool borderline = false;
    bool up = tailRoundsUp(run + 7, run + length, borderline);
    if (borderline) {
        printed = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                exactSignificant);
        length = splitScientific(text, printed.ptr, run, exponent);
        up = run[7] >= '5';
    }
    std::copy(run, run + 7, result.digits);
    if (up && incrementDigits(result.digits, 7)) {
        result.digits[0] = '1';
        ++exponent;
    }
    result.count = 7;
    while (result.count > 1 && result.digits[result.count - 1] == '0') --result.count;
    result.exponent = exponent;
}

// A magnitude rounded to a number of decimals: the whole digits (at least
// one, no leading zeros) from `first`, then the decimals. One spare place in
// front takes a carry.
struct FixedDigits {
    char digits[1 + 40 + exactFraction];
    int first = 0;
    int whole = 0;
};

// Rounds the run digits[0..count) (spare place included) up when asked and
// finds its first whole digit.
void finishFixed(FixedDigits& fixed, int count, int decimals, bool up) {
    if (up) incrementDigits(fixed.digits, count);
    fixed.first = 0;
    while (fixed.first < count - decimals - 1 && fixed.digits[fixed.first] == '0') ++fixed.first;
    fixed.whole = count - decimals - fixed.first;
}

// The common case of exactFixed: with up to 12 decimals the scaled
// magnitude is exact in double (24 bits times 5^12 fit 53), so its fraction
// settles the rounding; false for values too large for 64-bit digits.
bool exactFixedFast(double magnitude, int decimals, FixedDigits& fixed) {
    if (decimals > 12) return false;
    const double scaled = magnitude * exactPowersOfTen[decimals];
    if (!(scaled < 1e18)) return false;
    const double whole = std::floor(scaled);
    const auto rounded = static_cast<std::uint64_t>(whole) + (scaled - whole >= 0.5 ? 1u : 0u);
    char text[24];
    const int length =
        static_cast<int>(std::to_chars(text, text + sizeof text, rounded).ptr - text);
    // Zeros in front so that at least one whole digit stands before the
    // decimals.
    const int zeros = std::max(0, decimals + 1 - length);
    std::fill(fixed.digits, fixed.digits + zeros, '0');
    std::copy(text, text + length, fixed.digits + zeros);
    fixed.first = 0;
    fixed.whole = zeros + length - decimals;
    return true;
}

// Halves away from zero on the exact value.
FixedDigits exactFixed(double magnitude, int decimals) {
    FixedDigits fast;
    if (exactFixedFast(magnitude, decimals, fast)) return fast;
    char text[1 + 40 + exactFraction + 8];
    auto printed = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed,
                                 decimals + guardDigits);
    const char* dot = std::find(text, printed.ptr, '.');
    bool borderline = false;
    bool up = tailRoundsUp(dot + 1 + decimals, printed.ptr, borderline);
    if (borderline) {
        printed = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed,
                                exactFraction);
        dot = std::find(text, printed.ptr, '.');
        up = dot[1 + decimals] >= '5';
    }
    FixedDigits fixed;
    const int wholeDigits = static_cast<int>(dot - text);
    fixed.digits[0] = '0';
    std::copy(static_cast<const char*>(text), dot, fixed.digits + 1);
    std::copy(dot + 1, dot + 1 + decimals, fixed.digits + 1 + wholeDigits);
    finishFixed(fixed, 1 + wholeDigits + decimals, decimals, up);
    return fixed;
}

// The shortest digit run that reads back as the same float.
Significant shortestDigits(float magnitude) {
    char text[32];
    char run[16];
    Significant result;
    const auto printed =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    const int length = splitScientific(text, printed.ptr, run, result.exponent);
    result.count = std::min(length, 9);
    std::copy(run, run + result.count, result.digits);
    while (result.count > 1 && result.digits[result.count - 1] == '0') --result.count;
    return result;
}

// The digit run of a value laid out with the decimals, halves away from zero
// when it has more.
FixedDigits significantFixed(const Significant& d, int decimals) {
    // Digit k of the run stands for 10^(exponent - k).
    const auto digitAt = [&d](int k) { return k >= 0 && k < d.count ? d.digits[k] : '0'; };
    const int wholeDigits = d.exponent >= 0 ? d.exponent + 1 : 1;
    const int firstIndex = d.exponent + 1 - wholeDigits; // run index of the first whole digit
    FixedDigits fixed;
    fixed.digits[0] = '0';
    const int count = 1 + wholeDigits + decimals;
    for (int place = 1; place < count; ++place)
        fixed.digits[place] = digitAt(firstIndex + place - 1);
    finishFixed(fixed, count, decimals, digitAt(firstIndex + count - 1) >= '5');
    return fixed;
}

} // namespace

int writeNumberText(float value, char* out) {
    value = finiteValue(value);
    char* p = out;
    *p++ = value < 0.0f ? '-' : ' ';
    if (value == 0.0f) {
        *p++ = '0';
        return static_cast<int>(p - out);
    }
    Significant d;
    roundSignificant(std::fabs(static_cast<double>(value)), d);
    const int n = d.count;
    const int e = d.exponent - (n - 1); // the value is D x 10^e
    if (std::abs(e) <= 7 && n + e <= 7) {
        if (e >= 0) {
            p = std::copy(d.digits, d.digits + n, p);
            p = std::fill_n(p, e, '0');
        } else if (n + e > 0) {
            p = std::copy(d.digits, d.digits + n + e, p);
            *p++ = '.';
            p = std::copy(d.digits + n + e, d.digits + n, p);
        } else {
            *p++ = '.';
            p = std::fill_n(p, -(n + e), '0');
            p = std::copy(d.digits, d.digits + n, p);
        }
    } else {
        *p++ = d.digits[0];
        if (n > 1) {
            *p++ = '.';
            p = std::copy(d.digits + 1, d.digits + n, p);
        }
        *p++ = 'E';
        *p++ = d.exponent < 0 ? '-' : '+';
        const int power = std::abs(d.exponent);
        *p++ = static_cast<char>('0' + power / 10);
        *p++ = static_cast<char>('0' + power % 10);
    }
    return static_cast<int>(p - out);
}

std::string formatNumber(float value) {
    char text[numberTextMax];
    return std::string(text, writeNumberText(value, text));
}

std::string formatFree(float value) {
    std::string text = formatNumber(value);
    text += ' ';
    return text;
}

std::string formatField(float value, std::string_view pattern) {
    value = finiteValue(value);
    const auto point = pattern.find('.');
    const bool hasPoint = point != std::string_view::npos;
    const auto wholePart = pattern.substr(0, hasPoint ? point : pattern.size());
    const int digitPlaces = static_cast<int>(std::count(wholePart.begin(), wholePart.end(), '#'));
    const int decimals =
        hasPoint
            ? std::min(static_cast<int>(std::count(pattern.begin() + point, pattern.end(), '#')),
                       exactFraction - guardDigits)
            : 0;
    const double magnitude = std::fabs(static_cast<double>(value));
    const bool negative = value < 0.0f;

    FixedDigits fixed = exactFixed(magnitude, decimals);
    const bool tooWide = fixed.whole + (negative ? 1 : 0) > digitPlaces;
    // A value too wide for its field is written in full: the shortest text
    // that reads back as the same value, with the field's decimals.
    if (tooWide) fixed = significantFixed(shortestDigits(std::fabs(value)), decimals);

    std::string field;
    const int length = (negative ? 1 : 0) + fixed.whole + (hasPoint ? 1 + decimals : 0);
    if (tooWide) {
        field += '%';
    } else {
        field.append(std::max(0, static_cast<int>(pattern.size()) - length), ' ');
    }
    if (negative) field += '-';
    field.append(fixed.digits + fixed.first, fixed.whole);
    if (hasPoint) {
        field += '.';
        field.append(fixed.digits + fixed.first + fixed.whole, decimals);
    }
    return field;
}

bool parseFileNumber(std::string_view item, float& value) {
    // An empty item is 0; any other is a number by the program's rule.
    if (item.empty()) {
        value = 0.0f;
        return true;
    }
    return readNumber(item, value);
}
