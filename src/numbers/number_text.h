// The two rules by which numbers become text: the free format and fixed
// fields such as "#######.#####", "#####.###" and "####".
#pragma once

#include <string>
#include <string_view>

// Sign place ("-" or a blank) and up to 7 significant digits, halves away
// from zero, no 0 before the point, exponent form out of range. No trailing
// blank.
std::string formatNumber(float value);
// formatNumber's text written into `out`, which has room for numberTextMax
// characters; returns its length. Long files are built with it without a
// string for every number.
constexpr int numberTextMax = 16;
int writeNumberText(float value, char* out);
// Free format as shown on screen: formatNumber and one trailing blank.
std::string formatFree(float value);
// Fixed field: rounded half away from zero on the exact value to the
// pattern's decimals, right-aligned to its width, "%" and the full text when
// it does not fit.
std::string formatField(float value, std::string_view pattern);
// The single-precision value of an item of a model file (an empty item is
// 0, one too small for single precision the nearest float); false when the
// item is not a number or lies beyond single precision.
bool parseFileNumber(std::string_view item, float& value);
