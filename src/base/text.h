#pragma once
// Text operations with the exact edge behaviour the sensor's formats rely on. Positions count
// from 1; every comparison is exact and case-sensitive unless its name says otherwise.

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace ludmark {

// 1-based position of the first occurrence of `pattern`; 0 when absent or `pattern` is empty.
int positionOf(std::string_view pattern, std::string_view text);

// Up to `length` characters from 1-based `start`. A start below 1 counts as 1; a start past the
// end or a negative length gives the empty text.
std::string copyText(std::string_view text, int64_t start, int64_t length);

// Removes leading and trailing blanks and control characters (every byte up to 0x20).
std::string trimText(std::string_view text);

// `text` without the blanks and tabs that end it: the slip of an editor that shows neither.
std::string_view withoutTrailingBlanks(std::string_view text);

// `text` up to, not including, the first `stop`; the whole text when `stop` does not occur.
std::string upToFirst(std::string_view text, char stop);

std::string integerToText(int64_t value);

// Leading decimal digits of `text` as a number up to `largest`; the digits are taken off.
// Nothing, and `text` unchanged, when it begins with no digit or the number exceeds `largest`.
std::optional<int32_t> takeNumber(std::string_view& text, int32_t largest);
// A whole decimal number, nothing but digits, from `smallest` to `largest`; nothing otherwise.
std::optional<int32_t> numberWithin(std::string_view text, int32_t smallest, int32_t largest);

// The IPv4 address `text` names, written as four decimal numbers with points between; nothing
// when it names none (a host name, a number above 255, a blank before it). Read as the socket
// libraries of Windows and Linux read an address (and so Snap7 before it connects): one to four
// parts, each decimal, octal after a leading 0 or hexadecimal after 0x, the last part filling
// the bytes the others leave; a blank, tab or other white space after the address ends it.
std::optional<std::string> ipv4Address(std::string_view text);

// A value of the profile or the parameter line is cut to this many characters, and so is the
// rest behind each character a channel's line name replaces.
inline constexpr int64_t valueLengthLimit = 99;

// The letter in upper case for a to z; every other byte as it is, whatever the locale.
constexpr char upperCaseAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `text` is `upper`, which is written in upper case, with its letters a to z in any case.
constexpr bool equalsInAnyCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (upperCaseAscii(text[i]) != upper[i]) return false;
    }
    return true;
}

// The run's fixed formats, whatever the machine's regional settings: "hh:mm:ss" on the 24-hour
// clock and "DD.MM.YY", all with leading zeros.
std::string formatLongTime(int hour, int minute, int second);
std::string formatShortDate(int year, int month, int day);

// Optional leading blanks, an optional sign, then decimal digits, or up to eight hexadecimal
// digits after "$", "x", "X", "0x" or "0X" (eight digits from 8 upwards come out negative).
// Throws ConversionError quoting the text when it is no number or leaves the 32-bit range.
int32_t textToInteger(std::string_view text,
                      std::source_location where = std::source_location::current());

}  // namespace ludmark
