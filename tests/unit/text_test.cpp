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

TEST(Text, WithoutTrailingBlanksLeavesOutBlanksAndTabsAtTheEndOnly) {
    EXPECT_EQ(withoutTrailingBlanks("102 \t \t"), "102");
    EXPECT_EQ(withoutTrailingBlanks(" \tLOGO!"), " \tLOGO!");
    EXPECT_EQ(withoutTrailingBlanks("on\r"), "on\r");  // only the two an editor does not show
    EXPECT_EQ(withoutTrailingBlanks(" \t"), "");
}

TEST(Text, Ipv4AddressReadsWhatTheSocketLibrariesReadAndNothingElse) {
    // Every form Snap7 connects to today keeps its address; the address is then written plainly.
    struct Case { std::string text; std::optional<std::string> address; };
    const Case cases[] = {
        {"192.0.2.10", "192.0.2.10"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"192.0.2.10 ", "192.0.2.10"},
        {"192.0.2.10\t# boiler", "192.0.2.10"},
        {"192.0.2.10\v", "192.0.2.10"},
        {std::string("192.0.2.10\0", 11), std::nullopt},  // a NUL ends no address
        // a leading 0 is octal, 0x hexadecimal, as both libraries read them
        {"127.000.000.001", "127.0.0.1"},
        {"192.168.000.010", "192.168.0.8"},
        {"0177.0.0.1", "127.0.0.1"},
        {"0x7f.0X0.0.0xFf", "127.0.0.255"},
        // fewer parts: the last fills the bytes that are left
        {"127.1", "127.0.0.1"},
        {"10.1.513", "10.1.2.1"},
        {"3221225994", "192.0.2.10"},
        {"127.16777215", "127.255.255.255"},
        // none
        {"127.0.0.811", std::nullopt},
        {"256.0.0.1", std::nullopt},
        {"127.16777216", std::nullopt},
        {"4294967296", std::nullopt},
        {"192.168.000.009", std::nullopt},  // 9 is no octal digit
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1..2", std::nullopt},
        {"plc-boiler", std::nullopt},
        {"localhost", std::nullopt},
        {"192.0.2.10x", std::nullopt},
        {"192.0.2.10,", std::nullopt},
        {"-1.0.0.1", std::nullopt},
        {" 192.0.2.10", std::nullopt},
        {"0xg.0.0.1", std::nullopt},
        {"0x.1", std::nullopt},
        {"2001:db8::1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ipv4Address(c.text), c.address) << c.text;
    }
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
