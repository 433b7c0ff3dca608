#pragma once
// What a CPU tells of its PLC program when it is explored: the data blocks, and for one block the
// elementary members a channel line can name, each with the path of LIDs that reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "values/value_channel.h"

namespace ludmark::s7plus {

struct Object;

struct BlockEntry {
    std::string name;             // "Tank", as the block's symbol names it
    uint32_t number = 0;          // the DB number
    uint32_t relationId = 0;      // the block's access area: 0x8a0e0000 + its number
    uint32_t typeInfoId = 0;      // the relation id of the type information describing it
    bool optimized = false;       // optimized access: no byte offsets, reads by name only

    bool operator==(const BlockEntry&) const = default;
};

struct MemberEntry {
    std::string path;             // "Level", "Pumps[3].Running", "Recipe.Name"
    std::vector<uint32_t> lids;   // the LIDs from the block down to the member
    uint32_t softDatatype = 0;    // the CPU's own code of the member's type
    std::optional<ValueType> type;  // the channel type; none when the member has none
    int32_t size = 0;             // its bytes as a standard-access block holds them
    int32_t stringLength = 0;     // the n of a STRING[n] or WSTRING[n]; 0 for other types
    std::string reason;           // why it has no channel type

    bool operator==(const MemberEntry&) const = default;
};

}  // namespace ludmark::s7plus
