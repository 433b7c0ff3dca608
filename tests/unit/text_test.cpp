#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/failures.h"

namespace ludmark {
namespace {

TEST(Text, PositionOfIsOneBasedAndZeroWhenAbsentOrEmpty) {
    EXPECT_EQ(positionOf("b", "abcb"), 2);
    EXPECT_EQ(positionOf("abc", "abc"), 1);
    EXPECT_EQ(positionOf("x", "abc"), 0);
    EXPECT_EQ(positionOf("", "abc"), 0);
    EXPECT_EQ(positionOf("B", "abc"), 0);
}

TEST(Text, CopyClampsStartAndLength) {
    struct Case { std::string text; int64_t start, length; std::string expected; };
    const Case cases[] = {
        {"abcdef", 2, 3, "bcd"},   {"abcdef", 0, 2, "ab"},   {"abcdef", -5, 2, "ab"},
        {"abcdef", 7, 1, ""},      {"abcdef", 6, 9, "f"},    {"abcdef", 2, -1, ""},
        {"abcdef", 2, 0, ""},      {"", 1, 5, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(copyText(c.text, c.start, c.length), c.expected)
            << c.text << " from " << c.start << " length " << c.length;
    }
}

TEST(Text, TrimRemovesBlanksAndControlCharacters) {
    EXPECT_EQ(trimText(" \t\r\n a b \x01\x1f "), "a b");
    EXPECT_EQ(trimText("   "), "");
    EXPECT_EQ(trimText(""), "");
    EXPECT_EQ(trimText("\xe4x\xe4"), "\xe4x\xe4");  // bytes from 128 up are not blanks
}

TEST(Text, IntegerToTextAndFixedFormats) {
    EXPECT_EQ(integerToText(-42), "-42");
    EXPECT_EQ(integerToText(0), "0");
    EXPECT_EQ(formatLongTime(7, 5, 9), "07:05:09");
    EXPECT_EQ(formatLongTime(23, 59, 0), "23:59:00");
    EXPECT_EQ(formatShortDate(2021, 3, 5), "05.03.21");
    EXPECT_EQ(formatShortDate(1899, 12, 30), "30.12.99");
}

TEST(Text, TextToIntegerAcceptsDecimalAndHexadecimalForms) {
    struct Case { std::string text; int32_t expected; };
    const Case cases[] = {
        {"0", 0},           {"42", 42},          {"  42", 42},           {"+7", 7},
        {"-7", -7},         {"007", 7},          {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},              {"$10", 16},            {"x1f", 31},
        {"X1F", 31},        {"0x10", 16},        {"0XaB", 171},          {"-$10", -16},
        {" $1", 1},         {"$7FFFFFFF", INT32_MAX},                    {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},  {"$00000001", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(textToInteger(c.text), c.expected) << c.text;
}

TEST(Text, TextToIntegerRejectsEverythingElseQuotingTheText) {
    const std::string failures[] = {
        "",       " ",        "+",        "-",          "0 ",        "1a",       "a1",
        "\t1",    "1.5",      "$",        "0x",         "x",         "$G",       "$100000000",
        "2147483648",         "-2147483649",            "99999999999999999999", "1,2",
        "8,Strt=2",           "- 1",      "++1",
    };
    for (const auto& text : failures) {
        try {
            textToInteger(text);
            ADD_FAILURE() << "'" << text << "' converted";
        } catch (const ConversionError& failure) {
            EXPECT_EQ(std::string(failure.what()), "'" + text + "' is not a valid integer value");
        }
    }
}

TEST(Text, NumbersAreReadDigitByDigitWithinTheirRange) {
    struct Case { std::string text; std::optional<int32_t> taken; std::string rest; std::optional<int32_t> within; };
    // Read up to 65535 and, whole, from 1 to 65535.
    const Case cases[] = {
        {"102", 102, "", 102},
        {"65535", 65535, "", 65535},
        {"65536", std::nullopt, "65536", std::nullopt},
        {"0", 0, "", std::nullopt},
        {"007", 7, "", 7},
        {"12.5", 12, ".5", std::nullopt},
        {"99999999999", std::nullopt, "99999999999", std::nullopt},
        {"", std::nullopt, "", std::nullopt},
        {" 1", std::nullopt, " 1", std::nullopt},
        {"+1", std::nullopt, "+1", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string_view text = c.text;
        EXPECT_EQ(takeNumber(text, 65535), c.taken) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
        EXPECT_EQ(numberWithin(c.text, 1, 65535), c.within) << c.text;
    }
}

}  // namespace
}  // namespace ludmark
