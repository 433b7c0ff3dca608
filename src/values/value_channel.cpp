#include "values/value_channel.h"

#include <span>

#include "base/text.h"
#include "base/xml_text.h"

namespace ludmark {
namespace {

struct TypeEntry {
    std::string_view name;
    ValueType type;
    int32_t size;
};

constexpr TypeEntry types[] = {
    {"BOOL", ValueType::Bool, 1},   {"BYTE", ValueType::Byte, 1},   {"SINT", ValueType::Sint, 1},
    {"WORD", ValueType::Word, 2},   {"INT", ValueType::Int, 2},     {"UINT", ValueType::Uint, 2},
    {"DWORD", ValueType::Dword, 4}, {"DINT", ValueType::Dint, 4},   {"UDINT", ValueType::Udint, 4},
    {"REAL", ValueType::Real, 4},   {"LREAL", ValueType::Lreal, 8}, {"TIME", ValueType::Time, 4},
    {"S5TIME", ValueType::S5time, 2},
    {"LINT", ValueType::Lint, 8},   {"ULINT", ValueType::Ulint, 8}, {"LWORD", ValueType::Lword, 8},
    {"LTIME", ValueType::Ltime, 8}, {"TOD", ValueType::Tod, 4},     {"LTOD", ValueType::Ltod, 8},
    {"DATE", ValueType::Date, 2},   {"DT", ValueType::Dt, 8},       {"DTL", ValueType::Dtl, 12},
    {"LDT", ValueType::Ldt, 8},     {"CHAR", ValueType::Char, 1},   {"WCHAR", ValueType::Wchar, 2},
    {"STRING", ValueType::String, longestTextLength + 2},
    {"WSTRING", ValueType::Wstring, 2 * longestTextLength + 4},
};

// The long names STEP 7 also writes for two types.
constexpr TypeEntry longNames[] = {
    {"TIME_OF_DAY", ValueType::Tod, 4},
    {"DATE_AND_TIME", ValueType::Dt, 8},
};

const TypeEntry& entryOf(ValueType type) {
    for (const TypeEntry& entry : types) {
        if (entry.type == type) return entry;
    }
    return types[0];
}

}  // namespace

std::string typeName(ValueType type) { return std::string(entryOf(type).name); }

std::optional<ValueType> findValueType(std::string_view name) {
    for (const auto& table : {std::span<const TypeEntry>(types), std::span<const TypeEntry>(longNames)}) {
        for (const TypeEntry& entry : table) {
            if (equalsInAnyCase(name, entry.name)) return entry.type;
        }
    }
    return std::nullopt;
}

int32_t valueSize(ValueType type) { return entryOf(type).size; }

int32_t stringSize(ValueType type, int32_t length) {
    return type == ValueType::Wstring ? 2 * length + 4 : length + 2;
}

int32_t stringLength(const ValueChannel& channel) {
    return channel.type == ValueType::Wstring ? (channel.size - 4) / 2 : channel.size - 2;
}

bool isText(ValueType type) {
    return type == ValueType::Char || type == ValueType::Wchar || type == ValueType::String ||
           type == ValueType::Wstring;
}

bool isPointInTime(ValueType type) {
    return type == ValueType::Date || type == ValueType::Dt || type == ValueType::Dtl ||
           type == ValueType::Ldt;
}

bool needsPlcClock(const ValueChannel& channel) { return isPointInTime(channel.type); }

int32_t channelIdOfName(std::string_view name) {
    constexpr uint32_t fnvOffsetBasis = 2166136261u;
    constexpr uint32_t fnvPrime = 16777619u;
    uint32_t hash = fnvOffsetBasis;
    for (const char c : utf8Text(name)) {
        hash = (hash ^ static_cast<unsigned char>(c)) * fnvPrime;
    }
    constexpr uint32_t idCount = uint32_t{largestChannelId} - smallestChannelId + 1;
    return static_cast<int32_t>(smallestChannelId + hash % idCount);
}

int32_t channelId(const ValueChannel& channel) {
    return channel.id.value_or(channelIdOfName(channel.name));
}

bool isFloatValue(const ValueChannel& channel) {
    switch (channel.type) {
        case ValueType::Real:
        case ValueType::Lreal:
        case ValueType::Time:
        case ValueType::S5time:
        case ValueType::Ltime:
        case ValueType::Tod:
        case ValueType::Ltod: return true;
        default: return channel.scaled;
    }
}

std::string channelAddress(const ValueChannel& channel) {
    if (channel.size == 0) return {};
    if (!channel.symbol.empty()) return channel.symbol;
    const bool sizedByType = channel.type != ValueType::String && channel.type != ValueType::Wstring;
    const int32_t size = sizedByType ? channel.size : 1;
    const std::string byte = std::to_string(channel.byte);
    const std::string sized = (size == 2 ? "W" : size == 4 ? "D" : "B") + byte;
    const std::string bit = byte + "." + std::to_string(channel.bit);
    switch (channel.memory) {
        case MemoryArea::Inputs: return channel.bit >= 0 ? "I" + bit : "I" + sized;
        case MemoryArea::Outputs: return channel.bit >= 0 ? "Q" + bit : "Q" + sized;
        case MemoryArea::Flags: return channel.bit >= 0 ? "M" + bit : "M" + sized;
        case MemoryArea::DataBlock: break;
    }
    return "DB" + std::to_string(channel.dbNumber) + (channel.bit >= 0 ? ".DBX" + bit : ".DB" + sized);
}

bool liesInside(const ValueChannel& channel, const ReadSpan& span) {
    if (channel.memory != span.memory || channel.symbol != span.symbol) return false;
    if (channel.memory == MemoryArea::DataBlock && channel.dbNumber != span.dbNumber) return false;
    const int64_t end = int64_t{channel.byte} + channel.size;
    return channel.byte >= span.start && end <= int64_t{span.start} + span.count;
}

}  // namespace ludmark
