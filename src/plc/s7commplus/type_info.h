#pragma once
// What a CPU tells of its PLC program when it is explored: the data blocks, and for one block the
// elementary members a channel line can name, each with the path of LIDs that reads it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plc/s7commplus/wire.h"
#include "values/value_channel.h"

namespace ludmark::s7plus {

struct BlockEntry {
    std::string name;         // "Tank", as the block's symbol names it
    uint32_t number = 0;      // the DB number
    uint32_t relationId = 0;  // the block's access area: 0x8a0e0000 + its number
    uint32_t typeInfoId = 0;  // the relation id of the type information describing it
    bool optimized = false;   // optimized access: no byte offsets, reads by name only;
                              // known once its type information was read

    bool operator==(const BlockEntry&) const = default;
};

struct MemberEntry {
    std::string path;               // "Level", "Pumps[3].Running", "Recipe.Name"
    std::vector<uint32_t> lids;     // the LIDs from the block down to the member
    uint32_t softDatatype = 0;      // the CPU's own code of the member's type
    std::optional<ValueType> type;  // the channel type; none when the member has none
    int32_t size = 0;               // its bytes as a standard-access block holds them
    int32_t stringLength = 0;       // the n of a STRING[n] or WSTRING[n]; 0 for other types
    std::string reason;             // why it has no channel type

    bool operator==(const MemberEntry&) const = default;
};

// The data blocks among the objects of an answer exploring the PLC program, in the order the CPU
// lists them; their type-information ids are not in that answer (0 here).
std::vector<BlockEntry> dataBlocks(const std::vector<Object>& objects);

// The type-information objects among an answer's objects, at any depth.
std::vector<const Object*> typeInfoObjects(const std::vector<Object>& objects);

// Whether a block's type information places its members apart from where a standard-access
// block holds them: an optimized block reorders them, a standard one keeps both addresses equal.
bool isOptimized(const Object& typeInfo);

// Finds the type information of a structure's type by its relation id; null when it cannot.
using TypeInfoLookup = std::function<const Object*(uint32_t relationId)>;

// The elementary members of a block (or of the old tag descriptions of an S7-1200 FW 2), arrays
// and structures flattened to one entry per element, each with its path and LIDs. False, with
// the reason, for type information whose lists disagree, nesting deeper than a program may
// declare, or more members than largestMemberList.
inline constexpr size_t largestMemberList = 100000;
bool flattenMembers(const Object& typeInfo, const TypeInfoLookup& lookup,
                    std::vector<MemberEntry>& members, std::string& fault);

}  // namespace ludmark::s7plus
