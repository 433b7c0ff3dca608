/*
 * Finds the data blocks and the type-information objects in the object tree of an exploration
 * answer, and flattens one type-information object into elementary members. Both searches walk the
 * tree depth-first and test an object before its children, so results come in the order the
 * objects appear. Flattener expands each array into one member per element and descends into
 * structures through the caller's lookup. It appends every member to the caller's vector and keeps
 * its first failure in fault. flattenMembers clears that vector, starts with an empty path and LID
 * list, and hands the fault back when flattening stops.
 */
#include "plc/s7commplus/type_info.h"

#include "plc/s7commplus/messages.h"
#include "plc/s7commplus/typed_values.h"

namespace ludmark::s7plus {

namespace {

void findDataBlocks(const std::vector<Object>& objects, std::vector<BlockEntry>& blocks) {
    for (const Object& object : objects) {
        // The high 16 bits must equal the data-block area and the low 16 bits hold the number.
        // With the 0x8a0e0000 + number layout that BlockEntry describes, 0x8a0e0005 passes and
        // gives DB 5.
        bool dataBlockArea = (object.relationId & 0xffff0000u) == ids::dataBlockBase;
        if (object.classId == ids::classDb && dataBlockArea) {
            BlockEntry block;
            block.relationId = object.relationId;
            block.number = object.relationId & 0xffff;
            const Attribute* name = findAttribute(object.attributes, ids::objectVariableTypeName);
            // The name is taken only from a WString attribute with at least one text; otherwise it
            // stays empty. typeInfoId and optimized keep their defaults for the caller to fill.
            if (name && name->value.type == Datatype::WString && !name->value.texts.empty())
                block.name = name->value.texts[0];
            blocks.push_back(block);
        }
        // Children are searched even below a matching block, so a block nested anywhere is still
        // found.
        findDataBlocks(object.children, blocks);
    }
}

// Stores pointers into `objects`, valid only while that tree is neither destroyed nor resized.
void findTypeInfos(const std::vector<Object>& objects, std::vector<const Object*>& found) {
    for (const Object& object : objects) {
        if (object.classId == ids::classTypeInfo) found.push_back(&object);
        findTypeInfos(object.children, found);
    }
}

// The two offsets of an entry: where an optimized block and where a standard one holds it.
std::pair<uint32_t, uint32_t> addresses(const VarType& type) {
    // readVarType reads the two 32-bit addresses only for kinds other than plain and memberPlain.
    // For those two kinds the 16-bit offsets are returned instead, in swapped order for
    // memberPlain.
    switch (type.offsetInfoType()) {
        case offsetInfo::plain: return {type.shortOffsets[0], type.shortOffsets[1]};
        case offsetInfo::memberPlain: return {type.shortOffsets[1], type.shortOffsets[0]};
        default: return {type.optimizedAddress, type.nonOptimizedAddress};
    }
}

bool isStringType(uint8_t code) {
    return code == softDatatype::string || code == softDatatype::wstring;
}

// A type-list entry's dimensions as the program declares them, outermost first.
struct Dimension {
    int32_t lowerBound = 0;
    uint32_t count = 0;
};

// Single-dimension kinds give one entry from lowerBound and elementCount, and multi-dimension
// kinds give one entry per nonzero slot. Every other kind gives none, which entry takes as a
// single element.
std::vector<Dimension> dimensionsOf(const VarType& type) {
    switch (type.offsetInfoType()) {
        case offsetInfo::array:
        case offsetInfo::memberArray:
        case offsetInfo::structArray:
        case offsetInfo::memberStructArray: return {{type.lowerBound, type.elementCount}};
        case offsetInfo::arrayMulti:
        case offsetInfo::memberArrayMulti:
        case offsetInfo::structArrayMulti:
        case offsetInfo::memberStructArrayMulti: {
            // The lists give the last declared dimension first.
            std::vector<Dimension> dimensions;
            // Walking the slots from 5 down reverses them: counts {4, 3, 0, 0, 0, 0} give a
            // dimension of 3 elements and then one of 4. Slots with a count of 0 are skipped
            // wherever they lie.
            for (int index = 5; index >= 0; --index)
                if (type.dimensionCounts[index] > 0)
                    dimensions.push_back(
                        {type.dimensionLowerBounds[index], type.dimensionCounts[index]});
            return dimensions;
        }
        default: return {};
    }
}

bool isStructure(const VarType& type) {
    switch (type.offsetInfoType()) {
        case offsetInfo::structure:
        case offsetInfo::memberStruct:
        case offsetInfo::structArray:
        case offsetInfo::memberStructArray:
        case offsetInfo::structArrayMulti:
        // A DTL carries a structure kind but has a channel type of its own, so it stays one member
        // and is not descended into.
        case offsetInfo::memberStructArrayMulti: return type.softDatatype != softDatatype::dtl;
        default: return false;
    }
}

// Holds references to the lookup and the output vector, so it must not outlive either. Members
// from every nesting level go into the same vector, which makes largestMemberList a limit on the
// whole block.
class Flattener {
public:
    Flattener(const TypeInfoLookup& lookup, std::vector<MemberEntry>& members)
        : lookup(lookup), members(members) {}

    // TIA Portal nests structures at most 8 deep below a block; the bound keeps a cycle of
    // relation ids from recursing without end.
    static constexpr int deepestStructure = 16;

    bool flatten(const Object& typeInfo, const std::string& prefix,
                 const std::vector<uint32_t>& lids, int depth) {
        // Depth rises by one each time element descends into a structure's type information. A
        // chain of structures that point back at each other therefore fails here instead of
        // recursing on.
        if (depth > deepestStructure)
            return failWith("structures nested deeper than " + std::to_string(deepestStructure));
        if (!typeInfo.tagDescriptions.empty()) return flattenTags(typeInfo, prefix, lids);
        // The blocks of each list are concatenated, and types are paired with names by position
        // across block boundaries.
        std::vector<const VarType*> types;
        if (typeInfo.varTypes)
            for (const auto& block : typeInfo.varTypes->blocks)
                for (const VarType& type : block) types.push_back(&type);
        std::vector<const std::string*> names;
        if (typeInfo.varNames)
            for (const auto& block : typeInfo.varNames->blocks)
                for (const std::string& name : block) names.push_back(&name);
        // When both lists are missing, the check compares 0 entries with 0 names, so it succeeds
        // with no members.
        if (types.size() != names.size())
            return failWith("a type list of " + std::to_string(types.size()) + " entries for " +
                            std::to_string(names.size()) + " names");
        for (size_t index = 0; index < types.size(); ++index)
            if (!entry(*types[index], prefix + *names[index], lids, depth)) return false;
        return true;
    }

    std::string fault;

private:
    bool failWith(const std::string& text) {
        fault = text;
        return false;
    }

    // lids is taken by value, so the entry's own LID is appended only for it and its elements, not
    // for its siblings.
    bool entry(const VarType& type, const std::string& path, std::vector<uint32_t> lids,
               int depth) {
        lids.push_back(type.lid);
        std::vector<Dimension> dimensions = dimensionsOf(type);
        if (dimensions.empty()) return element(type, path, lids, depth);
        // Each element's index below the array's LID counts from 0, the last declared dimension
        // fastest; the rows of a BOOL array start on a byte of their own.
        std::vector<uint32_t> strides(dimensions.size());
        // Strides are built from the last dimension inward. For INT with dimensions 2 × 3, strides
        // are {3, 1} and the element at positions (1, 2) gets index 5. For BOOL the last count is
        // rounded up to 8, so strides become {8, 1} and the same element gets 10. The element
        // total uses the unrounded counts.
        uint64_t stride = 1;
        // A dimension with a count of 0 makes elements 0, so no element is produced and the entry
        // still succeeds.
        uint64_t elements = 1;
        for (size_t index = dimensions.size(); index-- > 0;) {
            strides[index] = uint32_t(stride);
            uint64_t count = dimensions[index].count;
            if (index == dimensions.size() - 1 && type.softDatatype == softDatatype::boolean &&
                dimensions.size() > 1)
                count = (count + 7) / 8 * 8;
            stride *= count;
            elements *= dimensions[index].count;
            // Checked after every multiplication, so elements stays at most largestMemberList
            // before the next 32-bit factor and the 64-bit product stays in range.
            if (elements > largestMemberList) return failWith(tooMany());
        }
        std::vector<uint32_t> position(dimensions.size(), 0);
        // Positions advance like an odometer with the last dimension fastest, so elements are
        // named and numbered in row-major order.
        for (uint64_t number = 0; number < elements; ++number) {
            std::string name = path + "[";
            uint32_t flat = 0;
            for (size_t index = 0; index < dimensions.size(); ++index) {
                if (index > 0) name += ",";
                // Names show declared indices: with a lower bound of -1, position 0 is written
                // "[-1]". Widening to int64 keeps the sum of bound and position from overflowing.
                name += std::to_string(int64_t(dimensions[index].lowerBound) + position[index]);
                flat += position[index] * strides[index];
            }
            name += "]";
            std::vector<uint32_t> elementLids = lids;
            // An element's LID path is the path up to the array's LID, followed by the element's
            // flat index.
            elementLids.push_back(flat);
            if (!element(type, name, elementLids, depth)) return false;
            for (size_t index = dimensions.size(); index-- > 0;) {
                if (++position[index] < dimensions[index].count) break;
                position[index] = 0;
            }
        }
        return true;
    }

    bool element(const VarType& type, const std::string& path, const std::vector<uint32_t>& lids,
                 int depth) {
        // The limit is tested before each append, so the vector never grows past
        // largestMemberList.
        if (members.size() >= largestMemberList) return failWith(tooMany());
        if (isStructure(type)) {
            const Object* structType = lookup(type.structRelationId);
            // Elements of a structure array arrive here one by one with their indexed path, so
            // each gets its own copy of the structure's members, as in "Pumps[3].Running".
            if (structType) return flatten(*structType, path + ".", lids, depth + 1);
            // A structure whose type information the lookup cannot find still yields one member,
            // with no channel type, size 0 and the reason; flattening then goes on.
            MemberEntry member{path,
                               lids,
                               type.softDatatype,
                               std::nullopt,
                               0,
                               0,
                               "the type information of its structure is missing"};
            members.push_back(std::move(member));
            return true;
        }
        MemberEntry member;
        member.path = path;
        member.lids = lids;
        member.softDatatype = type.softDatatype;
        // channelType writes reason only when it finds no type; such a member keeps size 0 and
        // stringLength 0.
        member.type = channelType(type.softDatatype, member.reason);
        if (member.type) {
            if (isStringType(type.softDatatype)) {
                // For a STRING or WSTRING entry the first short offset holds its declared length;
                // 0 makes it longestTextLength.
                member.stringLength =
                    type.shortOffsets[0] ? type.shortOffsets[0] : longestTextLength;
                member.size = stringSize(*member.type, member.stringLength);
            } else {
                member.size = valueSize(*member.type);
            }
        }
        members.push_back(std::move(member));
        return true;
    }

    // Each tag becomes one member whose LID path is the caller's plus the tag's LID. Tags get no
    // array or structure expansion, and depth plays no part.
    bool flattenTags(const Object& typeInfo, const std::string& prefix,
                     const std::vector<uint32_t>& lids) {
        for (const TagDescription& tag : typeInfo.tagDescriptions) {
            if (members.size() >= largestMemberList) return failWith(tooMany());
            MemberEntry member;
            member.path = prefix + tag.name;
            member.lids = lids;
            member.lids.push_back(tag.lid);
            member.softDatatype = tag.softDatatype;
            member.type = channelType(uint8_t(tag.softDatatype), member.reason);
            if (member.type) {
                if (isStringType(uint8_t(tag.softDatatype))) {
                    // A length of 0 makes a string longestTextLength, as in element.
                    member.stringLength = tag.length ? int32_t(tag.length) : longestTextLength;
                    member.size = stringSize(*member.type, member.stringLength);
                } else {
                    member.size = valueSize(*member.type);
                }
            }
            members.push_back(std::move(member));
        }
        return true;
    }

    static std::string tooMany() {
        return "more than " + std::to_string(largestMemberList) + " members";
    }

    const TypeInfoLookup& lookup;
    std::vector<MemberEntry>& members;
};

}  // namespace

std::vector<BlockEntry> dataBlocks(const std::vector<Object>& objects) {
    std::vector<BlockEntry> blocks;
    findDataBlocks(objects, blocks);
    return blocks;
}

std::vector<const Object*> typeInfoObjects(const std::vector<Object>& objects) {
    std::vector<const Object*> found;
    findTypeInfos(objects, found);
    return found;
}

// Stops at the first entry whose two addresses differ. Type information with no type list, such as
// one holding only tag descriptions, counts as not optimized, and so does one whose entries all
// have equal addresses.
bool isOptimized(const Object& typeInfo) {
    if (!typeInfo.varTypes) return false;
    for (const auto& block : typeInfo.varTypes->blocks)
        for (const VarType& type : block) {
            auto [optimized, standard] = addresses(type);
            if (optimized != standard) return true;
        }
    return false;
}

bool flattenMembers(const Object& typeInfo, const TypeInfoLookup& lookup,
                    std::vector<MemberEntry>& members, std::string& fault) {
    // The vector is cleared first. On failure it keeps the members appended before the failure,
    // and fault is written only then.
    members.clear();
    Flattener flattener(lookup, members);
    if (flattener.flatten(typeInfo, "", {}, 0)) return true;
    fault = flattener.fault;
    return false;
}

}  // namespace ludmark::s7plus
