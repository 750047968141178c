// The glyphs of the text screen: 16 rows of 8 pixels per character code,
// the leftmost pixel in the top bit. The table is generated at build time
// from the console font.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::array<std::uint8_t, 16>, 256> fontGlyphs;
