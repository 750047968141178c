// The number text rules: the free format of model files and screen, fixed
// fields of the exports and the side panel, and the reader of model-file
// items, including texts read back from the free format.
#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr float floatMax = std::numeric_limits<float>::max();

TEST(NumberText, FreeFormat) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, " .5"},
        {-0.5f, "-.5"},
        {-0.25f, "-.25"},
        {100.0f, " 100"},
        {2.75f, " 2.75"},
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {1e-8f, " 1E-08"},
        {1e7f, " 1E+07"},
        {12345678.0f, " 1.234568E+07"},
        {1.5e-7f, " 1.5E-07"},
        {1e-7f, " .0000001"},
        {1.2e-6f, " .0000012"},
        {1234567.0f, " 1234567"},
        {-1234567.0f, "-1234567"},
        {0.015625f, " .015625"},
        {0.1f, " .1"},
        {1.0f / 3.0f, " .3333333"},
        {2.0f / 3.0f, " .6666667"},
        // Exact halves at the eighth digit go away from zero; the C
        // library's halves-to-even would give 1.234566E+07, 4999998, 123456.2.
        {12345665.0f, " 1.234567E+07"},
        {12345675.0f, " 1.234568E+07"},
        {4999998.5f, " 4999999"},
        {-4999998.5f, "-4999999"},
        {123456.25f, " 123456.3"},
        // Rounding that carries into a new digit.
        {1.9999995f, " 2"},
        {-1.9999995f, "-2"},
        {floatMax, " 3.402823E+38"},
        {-floatMax, "-3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        // Values that are not finite are written as the nearest finite ones.
        {std::numeric_limits<float>::infinity(), " 3.402823E+38"},
        {-std::numeric_limits<float>::infinity(), "-3.402823E+38"},
        {std::numeric_limits<float>::quiet_NaN(), " 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatNumber(c.value), c.text);
    }
    EXPECT_EQ(formatFree(0.5f), " .5 ");
    EXPECT_EQ(formatFree(-5.0f), "-5 ");
}

TEST(NumberText, FixedFields) {
    struct Case {
        float value;
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "#######.#####", "      0.00000"},
        {1.0f, "#######.#####", "      1.00000"},
        {-1.5f, "#######.#####", "     -1.50000"},
        {-12.5f, "#######.#####", "    -12.50000"},
        {0.015625f, "#######.#####", "      0.01563"},
        {-0.015625f, "#######.#####", "     -0.01563"},
        {1234.567f, "#######.#####", "   1234.56702"},
        {9999999.0f, "#######.#####", "9999999.00000"},
        {-9999999.0f, "#######.#####", "%-9999999.00000"},
        {12345678.0f, "#######.#####", "%12345678.00000"},
        {0.5f, "#####.#####", "    0.50000"},
        {0.25f, "#####.#####", "    0.25000"},
        // The screen's formats.
        {0.5f, "#####.###", "    0.500"},
        {-0.5f, "#####.###", "   -0.500"},
        {16.75f, "#####.###", "   16.750"},
        {99999.999f, "#####.###", "%100000.000"},
        {123456.7f, "#####.###", "%123456.700"},
        {2.5f, "####", "   3"},
        {-2.5f, "####", "  -3"},
        {3.5f, "####", "   4"},
        {0.4f, "####", "   0"},
        {9999.0f, "####", "9999"},
        {12345.0f, "####", "%12345"},
        // On the exact value: 2.675 is stored as 2.67499995..., 1.005 as
        // 1.00499999...; 0.125 is an exact half.
        {2.675f, "##.##", " 2.67"},
        {1.005f, "##.##", " 1.00"},
        {0.125f, "##.##", " 0.13"},
        {-0.125f, "##.##", "-0.13"},
        {0.375f, "##.##", " 0.38"},
        {std::numeric_limits<float>::quiet_NaN(), "#####.###", "    0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.text);
        EXPECT_EQ(formatField(c.value, c.pattern), c.text);
    }
}

TEST(NumberText, FileItems) {
    struct Accepted {
        const char* item;
        float value;
    };
    const Accepted accepted[] = {
        {".5", 0.5f},
        {"-.5", -0.5f},
        {"1E+07", 1e7f},
        {"1.5E-07", 1.5e-7f},
        {"-1.25", -1.25f},
        {"+3", 3.0f},
        {"2D-2", 0.02f},
        {"1d3", 1000.0f},
        {"5.", 5.0f},
        {"0", 0.0f},
        {"1e-8", 1e-8f},
        {"3.402823E+38", 3.402823e38f},
        {"1.401298E-45", std::numeric_limits<float>::denorm_min()},
        {"0.1000000000000000055511151231257827", 0.1f},
        // Empty reads as 0, a value too small for single precision as the
        // nearest float.
        {"", 0.0f},
        {"1E-50", 0.0f},
        {"-1D-60", -0.0f},
        {"7.1E-46", std::numeric_limits<float>::denorm_min()},
    };
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.item);
        float value = -99.0f;
        ASSERT_TRUE(parseFileNumber(c.item, value));
        EXPECT_EQ(value, c.value);
    }
    // An item longer than any typed answer.
    float longValue = 0.0f;
    ASSERT_TRUE(parseFileNumber(std::string(300, '0') + "1.5", longValue));
    EXPECT_EQ(longValue, 1.5f);
    const char* refused[] = {"-",     "+",    ".",    "1E",   "1E+",  "abc",   "12ab",
                             "1.2.3", "inf",  "nan",  "-inf", "1E39", "-1E39", "3.402824E+38",
                             "0x10",  "+-1",  " 1",   "1 ",   "1,",   "E5",    "--1",
                             "1E5.5", "1DD2", "1\x1a"};
    for (const char* item : refused) {
        SCOPED_TRACE(item);
        float value = -99.0f;
        EXPECT_FALSE(parseFileNumber(item, value));
        EXPECT_EQ(value, -99.0f);
    }
}

// Every free-format text reads back as the float nearest the decimal number
// it writes (strtof rounds correctly), within half a unit of the 7th digit
// and half a unit of the float of the value written.
TEST(NumberText, FreeFormatReadsBackAsTheNearestFloat) {
    std::mt19937 random(20240917);
    for (int i = 0; i < 200000; ++i) {
        std::uint32_t bits = random();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = formatNumber(value);
        float read = 0.0f;
        // The text as a model file holds it, without its sign place.
        ASSERT_TRUE(parseFileNumber(text.substr(text.front() == ' ' ? 1 : 0), read)) << text;
        ASSERT_EQ(read, std::strtof(text.c_str(), nullptr)) << text;
        ASSERT_LE(std::fabs(double(read) - double(value)),
                  std::fabs(double(value)) * 5.7e-7 + 1e-45)
            << text;
    }
}

} // namespace
