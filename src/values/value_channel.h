#pragma once
// A value channel: one typed value in the PLC's memory, reported as a channel of its own, as a
// channel line of the profile describes it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "values/read_span.h"

namespace ludmark {

enum class ValueType {
    Bool, Byte, Sint, Word, Int, Uint, Dword, Dint, Udint, Real, Lreal, Time, S5time,
    Lint, Ulint, Lword, Ltime, Tod, Ltod,  // numbers and durations
    Date, Dt, Dtl, Ldt,                    // points in time, reported by their age
    Char, Wchar, String, Wstring,          // texts
};

// The range a value may stay in without a warning or an error; either end may be open.
struct ValueRange {
    std::optional<double> low;
    std::optional<double> high;

    bool operator==(const ValueRange&) const = default;
};

struct ValueChannel {
    MemoryArea memory = MemoryArea::Inputs;
    int32_t dbNumber = 0;  // the data block's number; 0 for the other memories
    int32_t byte = 0;      // the value's first byte
    int32_t bit = -1;      // 0 (least significant) to 7 for a BOOL, -1 for every other type
    ValueType type = ValueType::Byte;
    int32_t size = 1;  // the bytes its value takes, from its first byte; a BOOL's is its byte;
                       // a STRING[n]'s n + 2, a WSTRING[n]'s 2n + 4
    std::string name;
    std::string unit;  // empty: none
    double scale = 1;
    double offset = 0;
    bool scaled = false;  // a scale or an offset was given: the value is reported as a float
    ValueRange warning;
    ValueRange error;  // for a BOOL, ok=1 is an error range from 1 up, ok=0 one up to 0
    std::string lookup;  // the id of a PRTG value lookup, shown in place of the limits; empty: none
    std::optional<int32_t> id;  // the channel's id from its line's id=; none: from its name
    std::optional<std::string> okText;  // a text's ok='...': any other text is an error
    // The symbol of a value a PLC is asked for by name ("Tank".Level), its type as the PLC
    // describes the member; empty for a value read by address. Its bytes are those a block
    // with standard access would hold, from byte 0.
    std::string symbol;

    bool operator==(const ValueChannel&) const = default;
};

// A channel's id, by which PRTG's Script v2 sensor keeps the channel's history and settings:
// a number from smallestChannelId to largestChannelId. A channel line's id= gives it; otherwise
// it is derived from the channel's name alone, so that it stays the same from run to run and
// when profile lines are added or moved.
inline constexpr int32_t smallestChannelId = 10;
inline constexpr int32_t largestChannelId = 2147483647;
// The id derived from `name` (8-bit text, taken as UTF-8 as the formats write it, so that one
// name saved as UTF-8 and as ANSI has one id): its 32-bit FNV-1a hash, brought into the range.
int32_t channelIdOfName(std::string_view name);
// The channel's id= if its line gives one, else the id of its name.
int32_t channelId(const ValueChannel& channel);

// The type's name as a channel line writes it, in upper case: "BOOL", "REAL", "S5TIME",
// "STRING" (without its length).
std::string typeName(ValueType type);
// The type of a name in either case, "TIME_OF_DAY" and "DATE_AND_TIME" included; none for an
// unknown name.
std::optional<ValueType> findValueType(std::string_view name);
// Bytes the type takes in memory, a channel's size where its type alone sets it; 1 for a BOOL,
// whose bit lies in one byte; a STRING's or WSTRING's of the longest length.
int32_t valueSize(ValueType type);
// The longest length of a STRING[n] and a WSTRING[n], and that of STRING and WSTRING alone.
inline constexpr int32_t longestTextLength = 254;
// The bytes of a STRING[length] or a WSTRING[length]: the length bytes before the characters.
int32_t stringSize(ValueType type, int32_t length);
// The n of a STRING[n] or WSTRING[n] channel, from its size.
int32_t stringLength(const ValueChannel& channel);
// A text: CHAR, WCHAR, STRING, WSTRING; reported in the message, never as a number.
bool isText(ValueType type);
// A point in time (DATE, DT, DTL, LDT), reported as its age in seconds against a clock.
bool isPointInTime(ValueType type);
// Whether the channel's value needs the PLC's clock: a point in time's age is measured against it.
bool needsPlcClock(const ValueChannel& channel);
// Whether the reported value is a float: every type but the whole numbers and the texts, and
// any scaled value.
bool isFloatValue(const ValueChannel& channel);
// The channel's address as STEP 7 writes it, in upper case: "DB10.DBD4", "DB10.DBX12.0", "IW64",
// "Q4.0"; a byte address for a value of other sizes ("MB20" for an LREAL, "DB40.DBB0" for a
// STRING), whose bytes have no letter of their own; empty for a channel of no bytes (size 0),
// one the run reports of its own, such as the CPU's mode; the symbol of a value read by name.
std::string channelAddress(const ValueChannel& channel);
// Whether every byte of the channel's value lies in the bytes read.
bool liesInside(const ValueChannel& channel, const ReadSpan& span);

}  // namespace ludmark
