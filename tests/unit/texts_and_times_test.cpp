// Texts, points in time, durations and 64-bit values decoded from byte patterns. Each pattern's
// expected result is written out, and checked again against a decoder of this file written from
// the encodings alone: iconv for the code pages, the standard library's calendar for the dates.

#include <gtest/gtest.h>
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/channels.h"
#include "values/texts_and_times.h"
#include "values/value_text.h"

namespace ludmark {
namespace {

using namespace std::chrono;
using testing::channelOf;

// --- The independent decoder ------------------------------------------------------------------

// `bytes` converted by iconv from `code` to UTF-8; none when iconv refuses them.
std::optional<std::string> iconvText(const char* code, std::vector<uint8_t> bytes) {
    iconv_t converter = iconv_open("UTF-8", code);
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = reinterpret_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* at = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(converter, &in, &inLeft, &at, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

uint64_t big(const std::vector<uint8_t>& bytes, size_t at, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = value << 8 | bytes[at + i];
    return value;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t at, size_t size) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + size)};
}

struct Expected {
    std::string text;        // a text's characters
    std::string time;        // a moment as "YYYY-MM-DDTHH:MM:SS.mmm"
    std::optional<sys_time<milliseconds>> moment;
    bool invalid = false;
};

std::string isoText(sys_time<milliseconds> at, bool dateOnly) {
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    if (dateOnly) return text;
    char clock[48];
    std::snprintf(clock, sizeof clock, "T%02ld:%02ld:%02lld.%03lld",
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count()));
    return text + std::string(clock);
}

Expected moment(sys_time<milliseconds> at, bool dateOnly = false) {
    return {{}, isoText(at, dateOnly), at, false};
}

Expected fields(int year, unsigned month, unsigned day, int hour, int minute, int second,
                int millisecond) {
    const year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return {{}, {}, {}, true};
    return moment(sys_days{date} + hours{hour} + minutes{minute} + seconds{second} +
                  milliseconds{millisecond});
}

int bcdDigit(const std::vector<uint8_t>& bytes, int nibble) {
    const int digit = nibble % 2 == 0 ? bytes[nibble / 2] >> 4 : bytes[nibble / 2] & 0xF;
    return digit;
}

// What the encodings say the bytes of `type` (as a channel line writes it) hold.
Expected decodedByTheFacts(const std::string& type, const std::vector<uint8_t>& b) {
    if (type == "CHAR") return {*iconvText("CP1252", b), {}, {}, false};
    if (type == "WCHAR") return {iconvText("UTF-16BE", b).value_or("\xEF\xBF\xBD"), {}, {}, false};
    if (type.starts_with("STRING")) {
        const size_t room = b.size() - 2;
        const size_t count = std::min<size_t>({b[1], b[0], room});
        return {*iconvText("CP1252", slice(b, 2, count)), {}, {}, false};
    }
    if (type.starts_with("WSTRING")) {
        const size_t room = (b.size() - 4) / 2;
        const size_t count = std::min<size_t>({big(b, 2, 2), big(b, 0, 2), room});
        return {*iconvText("UTF-16BE", slice(b, 4, 2 * count)), {}, {}, false};
    }
    if (type == "DATE") return moment(sys_days{1990y / 1 / 1} + days{big(b, 0, 2)}, true);
    if (type == "LDT") {
        return moment(floor<milliseconds>(sys_time<nanoseconds>{nanoseconds{big(b, 0, 8)}}));
    }
    if (type == "DTL") {
        if (big(b, 8, 4) > 999'999'999) return {{}, {}, {}, true};
        return fields(static_cast<int>(big(b, 0, 2)), b[2], b[3], b[5], b[6], b[7],
                      static_cast<int>(big(b, 8, 4) / 1'000'000));
    }
    // DT: fifteen BCD digits, then the weekday.
    for (int nibble = 0; nibble < 15; ++nibble) {
        if (bcdDigit(b, nibble) > 9) return {{}, {}, {}, true};
    }
    const auto two = [&](int at) { return bcdDigit(b, 2 * at) * 10 + bcdDigit(b, 2 * at + 1); };
    const int year = two(0) >= 90 ? 1900 + two(0) : 2000 + two(0);
    return fields(year, static_cast<unsigned>(two(1)), static_cast<unsigned>(two(2)), two(3),
                  two(4), two(5), two(6) * 10 + bcdDigit(b, 14));
}

// --- The patterns -----------------------------------------------------------------------------

// The clock the ages are measured against: 2026-12-16 10:15:05 on the PLC's calendar.
const sys_time<milliseconds> clockTime = sys_days{2026y / 12 / 16} + hours{10} + minutes{15} + seconds{5};
const AgeClock testClock = clockTime.time_since_epoch().count();

struct Pattern {
    std::string type;
    std::vector<uint8_t> bytes;
    std::string text;  // a text's, or the moment's; for an invalid moment the failure
};

const std::vector<Pattern> textPatterns = {
    {"CHAR", {'A'}, "A"},
    {"CHAR", {0x80}, "\xE2\x82\xAC"},  // the euro sign in Windows-1252
    {"CHAR", {0xFC}, "\xC3\xBC"},
    {"WCHAR", {0x03, 0xA9}, "\xCE\xA9"},
    {"WCHAR", {0xD8, 0x3D}, "\xEF\xBF\xBD"},  // a surrogate alone
    {"STRING[4]", {4, 0, 'x', 'x', 'x', 'x'}, ""},
    {"STRING[4]", {4, 4, 'R', 'U', 'N', '!'}, "RUN!"},
    {"STRING[9]", {9, 9, 'C', 'h', 'e', 'd', 'd', 'a', 'r', ' ', '3'}, "Cheddar 3"},
    {"STRING[6]", {6, 6, 'K', 0xE4, 's', 'e', 0x80, 0x96}, "K\xC3\xA4se\xE2\x82\xAC\xE2\x80\x93"},
    {"STRING[3]", {3, 40, 'a', 'b', 'c'}, "abc (length 40 > 3)"},
    // The PLC's own longest length cuts first: the bytes after it belong to no text.
    {"STRING[5]", {2, 4, 'o', 'k', 'x', 'x', 'x'}, "ok (length 4 > 2)"},
    {"WSTRING[3]", {0, 3, 0, 2, 0, 'J', 0, 0xFC, 0, 0}, "J\xC3\xBC"},
    {"WSTRING[2]", {0, 2, 0, 2, 0xD8, 0x3D, 0xDC, 0x04}, "\xF0\x9F\x90\x84"},  // a pair: the cow
    {"WSTRING[2]", {0, 2, 0, 0, 0, 'x', 0, 'x'}, ""},
    {"WSTRING[2]", {0, 2, 0, 9, 0, 'o', 0, 'k'}, "ok (length 9 > 2)"},
    {"WSTRING[2]", {0xFF, 0xFF, 0xFF, 0xFF, 0, 'o', 0, 'k'}, "ok (length 65535 > 2)"},
};

const std::vector<Pattern> momentPatterns = {
    {"DATE", {0x00, 0x00}, "1990-01-01"},
    {"DATE", {0x30, 0xBD}, "2024-02-29"},
    {"DATE", {0x0E, 0x7F}, "2000-02-29"},
    {"DATE", {0x8E, 0xAC}, "2089-12-31"},
    {"DATE", {0xFF, 0xFF}, "2169-06-06"},
    {"DT", {0x90, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02}, "1990-01-01T00:00:00.000"},
    {"DT", {0x89, 0x12, 0x31, 0x23, 0x59, 0x59, 0x99, 0x92}, "2089-12-31T23:59:59.999"},
    {"DT", {0x24, 0x02, 0x29, 0x12, 0x00, 0x00, 0x50, 0x05}, "2024-02-29T12:00:00.500"},
    {"DT", {0x26, 0x12, 0x16, 0x10, 0x15, 0x02, 0x85, 0x44}, "2026-12-16T10:15:02.854"},
    {"DT", {0x26, 0x12, 0x16, 0x00, 0x00, 0x00, 0x00, 0x04}, "2026-12-16T00:00:00.000"},
    {"DTL", {0x07, 0xEA, 12, 16, 4, 10, 15, 2, 0x32, 0xE7, 0x01, 0x80}, "2026-12-16T10:15:02.854"},
    {"DTL", {0x07, 0xB2, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0}, "1970-01-01T00:00:00.000"},
    {"DTL", {0x08, 0xD6, 4, 11, 6, 23, 47, 16, 0x35, 0xA4, 0xE8, 0xFF}, "2262-04-11T23:47:16.899"},
    {"DTL", {0x07, 0xD0, 2, 29, 3, 0, 0, 0, 0, 0, 0, 0}, "2000-02-29T00:00:00.000"},
    {"LDT", {0, 0, 0, 0, 0, 0, 0, 0}, "1970-01-01T00:00:00.000"},
    {"LDT", {0x18, 0xF1, 0xB4, 0x6C, 0x24, 0x2D, 0xFD, 0x80}, "2026-12-16T10:15:02.854"},
    {"LDT", {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "2262-04-11T23:47:16.854"},
};

const std::vector<Pattern> invalidPatterns = {
    {"DT", {0x26, 0x1A, 0x16, 0x10, 0x15, 0x02, 0x85, 0x44},
     "DT 16#261A161015028544 holds a digit that is not BCD"},
    {"DT", {0x26, 0x12, 0x16, 0x10, 0x15, 0x02, 0x85, 0xA4},
     "DT 16#26121610150285A4 holds a digit that is not BCD"},
    {"DT", {0x26, 0x13, 0x16, 0x10, 0x15, 0x02, 0x85, 0x44}, "DT month 13 is invalid"},
    {"DT", {0x25, 0x02, 0x29, 0x10, 0x15, 0x02, 0x85, 0x44}, "DT day 29 is invalid"},
    {"DT", {0x26, 0x12, 0x16, 0x24, 0x00, 0x00, 0x00, 0x04}, "DT hour 24 is invalid"},
    {"DTL", {0x07, 0xEA, 12, 0, 4, 10, 15, 2, 0, 0, 0, 0}, "DTL day 0 is invalid"},
    {"DTL", {0x07, 0xEA, 0, 16, 4, 10, 15, 2, 0, 0, 0, 0}, "DTL month 0 is invalid"},
    {"DTL", {0x07, 0xEA, 12, 16, 4, 10, 60, 2, 0, 0, 0, 0}, "DTL minute 60 is invalid"},
    {"DTL", {0x07, 0xEA, 12, 16, 4, 10, 15, 2, 0x3B, 0x9A, 0xCA, 0x00},
     "DTL nanoseconds 1000000000 is invalid"},
};

std::string lineOf(const Pattern& pattern) { return "DB1.DBB0:" + pattern.type + " 'v'"; }

TEST(TextsAndTimes, TextsDecodeAsTheirCodePagesSayCutToWhatIsThere) {
    for (const Pattern& p : textPatterns) {
        const ValueReading reading = decodeValue(channelOf(lineOf(p)), p.bytes.data());
        EXPECT_EQ(reading.failure, "") << p.type;
        EXPECT_EQ(reading.value.kind, ValueKind::Text) << p.type;
        EXPECT_EQ(reading.value.text, p.text) << p.type;
        // The characters before any mark are those the facts give.
        const std::string characters = p.text.substr(0, p.text.find(" (length "));
        EXPECT_EQ(characters, decodedByTheFacts(p.type, p.bytes).text) << p.type;
    }
}

TEST(TextsAndTimes, ControlCharactersOfATextAreBlanks) {
    const std::vector<uint8_t> bytes = {4, 4, 'a', '\n', 0x00, 0x81};
    // 0x81 is a byte Windows-1252 leaves unused: the replacement character.
    EXPECT_EQ(decodeValue(channelOf("DB1.DBB0:STRING[4] 'v'"), bytes.data()).value.text,
              "a  \xEF\xBF\xBD");
}

TEST(TextsAndTimes, PointsInTimeAreTheirMomentsAndAgesAgainstTheClock) {
    for (const Pattern& p : momentPatterns) {
        const Expected facts = decodedByTheFacts(p.type, p.bytes);
        ASSERT_FALSE(facts.invalid) << p.type << " " << p.text;
        EXPECT_EQ(facts.time, p.text) << p.type;
        const ValueReading reading = decodeValue(channelOf(lineOf(p)), p.bytes.data(), testClock);
        EXPECT_EQ(reading.failure, "") << p.type << " " << p.text;
        EXPECT_EQ(reading.value.kind, ValueKind::Age) << p.type;
        EXPECT_EQ(reading.value.time, p.text) << p.type;
        const auto age = floor<seconds>(clockTime) - floor<seconds>(*facts.moment);
        const int64_t expected = age.count() == -1 ? 0 : age.count();
        EXPECT_EQ(reading.value.text, std::to_string(expected)) << p.type << " " << p.text;
        EXPECT_EQ(reading.value.number, static_cast<double>(expected)) << p.type << " " << p.text;
    }
}

TEST(TextsAndTimes, InvalidContentsAreNoMomentAndSayWhy) {
    for (const Pattern& p : invalidPatterns) {
        EXPECT_TRUE(decodedByTheFacts(p.type, p.bytes).invalid) << p.text;
        const ValueReading reading = decodeValue(channelOf(lineOf(p)), p.bytes.data(), testClock);
        EXPECT_EQ(reading.failure, p.text);
    }
}

TEST(TextsAndTimes, AnAgeNeedsAClockAndCountsWholeSecondsOfTheClocksReading) {
    const ValueChannel dt = channelOf("DB1.DBB0:DT 'Heartbeat'");
    const std::vector<uint8_t> written = {0x26, 0x12, 0x16, 0x10, 0x15, 0x02, 0x85, 0x44};
    EXPECT_EQ(decodeValue(dt, written.data()).failure,
              "no clock to tell its age: the PLC clock could not be read");
    struct Case {
        int64_t clockSeconds;  // after 10:15:00 on the same day
        std::string age;
    };
    const auto clockAt = [](int64_t secondsAfter) {
        return AgeClock(calendarMilliseconds(2026, 12, 16, 10, 15, 0, 0) + secondsAfter * 1000);
    };
    for (const Case& c : std::vector<Case>{
             {2, "0"},            // the clock's own second
             {1, "0"},            // written in the second after the clock was read
             {0, "-2"},           // in the future
             {5, "3"},
             {3600 + 2, "3600"},  // an hour ago
             {-3600, "-3602"},
         }) {
        EXPECT_EQ(decodeValue(dt, written.data(), clockAt(c.clockSeconds)).value.text, c.age)
            << c.clockSeconds;
    }
}

TEST(TextsAndTimes, DurationsAreSecondsAndLongNumbersWhole) {
    struct Case {
        std::string type;
        std::vector<uint8_t> bytes;
        std::string text;
        std::string failure;
    };
    for (const Case& c : std::vector<Case>{
             {"TOD", {0x00, 0x00, 0x00, 0x00}, "0", ""},
             {"TOD", {0x05, 0x26, 0x5B, 0xFF}, "86399.999", ""},
             {"TOD", {0x05, 0x26, 0x5C, 0x00}, "", "TOD 86400000 ms is not a time of day"},
             {"LTOD", {0, 0, 0x28, 0xED, 0x61, 0x03, 0xD0, 0x01}, "45000.000000001", ""},
             {"LTOD", {0, 0, 0x4E, 0x94, 0x91, 0x4F, 0, 0}, "", "LTOD 86400000000000 ns is not a time of day"},
             {"LTIME", {0, 0, 0, 0, 0, 0x16, 0xE3, 0x60}, "0.0015", ""},
             {"LTIME", {0xFF, 0xFF, 0xFF, 0xFF, 0xC4, 0x65, 0x36, 0x00}, "-1", ""},
             {"LINT", {0x80, 0, 0, 0, 0, 0, 0, 0}, "-9223372036854775808", ""},
             {"LINT", {0xFF, 0xFF, 0xFF, 0xFD, 0xE7, 0x8E, 0xE6, 0x00}, "-9000000000", ""},
             {"ULINT", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "18446744073709551615", ""},
             {"LWORD", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, "81985529216486895", ""},
         }) {
        const ValueChannel channel = channelOf("DB1.DBB0:" + c.type + " 'v'");
        const ValueReading reading = decodeValue(channel, c.bytes.data());
        EXPECT_EQ(reading.value.text, c.text) << c.type;
        EXPECT_EQ(reading.failure, c.failure) << c.type;
        if (c.failure.empty()) {
            EXPECT_EQ(reading.value.number, std::stod(c.text)) << c.type;
        }
    }
}

TEST(TextsAndTimes, ATextDecodesOnlyItsOwnBytes) {
    // STRING[3] at the end of the bytes read, its header claiming 254 characters: a read past
    // the five bytes would show under the address sanitizer and in the text.
    const std::vector<uint8_t> bytes = {254, 254, 'e', 'n', 'd'};
    const std::vector<ValueChannel> channels = {channelOf("DB1.DBB0:STRING[3] 'v'")};
    const ReadSpan span{MemoryArea::DataBlock, 1, 0, 5, {}};
    const DecodedValues decoded = decodeValuesInside(channels, span, bytes.data());
    ASSERT_EQ(decoded.values.size(), 1u);
    EXPECT_EQ(decoded.values[0].value.text, "end (length 254 > 3)");
}

}  // namespace
}  // namespace ludmark
