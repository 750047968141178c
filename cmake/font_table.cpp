// Build-time tool: reads an 8 x 16 PSF1 console font (gzip-compressed or
// not) and writes the C++ glyph table of the text screen, one glyph of 16
// row bytes per character code. Codes 32-126 are looked up by their own
// code point in the font's unicode table, codes 128-255 by the code point of
// the PC character set (code page 437); a character the font lacks is blank.
#include <zlib.h>

#include <array>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr std::array<unsigned, 128> codePage437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr int glyphHeight = 16;

int fail(const char* what, const char* path) {
    std::fprintf(stderr, "kemb_font_table: %s: %s\n", path, what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kemb_font_table FONT.psf[.gz] OUTPUT.cpp\n");
        return 2;
    }
    gzFile in = gzopen(argv[1], "rb");
    if (!in) return fail("cannot open", argv[1]);
    std::vector<unsigned char> font;
    std::array<unsigned char, 4096> chunk{};
    int got = 0;
    while ((got = gzread(in, chunk.data(), chunk.size())) > 0)
        font.insert(font.end(), chunk.begin(), chunk.begin() + got);
    gzclose(in);
    if (got < 0) return fail("cannot read", argv[1]);

    // PSF1: magic 36 04, mode (bit 0: 512 glyphs, bit 1: unicode table), glyph height.
    if (font.size() < 4 || font[0] != 0x36 || font[1] != 0x04)
        return fail("not a PSF1 font", argv[1]);
    int mode = font[2];
    if (font[3] != glyphHeight) return fail("glyphs are not 16 rows high", argv[1]);
    if (!(mode & 0x02)) return fail("the font has no unicode table", argv[1]);
    std::size_t glyphCount = (mode & 0x01) ? 512 : 256;
    std::size_t tableStart = 4 + glyphCount * glyphHeight;
    if (font.size() < tableStart) return fail("the font is cut short", argv[1]);

    // Each glyph's entry lists its code points (16-bit little-endian) up to
    // FFFF; an FFFE starts sequences of combining characters, which are skipped.
    std::map<unsigned, std::size_t> glyphOfCodePoint;
    std::size_t glyph = 0;
    bool inSequence = false;
    for (std::size_t at = tableStart; at + 1 < font.size() && glyph < glyphCount; at += 2) {
        unsigned value = font[at] | (unsigned(font[at + 1]) << 8);
        if (value == 0xFFFF) {
            ++glyph;
            inSequence = false;
        } else if (value == 0xFFFE) {
            inSequence = true;
        } else if (!inSequence) {
            glyphOfCodePoint.emplace(value, glyph);
        }
    }

    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) return fail("cannot write", argv[2]);
    std::fprintf(out, "// Generated at build time by kemb_font_table from %s.\n", argv[1]);
    std::fprintf(out, "#include \"platform/font.h\"\n\n");
    std::fprintf(out, "const std::array<std::array<std::uint8_t, 16>, 256> fontGlyphs = {{\n");
    for (unsigned code = 0; code < 256; ++code) {
        unsigned codePoint = 0;
        if (code >= 32 && code <= 126) codePoint = code;
        if (code >= 128) codePoint = codePage437[code - 128];
        auto found = codePoint ? glyphOfCodePoint.find(codePoint) : glyphOfCodePoint.end();
        std::fprintf(out, "    {{");
        for (int row = 0; row < glyphHeight; ++row) {
            unsigned bits =
                found == glyphOfCodePoint.end() ? 0 : font[4 + found->second * glyphHeight + row];
            std::fprintf(out, "%s0x%02X", row ? ", " : "", bits);
        }
        std::fprintf(out, "}}, // %u\n", code);
    }
    std::fprintf(out, "}};\n");
    if (std::fclose(out) != 0) return fail("cannot write", argv[2]);
    return 0;
}
