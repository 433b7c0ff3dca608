/*
 * Maps the CPU's softdatatype codes to names and channel types through one table, and converts
 * between the typed values the CPU sends and the big-endian bytes a standard-access block holds
 * for a member. wireType gives the datatype expected for each channel type. standardBytes checks a
 * received value against that datatype and writes the bytes, while typedValue builds the value
 * back from bytes. DTL goes its own way, through eight numbered parts or a packed block. STRING,
 * WSTRING and DATE_AND_TIME travel as arrays of their raw elements rather than as single numbers.
 */
#include "plc/s7commplus/typed_values.h"

#include <algorithm>

namespace ludmark::s7plus {

namespace {

// One row per code. A type of nullopt marks a softdatatype that no channel reports, so channelType
// refuses it by name.
struct SoftDatatypeEntry {
    uint8_t code;
    const char* name;
    std::optional<ValueType> type;
};

// USINT has no channel type of its own: as BYTE its one unsigned byte reads the same number.
const SoftDatatypeEntry softDatatypes[] = {
    {softDatatype::boolean, "BOOL", ValueType::Bool},
    {softDatatype::byte, "BYTE", ValueType::Byte},
    {softDatatype::character, "CHAR", ValueType::Char},
    {softDatatype::word, "WORD", ValueType::Word},
    {softDatatype::integer, "INT", ValueType::Int},
    {softDatatype::dword, "DWORD", ValueType::Dword},
    {softDatatype::dint, "DINT", ValueType::Dint},
    {softDatatype::real, "REAL", ValueType::Real},
    {softDatatype::date, "DATE", ValueType::Date},
    {softDatatype::timeOfDay, "TIME_OF_DAY", ValueType::Tod},
    {softDatatype::time, "TIME", ValueType::Time},
    {softDatatype::s5time, "S5TIME", ValueType::S5time},
    {13, "S5COUNT", std::nullopt},
    {softDatatype::dateAndTime, "DATE_AND_TIME", ValueType::Dt},
    {softDatatype::structure, "STRUCT", std::nullopt},
    {softDatatype::string, "STRING", ValueType::String},
    {20, "POINTER", std::nullopt},
    {22, "ANY", std::nullopt},
    {28, "COUNTER", std::nullopt},
    {29, "TIMER", std::nullopt},
    {30, "IEC_COUNTER", std::nullopt},
    {31, "IEC_TIMER", std::nullopt},
    {softDatatype::lreal, "LREAL", ValueType::Lreal},
    {softDatatype::ulint, "ULINT", ValueType::Ulint},
    {softDatatype::lint, "LINT", ValueType::Lint},
    {softDatatype::lword, "LWORD", ValueType::Lword},
    {softDatatype::usint, "USINT", ValueType::Byte},
    {softDatatype::uint, "UINT", ValueType::Uint},
    {softDatatype::udint, "UDINT", ValueType::Udint},
    {softDatatype::sint, "SINT", ValueType::Sint},
    {softDatatype::wchar, "WCHAR", ValueType::Wchar},
    {softDatatype::wstring, "WSTRING", ValueType::Wstring},
    {63, "VARIANT", std::nullopt},
    {softDatatype::ltime, "LTIME", ValueType::Ltime},
    {softDatatype::ltod, "LTOD", ValueType::Ltod},
    {softDatatype::ldt, "LDT", ValueType::Ldt},
    {softDatatype::dtl, "DTL", ValueType::Dtl},
    {68, "IEC_LTIMER", std::nullopt},
};

// Searches the table in order; a code absent from the table gives null.
const SoftDatatypeEntry* findEntry(uint8_t code) {
    for (const SoftDatatypeEntry& entry : softDatatypes)
        if (entry.code == code) return &entry;
    return nullptr;
}

// The datatype the CPU sends a member of each channel type in.
Datatype wireType(ValueType type) {
    // Several channel types share one datatype: UINT, DATE and WCHAR all arrive as UInt, and
    // STRING and DATE_AND_TIME both arrive as arrays of USInt.
    switch (type) {
        case ValueType::Bool: return Datatype::Bool;
        case ValueType::Byte: return Datatype::Byte;
        case ValueType::Sint: return Datatype::SInt;
        case ValueType::Char: return Datatype::USInt;
        case ValueType::Word:
        case ValueType::S5time: return Datatype::Word;
        case ValueType::Int: return Datatype::Int;
        case ValueType::Uint:
        case ValueType::Date:
        case ValueType::Wchar: return Datatype::UInt;
        case ValueType::Dword: return Datatype::DWord;
        case ValueType::Dint:
        case ValueType::Time: return Datatype::DInt;
        case ValueType::Udint:
        case ValueType::Tod: return Datatype::UDInt;
        case ValueType::Real: return Datatype::Real;
        case ValueType::Lword: return Datatype::LWord;
        case ValueType::Lint: return Datatype::LInt;
        case ValueType::Ulint:
        case ValueType::Ltod: return Datatype::ULInt;
        case ValueType::Lreal: return Datatype::LReal;
        case ValueType::Ltime: return Datatype::Timespan;
        case ValueType::Ldt: return Datatype::Timestamp;
        case ValueType::Dt:
        case ValueType::String: return Datatype::USInt;
        case ValueType::Wstring: return Datatype::UInt;
        case ValueType::Dtl: return Datatype::Struct;
    }
    // Reached only for a value outside ValueType's enumerators.
    return Datatype::Null;
}

// Both names of a one-byte unsigned value are taken as one.
bool sameType(Datatype sent, Datatype expected) {
    // So a CHAR, expected as USInt, also accepts a Byte, and a WORD also accepts a UInt.
    auto oneByte = [](Datatype type) { return type == Datatype::USInt || type == Datatype::Byte; };
    auto twoBytes = [](Datatype type) { return type == Datatype::UInt || type == Datatype::Word; };
    return sent == expected || (oneByte(sent) && oneByte(expected)) ||
           (twoBytes(sent) && twoBytes(expected));
}

void putBigEndian(std::vector<uint8_t>& bytes, uint64_t value, int size) {
    // Writes the low `size` bytes, highest first: 0x1234 with size 2 gives 0x12, 0x34. Higher bits
    // are dropped.
    for (int index = size - 1; index >= 0; --index) bytes.push_back(uint8_t(value >> (8 * index)));
}

uint64_t bigEndian(const std::vector<uint8_t>& bytes, size_t start, int size) {
    uint64_t value = 0;
    // Bytes past the end read as 0, so {0x12} read with size 2 gives 0x1200.
    for (int index = 0; index < size; ++index)
        value = value << 8 | (start + index < bytes.size() ? bytes[start + index] : 0);
    return value;
}

// UTF-8 to UTF-16 code units, as a WSTRING holds its characters.
std::vector<uint16_t> utf16Units(const std::string& text) {
    std::vector<uint16_t> units;
    for (size_t index = 0; index < text.size();) {
        unsigned char lead = text[index];
        // U+FFFD is kept for a lone byte of 0x80 or above, and for a sequence cut off by the end
        // of the text. In the second case index moves past the end, which ends the loop.
        char32_t code = 0xfffd;
        // The lead byte decides the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four. Any other lead counts as one byte.
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xe  ? 3
                     : (lead >> 3) == 0x1e ? 4
                                           : 1;
        if (length > 1 && index + length <= text.size()) {
            // The mask keeps the lead's payload bits: 0x1f for two bytes, 0x0f for three, 0x07 for
            // four. For "é" (0xc3 0xa9), 0xc3 & 0x1f is 3, and 3 << 6 | 0x29 gives 0xe9.
            code = lead & (0x7f >> length);
            for (int more = 1; more < length; ++more)
                code = code << 6 | (text[index + more] & 0x3f);
        } else if (length == 1 && lead < 0x80) {
            code = lead;
        }
        index += length;
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xf600, which
        // gives 0xd83d and 0xde00.
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(uint16_t(0xd800 + (code >> 10)));
            units.push_back(uint16_t(0xdc00 + (code & 0x3ff)));
        } else {
            units.push_back(uint16_t(code));
        }
    }
    return units;
}

// A packed DTL must be exactly 12 bytes and is copied as sent. Otherwise each of the eight parts
// must be a scalar member with id firstDtlPart + part and at least one number; if not, the reason
// names the missing id.
bool dtlBytes(const Value& value, std::vector<uint8_t>& bytes, std::string& reason) {
    constexpr int dtlSize = 12;
    if (value.packed) {
        if (value.packed->bytes.size() != dtlSize) {
            reason =
                "the CPU sent a DTL of " + std::to_string(value.packed->bytes.size()) + " bytes";
            return false;
        }
        bytes = value.packed->bytes;
        return true;
    }
    // Year (2 bytes), month, day, weekday, hour, minute, second (1 byte each), nanosecond (4).
    const int partSizes[dtlParts] = {2, 1, 1, 1, 1, 1, 1, 4};
    bytes.clear();
    for (int part = 0; part < dtlParts; ++part) {
        const Attribute* member = findAttribute(value.members, firstDtlPart + part);
        if (!member || member->value.isArray() || member->value.numbers.empty()) {
            reason = "the CPU sent a DTL without its part " + std::to_string(firstDtlPart + part);
            return false;
        }
        // Each part is cut to its width, so the eight parts give 2 + 6 + 4 = 12 bytes.
        putBigEndian(bytes, member->value.numbers[0], partSizes[part]);
    }
    return true;
}

}  // namespace

std::string softDatatypeName(uint8_t code) {
    const SoftDatatypeEntry* entry = findEntry(code);
    // Codes outside the table are named by number, such as "softdatatype 99".
    return entry ? entry->name : "softdatatype " + std::to_string(code);
}

// reason is written only on failure. A code the table lists without a type and a code it does not
// list both fail the same way.
std::optional<ValueType> channelType(uint8_t code, std::string& reason) {
    const SoftDatatypeEntry* entry = findEntry(code);
    if (entry && entry->type) return entry->type;
    reason = softDatatypeName(code) + " has no channel type";
    return std::nullopt;
}

bool standardBytes(const Value& value, ValueType type, int32_t size, std::vector<uint8_t>& bytes,
                   std::string& reason) {
    // bytes is cleared before any check, so after a failure it may be empty or partly written.
    bytes.clear();
    Datatype expected = wireType(type);
    // A DTL must come as a Struct; its bytes then come from dtlBytes, whatever the struct id is.
    if (type == ValueType::Dtl) {
        if (value.type != Datatype::Struct) {
            reason = "the CPU sent a " + datatypeName(value.type) + " for a DTL";
            return false;
        }
        return dtlBytes(value, bytes, reason);
    }
    if (type == ValueType::Wstring && value.type == Datatype::WString && !value.isArray()) {
        // A WSTRING may come as UTF-8 text: its header is built from the member's size.
        std::vector<uint16_t> units = utf16Units(value.texts.at(0));
        // The member's size is 4 header bytes plus 2 per character, so a WSTRING[10] of 24 bytes
        // gives a longest of 10. Text beyond that is cut and the rest is zero-filled: "ab" becomes
        // 00 0a 00 02 00 61 00 62 followed by 16 zero bytes.
        uint16_t longest = uint16_t((size - 4) / 2);
        units.resize(std::min<size_t>(units.size(), longest));
        putBigEndian(bytes, longest, 2);
        putBigEndian(bytes, units.size(), 2);
        for (uint16_t unit : units) putBigEndian(bytes, unit, 2);
        bytes.resize(size_t(size), 0);
        return true;
    }
    // These three types arrive as arrays of raw elements; every other type must be a scalar.
    bool wantsArray =
        type == ValueType::Dt || type == ValueType::String || type == ValueType::Wstring;
    // Both the datatype, compared through sameType, and the array flag must match what this type
    // expects.
    if (!sameType(value.type, expected) || value.isArray() != wantsArray) {
        reason = "the CPU sent " + std::string(value.isArray() ? "an array of " : "a ") +
                 datatypeName(value.type) + " for a " + typeName(type);
        return false;
    }
    if (!wantsArray) {
        if (value.numbers.empty()) {
            reason = "the CPU sent no value";
            return false;
        }
        // A BOOL becomes exactly 0 or 1, whatever number was sent.
        if (type == ValueType::Bool)
            bytes.push_back(value.numbers[0] ? 1 : 0);
        else
            putBigEndian(bytes, value.numbers[0], valueSize(type));
        return true;
    }
    // Elements take one byte each, two for WSTRING, each cut to that width. A STRING[10] of size
    // 12 must therefore arrive as exactly 12 USInt elements; 11 or 13 fail.
    int elementSize = type == ValueType::Wstring ? 2 : 1;
    for (uint64_t element : value.numbers) putBigEndian(bytes, element, elementSize);
    // A string's elements are its whole memory: the lengths and every character, used or not.
    if (bytes.size() != size_t(size)) {
        reason = "the CPU sent " + std::to_string(bytes.size()) + " bytes for a " + typeName(type) +
                 " of " + std::to_string(size);
        return false;
    }
    return true;
}

// Works as the reverse of standardBytes, with no checks. Fields that run past the end of bytes
// read as zeros, a trailing partial WSTRING element is dropped, and a BOOL takes bit 0 of its
// first byte, or 0 when there are no bytes.
Value typedValue(ValueType type, const std::vector<uint8_t>& bytes) {
    Datatype datatype = wireType(type);
    if (type == ValueType::Dtl) {
        const int partSizes[dtlParts] = {2, 1, 1, 1, 1, 1, 1, 4};
        const Datatype partTypes[dtlParts] = {Datatype::UInt,  Datatype::USInt, Datatype::USInt,
                                              Datatype::USInt, Datatype::USInt, Datatype::USInt,
                                              Datatype::USInt, Datatype::UDInt};
        std::vector<Attribute> parts;
        size_t start = 0;
        for (int part = 0; part < dtlParts; ++part) {
            // The parts get ids firstDtlPart to firstDtlPart + 7 in byte order, year first, inside
            // a Struct with id 0.
            parts.push_back({firstDtlPart + part,
                             makeValue(partTypes[part], bigEndian(bytes, start, partSizes[part]))});
            start += partSizes[part];
        }
        return makeStruct(0, std::move(parts));
    }
    if (type == ValueType::Dt || type == ValueType::String || type == ValueType::Wstring) {
        int elementSize = type == ValueType::Wstring ? 2 : 1;
        std::vector<uint64_t> elements;
        for (size_t start = 0; start + elementSize <= bytes.size(); start += elementSize)
            elements.push_back(bigEndian(bytes, start, elementSize));
        // datatype here is USInt for STRING and DATE_AND_TIME and UInt for WSTRING, matching what
        // standardBytes checks.
        return makeArray(datatype, elements);
    }
    if (type == ValueType::Bool) return makeValue(datatype, bytes.empty() ? 0 : bytes[0] & 1);
    return makeValue(datatype, bigEndian(bytes, 0, valueSize(type)));
}

}  // namespace ludmark::s7plus
