#include "values/value_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/channels.h"
#include "values/channel_line.h"

namespace ludmark {
namespace {

using testing::channelOf;

struct Case {
    std::string line;  // the channel line; every address starts at byte 0 of the bytes below
    std::vector<uint8_t> bytes;
    std::string text;
};

void expectTexts(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const ValueChannel channel = channelOf(c.line);
        const ValueReading reading = decodeValue(channel, c.bytes.data());
        EXPECT_EQ(reading.value.text, c.text) << c.line;
        EXPECT_EQ(reading.failure, "") << c.line;
        // The number its limits judge is the number its text shows, of the kind its type is.
        EXPECT_EQ(reading.value.number, std::strtod(c.text.c_str(), nullptr)) << c.line;
        EXPECT_EQ(reading.value.kind, isFloatValue(channel) ? ValueKind::Real : ValueKind::Integer)
            << c.line;
    }
}

TEST(ValueText, DecodesEachWholeNumberTypeBigEndian) {
    expectTexts({
        {"M0.0 'b'", {0x01}, "1"},               {"M0.0 'b'", {0xFE}, "0"},
        {"M0.7 'b'", {0x80}, "1"},               {"M0.7 'b'", {0x7F}, "0"},
        {"MB0 'b'", {0xFF}, "255"},              {"MB0:SINT 'b'", {0x80}, "-128"},
        {"MB0:SINT 'b'", {0x7F}, "127"},         {"MW0:WORD 'b'", {0xFF, 0xFE}, "65534"},
        {"MW0:INT 'b'", {0x80, 0x00}, "-32768"}, {"MW0:INT 'b'", {0x7F, 0xFF}, "32767"},
        {"MW0:INT 'b'", {0xFF, 0xFE}, "-2"},     {"MW0:INT 'b'", {0x03, 0x55}, "853"},
        {"MW0:UINT 'b'", {0xFF, 0xFF}, "65535"},
        {"MD0:DWORD 'b'", {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {"MD0:UDINT 'b'", {0x00, 0x01, 0x00, 0x00}, "65536"},
        {"MD0:DINT 'b'", {0x80, 0x00, 0x00, 0x00}, "-2147483648"},
        {"MD0:DINT 'b'", {0x7F, 0xFF, 0xFF, 0xFF}, "2147483647"},
        {"MB0:INT 'b'", {0x12, 0x34}, "4660"},  // a byte address with a wider type
    });
}

TEST(ValueText, WritesFloatsAsTheShortestFixedTextThatReadsBackAsTheSameValue) {
    expectTexts({
        {"MD0:REAL 'r'", {0x3F, 0x80, 0x00, 0x00}, "1"},
        {"MD0:REAL 'r'", {0x3D, 0xCC, 0xCC, 0xCD}, "0.1"},
        {"MD0:REAL 'r'", {0xC2, 0xF6, 0xE9, 0x79}, "-123.456"},
        {"MD0:REAL 'r'", {0x80, 0x00, 0x00, 0x00}, "0"},
        // Neighbours that seven digits would merge: each REAL keeps a text of its own.
        {"MD0:REAL 'r'", {0x4B, 0x18, 0x96, 0x7F}, "9999999"},
        {"MD0:REAL 'r'", {0x4B, 0x4C, 0x4D, 0x4E}, "13389134"},
        {"MD0:REAL 'r'", {0x4B, 0x80, 0x00, 0x00}, "16777216"},
        {"MD0:REAL 'r'", {0x4B, 0x80, 0x00, 0x01}, "16777218"},
        {"MD0:REAL 'r'", {0x3F, 0x80, 0x00, 0x01}, "1.0000001"},
        {"MD0:REAL 'r'", {0x3F, 0x40, 0x41, 0x42}, "0.75099576"},
        {"MD0:REAL 'r'", {0x4C, 0xBE, 0xBC, 0x20}, "100000000"},
        // The extremes: the largest REAL, and the smallest above 0.
        {"MD0:REAL 'r'", {0x7F, 0x7F, 0xFF, 0xFF}, "340282350000000000000000000000000000000"},
        {"MD0:REAL 'r'", {0x00, 0x00, 0x00, 0x01}, "0." + std::string(44, '0') + "1"},
        {"MD0:REAL 'r'", {0x80, 0x7F, 0xFF, 0xFF}, "-0." + std::string(37, '0') + "11754942"},
        {"MB0:LREAL 'r'", {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, "0.1"},
        {"MB0:LREAL 'r'", {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, "3.141592653589793"},
        {"MB0:LREAL 'r'", {0x3F, 0xD3, 0x33, 0x33, 0x33, 0x33, 0x33, 0x34}, "0.30000000000000004"},
        {"MB0:LREAL 'r'", {0x43, 0x7B, 0x69, 0xB4, 0xBA, 0x63, 0x0F, 0x35},
         "123456789012345680"},
        {"MB0:LREAL 'r'", {0x3E, 0xE4, 0xF8, 0xB5, 0x88, 0xE3, 0x68, 0xF1}, "0.00001"},
        {"MB0:LREAL 'r'", {0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "-2.5"},
    });
}

// Over REALs spread across every exponent: the text reads back (through the C library) as the
// very same REAL, and the value rounded to one significant digit fewer would not.
TEST(ValueText, EveryRealTextIsTheShortestThatReadsBack) {
    constexpr uint32_t stride = 65521;  // a prime: the samples meet every exponent and mantissa
    for (uint64_t bits = 1; bits < 0x7F800000; bits += stride) {
        const uint8_t bytes[] = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
                                 static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
        const std::string text = decodeValue(channelOf("MD0:REAL 'r'"), bytes).value.text;
        ASSERT_EQ(text.find_first_not_of("0123456789."), std::string::npos) << text;
        const float value = std::bit_cast<float>(static_cast<uint32_t>(bits));
        ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
        std::string digits = text;  // the significant digits: no point, no zeros around them
        std::erase(digits, '.');
        digits.erase(0, digits.find_first_not_of('0'));
        digits.erase(digits.find_last_not_of('0') + 1);
        const int significant = static_cast<int>(digits.size());
        ASSERT_LE(significant, 9) << text;
        if (significant > 1) {
            char shorter[64];
            std::snprintf(shorter, sizeof shorter, "%.*e", significant - 2, value);
            ASSERT_NE(std::strtof(shorter, nullptr), value) << text << " and " << shorter;
        }
    }
}

TEST(ValueText, WritesTimesAsSecondsWithUpToThreeDecimals) {
    expectTexts({
        {"MD0:TIME 't'", {0x00, 0x00, 0x04, 0xCE}, "1.23"},
        {"MD0:TIME 't'", {0x00, 0x00, 0xAF, 0xC8}, "45"},
        {"MD0:TIME 't'", {0xFF, 0xFF, 0xFF, 0xFB}, "-0.005"},
        {"MD0:TIME 't'", {0x80, 0x00, 0x00, 0x00}, "-2147483.648"},
        {"MD0:TIME 't'", {0x7F, 0xFF, 0xFF, 0xFF}, "2147483.647"},
        // S5TIME: time base 10 ms, 100 ms, 1 s, 10 s in bits 12 and 13, three BCD digits.
        {"MW0:S5TIME 't'", {0x01, 0x23}, "1.23"},
        {"MW0:S5TIME 't'", {0x11, 0x23}, "12.3"},
        {"MW0:S5TIME 't'", {0x20, 0x90}, "90"},
        {"MW0:S5TIME 't'", {0x39, 0x99}, "9990"},
        {"MW0:S5TIME 't'", {0x00, 0x00}, "0"},
        {"MW0:S5TIME 't'", {0xC0, 0x05}, "0.05"},  // bits 14 and 15 are not part of it
    });
}

TEST(ValueText, ScalesTheRawValueIntoAFloat) {
    expectTexts({
        {"MW0:INT 's' scale=0.1", {0x03, 0x55}, "85.3"},
        {"MW0:INT 's' scale=0.1", {0xFC, 0xAB}, "-85.3"},
        {"MW0:INT 's' scale=0.000361690", {0x6C, 0x00}, "10.00000512"},
        {"MW0:INT 's' offset=-40", {0x00, 0x00}, "-40"},
        {"MW0:INT 's' scale=1", {0x00, 0x07}, "7"},
        {"MW0:INT 's' scale=0.5 offset=0.25", {0x00, 0x03}, "1.75"},
        // A float is scaled as the decimal its text shows, then rounded to 15 digits.
        {"MD0:REAL 's' scale=1", {0x3D, 0xCC, 0xCC, 0xCD}, "0.1"},
        {"MD0:REAL 's' scale=10", {0x3F, 0x40, 0x41, 0x42}, "7.5099576"},
        {"MD0:REAL 's' offset=0.2", {0x3D, 0xCC, 0xCC, 0xCD}, "0.3"},
        {"MD0:REAL 's' scale=3", {0x4B, 0x4C, 0x4D, 0x4E}, "40167402"},
        {"MB0:LREAL 's' scale=1", {0x3F, 0xD3, 0x33, 0x33, 0x33, 0x33, 0x33, 0x34}, "0.3"},
        {"MD0:TIME 's' scale=2", {0x00, 0x00, 0x04, 0xCE}, "2.46"},
        {"MW0:S5TIME 's' offset=1", {0x20, 0x90}, "91"},
        {"M0.0 's'", {0x01}, "1"},
    });
}

TEST(ValueText, NamesTheReasonAValueCannotBeReported) {
    struct Failing { std::string line; std::vector<uint8_t> bytes; std::string failure; };
    const Failing cases[] = {
        {"MD0:REAL 'r'", {0x7F, 0xC0, 0x00, 0x00}, "REAL is not a number"},
        {"MD0:REAL 'r'", {0xFF, 0xFF, 0xFF, 0xFF}, "REAL is not a number"},
        {"MD0:REAL 'r' scale=2", {0x7F, 0xC0, 0x00, 0x00}, "REAL is not a number"},
        {"MD0:REAL 'r'", {0x7F, 0x80, 0x00, 0x00}, "REAL is infinite"},
        {"MD0:REAL 'r'", {0xFF, 0x80, 0x00, 0x00}, "REAL is infinite"},
        {"MB0:LREAL 'r'", {0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, "LREAL is not a number"},
        {"MB0:LREAL 'r'", {0xFF, 0xF0, 0, 0, 0, 0, 0, 0}, "LREAL is infinite"},
        {"MW0:S5TIME 't'", {0x0A, 0x00}, "S5TIME 16#0A00 holds a digit that is not BCD"},
        {"MW0:S5TIME 't'", {0x20, 0x9F}, "S5TIME 16#209F holds a digit that is not BCD"},
        {"MB0:LREAL 'r' scale=10", {0x7F, 0xE1, 0xCC, 0xF3, 0x85, 0xEB, 0xC8, 0xA0},
         "the scaled value is too large"},
    };
    for (const Failing& c : cases) {
        const ValueReading reading = decodeValue(channelOf(c.line), c.bytes.data());
        EXPECT_EQ(reading.value.text, "") << c.line;
        EXPECT_EQ(reading.failure, c.failure) << c.line;
    }
}

TEST(ValueText, LimitsKeepTheNumberAsWritten) {
    struct LimitCase { double limit; std::string text; };
    const LimitCase cases[] = {
        {8.5, "8.5"},  {9, "9"},   {-0.5, "-0.5"}, {0, "0"},  {0.000361690, "0.00036169"},
        {1e20, "100000000000000000000"},           {-40, "-40"},  {123456.789012345, "123456.789012345"},
        // Whole numbers: up to fifteen digits as they are, more rounded to fifteen.
        {999999999999999, "999999999999999"},      {-999999999999999, "-999999999999999"},
        {1e15, "1000000000000000"},                {1234567890123456, "1234567890123460"},
    };
    for (const LimitCase& c : cases) EXPECT_EQ(limitText(c.limit), c.text) << c.limit;
}

// For the hosts that keep only so much of a result: the same number, with an exponent where
// fixed notation is long.
TEST(ValueText, ALongFixedTextTakesAnExponentAndKeepsEveryDigit) {
    struct Case { std::string fixed; std::string compact; };
    const Case cases[] = {
        {"17976931348623157" + std::string(292, '0'), "1.7976931348623157e308"},
        {"-340282350000000000000000000000000000000", "-3.4028235e38"},
        {"1000000000000000000000", "1e21"},
        {"999999999999999999999", "999999999999999999999"},
        {"123456789012345678901.5", "123456789012345678901.5"},
        {"0." + std::string(323, '0') + "5", "5e-324"},
        {"-0.00000025", "-2.5e-7"},
        {"0.0000001", "1e-7"},
        {"0.000001", "0.000001"},
        {"0.0000012345", "0.0000012345"},
        {"4.25", "4.25"}, {"0", "0"}, {"-40", "-40"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compactNumberText(c.fixed), c.compact) << c.fixed;
        EXPECT_EQ(std::strtod(compactNumberText(c.fixed).c_str(), nullptr),
                  std::strtod(c.fixed.c_str(), nullptr)) << c.fixed;
    }
}

}  // namespace
}  // namespace ludmark
