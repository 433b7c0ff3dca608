#pragma once
// The CPU's typed values turned into what the rest of the program reads: a member's channel type
// from its softdatatype, and its value as the bytes a standard-access block holds for it
// (big-endian; a STRING[n] as its longest and current length and n characters; a WSTRING[n] the
// same in 16-bit words; a DTL in 12 bytes; a DATE_AND_TIME in 8 BCD bytes), so that the decoders
// of the classic path read them unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plc/s7commplus/wire.h"
#include "values/value_channel.h"

namespace ludmark::s7plus {

// The CPU's own codes of a member's type, as its type information gives them.
namespace softDatatype {
inline constexpr uint8_t boolean = 1, byte = 2, character = 3, word = 4, integer = 5, dword = 6,
                         dint = 7, real = 8, date = 9, timeOfDay = 10, time = 11, s5time = 12,
                         dateAndTime = 14, structure = 17, string = 19, lreal = 48, ulint = 49,
                         lint = 50, lword = 51, usint = 52, uint = 53, udint = 54, sint = 55,
                         wchar = 61, wstring = 62, ltime = 64, ltod = 65, ldt = 66, dtl = 67;
}
std::string softDatatypeName(uint8_t code);

// The channel type of a member of this softdatatype; none, with the reason, for a type no
// channel reports (a pointer, a timer's structure, ...).
std::optional<ValueType> channelType(uint8_t code, std::string& reason);

// The LIDs below a DTL that read its parts: year, month, day, weekday, hour, minute, second,
// nanosecond.
inline constexpr uint32_t firstDtlPart = 9;
inline constexpr int dtlParts = 8;

// The bytes of `value` for a member of `type` taking `size` bytes (a STRING[n]'s n + 2). False,
// with the reason, when the value's datatype is not the one the CPU sends for that type.
bool standardBytes(const Value& value, ValueType type, int32_t size, std::vector<uint8_t>& bytes,
                   std::string& reason);

// The typed value the CPU sends for a member whose bytes a standard-access block holds: the
// reverse, as the simulated CPU answers.
Value typedValue(ValueType type, const std::vector<uint8_t>& bytes);

}  // namespace ludmark::s7plus
