#pragma once
// Texts and points in time decoded from the bytes that hold them (big-endian, as S7 stores them):
// a STRING's and CHAR's characters as Windows-1252, a WSTRING's and WCHAR's as UTF-16, both
// written as UTF-8; a DATE, DT, DTL or LDT as a moment on the PLC's own calendar, which knows no
// zone.

#include <cstdint>
#include <string>

#include "values/value_channel.h"

namespace ludmark {

// The text of a CHAR, WCHAR, STRING or WSTRING channel in UTF-8, each control character a blank.
// A current length beyond the longest the channel's bytes or the string's own header allow is cut
// to those, and the text marked " (length 40 > 20)"; nothing past the channel's size is read.
// An unpaired UTF-16 surrogate becomes U+FFFD.
std::string decodeText(const ValueChannel& channel, const uint8_t* bytes);

// A moment on the PLC's calendar: milliseconds since 1970-01-01 00:00 (before it, negative).
int64_t calendarMilliseconds(int64_t year, int month, int day, int hour, int minute, int second,
                             int millisecond);

struct PointInTime {
    int64_t milliseconds = 0;  // calendarMilliseconds of the moment, below a millisecond cut off
    std::string text;  // "2026-12-16T10:15:02.854"; a DATE's "2026-12-16"
    std::string failure;  // why the bytes hold no moment, e.g. "DT month 13 is invalid"
};

// The moment of a DATE, DT, DTL or LDT channel.
PointInTime decodePointInTime(const ValueChannel& channel, const uint8_t* bytes);
// The moment of the eight bytes of a DATE_AND_TIME, as the CPU also stamps its own records.
PointInTime decodeDateAndTime(const uint8_t* bytes);

}  // namespace ludmark
