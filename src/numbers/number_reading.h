// Texts read as numbers: the program's own rule, which typed answers and
// the model file share, and the plain decimal numbers of scripts and
// command lines.
#pragma once

#include <cstddef>
#include <string_view>

// Length of the longest beginning of `text` that forms a number by the
// program's rule: an optional sign, digits with at most one point and at
// least one digit, then an exponent (E or D, an optional sign, digits),
// taken only when it is complete. 0 when `text` does not begin with one.
std::size_t numberLength(std::string_view text);

// `text`, the whole of it, as a number by the program's rule, correctly
// rounded to single precision; a value too small for single precision
// reads as the nearest float (zero or tiny). False when `text` is not such
// a number or lies beyond single precision.
bool readNumber(std::string_view text, float& value);

// `text`, the whole of it, as a plain decimal number (std::from_chars; a
// fraction may have a leading "+", a whole number not); false for anything
// else or a value out of range.
bool readPlainNumber(std::string_view text, float& value);
bool readPlainNumber(std::string_view text, double& value);
bool readPlainNumber(std::string_view text, int& value);
