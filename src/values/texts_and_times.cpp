#include "values/texts_and_times.h"

#include <algorithm>
#include <cstdio>

#include "base/xml_text.h"

namespace ludmark {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;
constexpr int64_t millisecondsPerDay = 86'400'000;
constexpr int64_t nanosecondsPerMillisecond = 1'000'000;
constexpr int64_t nanosecondsPerSecond = 1'000'000'000;
// DATE counts days from 1990-01-01; a DT's two-digit years 90 to 99 are 1990 to 1999, the
// others 2000 to 2089.
constexpr int dateEpochYear = 1990;
constexpr int dtCenturyTurn = 90;

uint32_t bigEndian16(const uint8_t* bytes) { return uint32_t{bytes[0]} << 8 | bytes[1]; }

uint64_t bigEndian(const uint8_t* bytes, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | bytes[i];
    return value;
}

// A control character (C0, DEL and C1) as the blank every host shows in its place.
char32_t shown(char32_t character) {
    const bool control = character < 0x20 || (character >= 0x7F && character < 0xA0);
    return control ? U' ' : character;
}

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// `count` UTF-16 units from `bytes` as UTF-8; a surrogate without its partner is U+FFFD.
std::string utf16Text(const uint8_t* bytes, int32_t count) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t unit = bigEndian16(bytes + 2 * i);
        char32_t character = unit;
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(bigEndian16(bytes + 2 * i + 2))) {
            const uint32_t low = bigEndian16(bytes + 2 * ++i);
            character = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            character = replacementCharacter;
        }
        appendUtf8(text, shown(character));
    }
    return text;
}

std::string windows1252Text(const uint8_t* bytes, int32_t count) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) appendUtf8(text, shown(windows1252Decoded(bytes[i])));
    return text;
}

// The characters of a string whose header gives `longest` and `current` lengths, at most
// `room` of them in the channel's bytes; marked when the current length passes what is there.
template <typename Decode>
std::string stringText(uint32_t longest, uint32_t current, int32_t room, Decode decode) {
    const uint32_t limit = std::min(longest, static_cast<uint32_t>(room));
    if (current <= limit) return decode(static_cast<int32_t>(current));
    return decode(static_cast<int32_t>(limit)) + " (length " + std::to_string(current) + " > " +
           std::to_string(limit) + ")";
}

int64_t daysFromCivil(int64_t year, int month, int day) {
    // Days since 1970-01-01 in the proleptic Gregorian calendar, counted in eras of 400 years
    // from 1 March, so that a leap day ends its year.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int64_t year;
    int month;
    int day;
};

CivilDate civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

bool isLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int64_t year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

struct DateTimeFields {
    int64_t year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

std::string dateText(int64_t year, int month, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(year), month, day);
    return text;
}

std::string dateTimeText(const DateTimeFields& at) {
    char text[24];
    std::snprintf(text, sizeof text, "T%02d:%02d:%02d.%03d", at.hour, at.minute, at.second,
                  at.millisecond);
    return dateText(at.year, at.month, at.day) + text;
}

// The moment of checked fields, or the first field out of its range.
PointInTime momentOf(std::string_view type, const DateTimeFields& at) {
    const auto invalid = [&](std::string_view field, int64_t value) {
        return PointInTime{0, {}, std::string(type) + " " + std::string(field) + " " +
                                      std::to_string(value) + " is invalid"};
    };
    if (at.month < 1 || at.month > 12) return invalid("month", at.month);
    if (at.day < 1 || at.day > daysInMonth(at.year, at.month)) return invalid("day", at.day);
    if (at.hour > 23) return invalid("hour", at.hour);
    if (at.minute > 59) return invalid("minute", at.minute);
    if (at.second > 59) return invalid("second", at.second);
    return {calendarMilliseconds(at.year, at.month, at.day, at.hour, at.minute, at.second,
                                 at.millisecond),
            dateTimeText(at), {}};
}

PointInTime momentOfDays(int64_t days) {
    const CivilDate date = civilFromDays(days);
    return {days * millisecondsPerDay, dateText(date.year, date.month, date.day), {}};
}

PointInTime momentOfMilliseconds(int64_t milliseconds) {
    const int64_t days = milliseconds / millisecondsPerDay;  // never negative here
    const int64_t rest = milliseconds % millisecondsPerDay;
    const CivilDate date = civilFromDays(days);
    const DateTimeFields at{date.year,
                            date.month,
                            date.day,
                            static_cast<int>(rest / 3'600'000),
                            static_cast<int>(rest / 60'000 % 60),
                            static_cast<int>(rest / 1000 % 60),
                            static_cast<int>(rest % 1000)};
    return {milliseconds, dateTimeText(at), {}};
}

// DTL: year (16 bit), month, day, weekday, hour, minute, second, nanoseconds (32 bit).
PointInTime dtlMoment(const uint8_t* bytes) {
    const auto nanoseconds = static_cast<int64_t>(bigEndian(bytes + 8, 4));
    if (nanoseconds >= nanosecondsPerSecond) {
        return {0, {}, "DTL nanoseconds " + std::to_string(nanoseconds) + " is invalid"};
    }
    DateTimeFields at;
    at.year = bigEndian16(bytes);
    at.month = bytes[2];
    at.day = bytes[3];
    at.hour = bytes[5];
    at.minute = bytes[6];
    at.second = bytes[7];
    at.millisecond = static_cast<int>(nanoseconds / nanosecondsPerMillisecond);
    return momentOf("DTL", at);
}

}  // namespace

// DT: eight bytes of BCD digits; the weekday in the last half byte is not checked, since the
// moment does not need it.
PointInTime decodeDateAndTime(const uint8_t* bytes) {
    for (int i = 0; i < 15; ++i) {
        const int digit = i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 0xF;
        if (digit > 9) {
            char pattern[17];
            for (int b = 0; b < 8; ++b) std::snprintf(pattern + 2 * b, 3, "%02X", bytes[b]);
            return {0, {}, "DT 16#" + std::string(pattern) + " holds a digit that is not BCD"};
        }
    }
    const auto bcd = [&](int at) { return (bytes[at] >> 4) * 10 + (bytes[at] & 0xF); };
    const int year = bcd(0);
    DateTimeFields at;
    at.year = year < dtCenturyTurn ? 2000 + year : 1900 + year;
    at.month = bcd(1);
    at.day = bcd(2);
    at.hour = bcd(3);
    at.minute = bcd(4);
    at.second = bcd(5);
    at.millisecond = bcd(6) * 10 + (bytes[7] >> 4);
    return momentOf("DT", at);
}

std::string decodeText(const ValueChannel& channel, const uint8_t* bytes) {
    switch (channel.type) {
        case ValueType::Char: return windows1252Text(bytes, 1);
        case ValueType::Wchar: return utf16Text(bytes, 1);
        case ValueType::String:
            return stringText(bytes[0], bytes[1], stringLength(channel),
                              [&](int32_t count) { return windows1252Text(bytes + 2, count); });
        case ValueType::Wstring:
            return stringText(bigEndian16(bytes), bigEndian16(bytes + 2), stringLength(channel),
                              [&](int32_t count) { return utf16Text(bytes + 4, count); });
        default: return {};
    }
}

int64_t calendarMilliseconds(int64_t year, int month, int day, int hour, int minute, int second,
                             int millisecond) {
    return daysFromCivil(year, month, day) * millisecondsPerDay +
           ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
}

PointInTime decodePointInTime(const ValueChannel& channel, const uint8_t* bytes) {
    switch (channel.type) {
        case ValueType::Date:
            return momentOfDays(daysFromCivil(dateEpochYear, 1, 1) + bigEndian16(bytes));
        case ValueType::Dt: return decodeDateAndTime(bytes);
        case ValueType::Dtl: return dtlMoment(bytes);
        case ValueType::Ldt:
            return momentOfMilliseconds(
                static_cast<int64_t>(bigEndian(bytes, 8) / nanosecondsPerMillisecond));
        default: return {};
    }
}

}  // namespace ludmark
