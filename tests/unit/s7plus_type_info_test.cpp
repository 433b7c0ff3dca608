// A block's type information as an S7-1500 sends it, decoded field by field as the two decoders
// written by others read the same bytes, and its members flattened to the paths and LIDs by
// which TIA Portal reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plc/s7commplus/messages.h"
#include "plc/s7commplus/type_info.h"
#include "plc/s7commplus/typed_values.h"
#include "support/s7plus_frames.h"

namespace ludmark::s7plus {
namespace {

using testing::fixtureBytes;
using testing::fixtureMessage;

// The DB41 fixture is an answer's body alone, from its return value on. The header put before it
// (version 2, an Explore answer, sequence number 1) is the one the first of the two decoders was
// given too.
Message db41Answer() {
    // These ten bytes come before the fixture's body. The rebuild test compares against this same
    // data, so the header must also come back byte for byte.
    std::vector<uint8_t> data = {0x32, 0x00, 0x00, 0x04, 0xbb, 0x00, 0x00, 0x00, 0x01, 0x34};
    std::vector<uint8_t> body = fixtureBytes("gijzelaerr/s7_1500_db41_explore_typeinfo_body.hex");
    data.insert(data.end(), body.begin(), body.end());
    return {version2, data};
}

// EXPECT rather than ASSERT lets a failed parse be reported while the partly filled response is
// still returned to the caller.
ExploreResponse parsedDb41() {
    ExploreResponse response;
    std::string fault;
    EXPECT_TRUE(parse(db41Answer(), response, fault)) << fault;
    return response;
}

// A reference cannot be returned from an ASSERT, so this throws instead. Google Test reports the
// uncaught exception as the test's failure.
const Object& db41TypeInfo(const ExploreResponse& response) {
    std::vector<const Object*> found = typeInfoObjects(response.objects);
    if (found.size() != 1) throw std::runtime_error("DB41's type information is not alone");
    return *found[0];
}

TEST(S7PlusTypeInfo, Db41sAnswerHoldsTheContainerWithTheBlocksTypeInformation) {
    ExploreResponse response = parsedDb41();
    EXPECT_EQ(response.returnValue, 0u);
    EXPECT_EQ(response.exploreId, 201u);
    EXPECT_EQ(response.integrityId, 12u);
    ASSERT_EQ(response.objects.size(), 1u);
    EXPECT_EQ(response.objects[0].relationId, 537u);  // the type-information container
    EXPECT_EQ(response.objects[0].classId, 534u);
    // The type information sits inside the container, objects[0], and is found there by
    // typeInfoObjects.
    const Object& typeInfo = db41TypeInfo(response);
    EXPECT_EQ(typeInfo.relationId, 0x92000029u);  // DB41's type information
    EXPECT_EQ(typeInfo.classId, 511u);
    struct Expected {
        uint32_t id;
        Datatype type;
        uint64_t value;
    };
    // Ten attributes here and the container's name make the 11 both decoders agree on; 529 and
    // 410 are 64-bit numbers of nine VLQ bytes.
    const Expected attributes[] = {
        {233, Datatype::WString, 0},   {392, Datatype::DWord, 2147483651u},
        {404, Datatype::UDInt, 0},     {529, Datatype::ULInt, 7035585495076238120u},
        {1502, Datatype::UDInt, 976},  {1503, Datatype::DInt, 1},
        {611, Datatype::Struct, 1542}, {410, Datatype::ULInt, 1794938753582071700u},
        {412, Datatype::Word, 1},      {413, Datatype::UDInt, 0},
    };
    // Attributes are compared by position, so their order in the answer must match this table.
    ASSERT_EQ(typeInfo.attributes.size(), std::size(attributes));
    for (size_t index = 0; index < std::size(attributes); ++index) {
        const Attribute& attribute = typeInfo.attributes[index];
        SCOPED_TRACE(attribute.id);
        EXPECT_EQ(attribute.id, attributes[index].id);
        EXPECT_EQ(attribute.value.type, attributes[index].type);
        // Struct attributes are checked by structId, and WString attributes get no value check at
        // all.
        if (attribute.value.type == Datatype::Struct) {
            EXPECT_EQ(attribute.value.structId, attributes[index].value);
        } else if (attribute.value.type != Datatype::WString) {
            EXPECT_EQ(attribute.value.numbers.at(0), attributes[index].value);
        }
    }
    // Attribute 611's struct has three members. Its first holds 976, the same value as attribute
    // 1502.
    const Attribute* sizes = findAttribute(typeInfo.attributes, 611);
    ASSERT_NE(sizes, nullptr);
    ASSERT_EQ(sizes->value.members.size(), 3u);
    EXPECT_EQ(sizes->value.members[0].value.numbers.at(0), 976u);
    EXPECT_EQ(sizes->value.members[2].value.numbers.at(0), 4u);
}

TEST(S7PlusTypeInfo, EveryOneOfDb41s37EntriesAsBothDecodersReadThem) {
    struct Expected {
        std::string name;
        uint32_t lid;
        uint32_t crc;
        uint8_t softDatatype;
        uint16_t attributeFlags;
        uint32_t optimized;
        uint32_t standard;
        int32_t lowerBound;
        uint32_t count;
        uint16_t stringLength;
        uint32_t structRelationId;
    };
    const Expected entries[] = {
        {"vBool", 9, 2497954152u, 1, 0x8ac0, 0, 0, 0, 0, 0, 0x00000000u},
        {"vByte", 10, 1551264209u, 2, 0x8ac0, 1, 1, 0, 0, 0, 0x00000000u},
        {"vWord", 11, 1478704601u, 4, 0x8ac0, 2, 2, 0, 0, 0, 0x00000000u},
        {"vDWord", 12, 2241243974u, 6, 0x8ac0, 4, 4, 0, 0, 0, 0x00000000u},
        {"vLWord", 13, 109020512u, 51, 0x8ac0, 8, 8, 0, 0, 0, 0x00000000u},
        {"vSInt", 14, 628285252u, 55, 0x8ac0, 16, 16, 0, 0, 0, 0x00000000u},
        {"vUSInt", 15, 41507052u, 52, 0x8ac0, 17, 17, 0, 0, 0, 0x00000000u},
        {"vInt", 16, 4189373486u, 5, 0x8ac0, 18, 18, 0, 0, 0, 0x00000000u},
        {"vUInt", 17, 774383147u, 53, 0x8ac0, 20, 20, 0, 0, 0, 0x00000000u},
        {"vDInt", 18, 2643549534u, 7, 0x8ac0, 22, 22, 0, 0, 0, 0x00000000u},
        {"vUDInt", 19, 1664849448u, 54, 0x8ac0, 26, 26, 0, 0, 0, 0x00000000u},
        {"vLInt", 20, 2699644180u, 50, 0x8ac0, 30, 30, 0, 0, 0, 0x00000000u},
        {"vULInt", 21, 2279787196u, 49, 0x8ac0, 38, 38, 0, 0, 0, 0x00000000u},
        {"vReal", 22, 4109140414u, 8, 0x8ac0, 46, 46, 0, 0, 0, 0x00000000u},
        {"vLReal", 23, 265806239u, 48, 0x8ac0, 50, 50, 0, 0, 0, 0x00000000u},
        {"vS5Time", 24, 3012097818u, 12, 0x8ac0, 58, 58, 0, 0, 0, 0x00000000u},
        {"vTime", 25, 264894060u, 11, 0x8ac0, 60, 60, 0, 0, 0, 0x00000000u},
        {"vLTime", 26, 2382852358u, 64, 0x8ac0, 64, 64, 0, 0, 0, 0x00000000u},
        {"vDate", 27, 3117053445u, 9, 0x8ac0, 72, 72, 0, 0, 0, 0x00000000u},
        {"vTod", 28, 1410199263u, 10, 0x8ac0, 74, 74, 0, 0, 0, 0x00000000u},
        {"vLTod", 29, 3535951926u, 65, 0x8ac0, 78, 78, 0, 0, 0, 0x00000000u},
        {"vDt", 30, 510162051u, 14, 0x8ac0, 86, 86, 0, 0, 0, 0x00000000u},
        {"vLdt", 31, 2587542458u, 66, 0x8ac0, 94, 94, 0, 0, 0, 0x00000000u},
        {"vDtl", 32, 292232277u, 67, 0xcac0, 102, 102, 0, 0, 0, 0x02000043u},
        {"vChar", 33, 1026615383u, 3, 0x8ac0, 114, 114, 0, 0, 0, 0x00000000u},
        {"vWChar", 34, 1153636372u, 61, 0x8ac0, 116, 116, 0, 0, 0, 0x00000000u},
        {"vString", 35, 4198652487u, 19, 0x9ac0, 118, 118, 0, 0, 254, 0x00000000u},
        {"vString10", 36, 1099416471u, 19, 0x9ac0, 374, 374, 0, 0, 10, 0x00000000u},
        {"vWString", 37, 3841824494u, 62, 0x9ac0, 386, 386, 0, 0, 254, 0x00000000u},
        {"vWString10", 38, 1607301548u, 62, 0x9ac0, 898, 898, 0, 0, 10, 0x00000000u},
        {"vStruct", 39, 3100249165u, 17, 0xcac0, 922, 922, 0, 0, 0, 0x92010029u},
        {"aBool", 40, 4038348915u, 1, 0xaac0, 926, 926, 0, 10, 0, 0x00000000u},
        {"aInt", 41, 2104777703u, 5, 0xaac0, 928, 928, -2, 5, 0, 0x00000000u},
        {"aInt2d", 42, 3018416153u, 5, 0xbac0, 938, 938, 0, 6, 0, 0x00000000u},
        {"aString", 43, 200724227u, 19, 0xaac0, 950, 950, 0, 2, 8, 0x00000000u},
        {"aBool2d", 44, 580513069u, 1, 0xbac0, 970, 970, 0, 15, 0, 0x00000000u},
        {"aAfter2d", 45, 200244038u, 5, 0x8ac0, 974, 974, 0, 0, 0, 0x00000000u},
    };
    ExploreResponse response = parsedDb41();
    const Object& typeInfo = db41TypeInfo(response);
    ASSERT_TRUE(typeInfo.varTypes && typeInfo.varNames);
    std::vector<VarType> types;
    // Types and names arrive split into blocks. They are joined in order so that index i names and
    // types the same entry.
    for (const auto& block : typeInfo.varTypes->blocks)
        types.insert(types.end(), block.begin(), block.end());
    std::vector<std::string> names;
    for (const auto& block : typeInfo.varNames->blocks)
        names.insert(names.end(), block.begin(), block.end());
    ASSERT_EQ(types.size(), std::size(entries));
    ASSERT_EQ(names.size(), std::size(entries));
    for (size_t index = 0; index < std::size(entries); ++index) {
        const Expected& expected = entries[index];
        const VarType& type = types[index];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(names[index], expected.name);
        EXPECT_EQ(type.lid, expected.lid);
        EXPECT_EQ(type.symbolCrc, expected.crc);
        EXPECT_EQ(type.softDatatype, expected.softDatatype);
        EXPECT_EQ(type.attributeFlags, expected.attributeFlags);
        // Plain entries keep both addresses in shortOffsets. For example, vByte has 1 and 1.
        // String entries must therefore be non-plain, since their shortOffsets[0] is checked
        // against the string length further down.
        bool plain = type.offsetInfoType() == offsetInfo::plain;
        EXPECT_EQ(plain ? type.shortOffsets[0] : type.optimizedAddress, expected.optimized);
        EXPECT_EQ(plain ? type.shortOffsets[1] : type.nonOptimizedAddress, expected.standard);
        // Lower bound and element count are checked only for entries whose offset information is
        // the array kind.
        if (type.offsetInfoType() == offsetInfo::array) {
            EXPECT_EQ(type.lowerBound, expected.lowerBound);
            EXPECT_EQ(type.elementCount, expected.count);
        }
        if (expected.stringLength) {
            EXPECT_EQ(type.shortOffsets[0], expected.stringLength);
        }
        EXPECT_EQ(type.structRelationId, expected.structRelationId);
    }
    // The two multi-dimensional arrays: their dimensions, the last declared first.
    EXPECT_EQ(types[33].dimensionCounts, (std::array<uint32_t, 6>{3, 2, 0, 0, 0, 0}));
    EXPECT_EQ(types[35].dimensionCounts, (std::array<uint32_t, 6>{5, 3, 0, 0, 0, 0}));
}

TEST(S7PlusTypeInfo, Db41sAnswerIsBuiltAgainByteForByte) {
    Message answer = db41Answer();
    // build re-encodes the parsed response. Only the bytes are compared, not the version.
    EXPECT_EQ(build(parsedDb41()).data, answer.data);
}

TEST(S7PlusTypeInfo, Db41sMembersHaveThePathsAndLidsOfTiaPortalsAccessIds) {
    ExploreResponse response = parsedDb41();
    std::vector<MemberEntry> members;
    std::string fault;
    // The structure vStruct's own type information was cut from the fixture: it is missing.
    ASSERT_TRUE(flattenMembers(
        db41TypeInfo(response), [](uint32_t) { return nullptr; }, members, fault))
        << fault;
    auto find = [&](const std::string& path) -> const MemberEntry* {
        for (const MemberEntry& member : members)
            if (member.path == path) return &member;
        return nullptr;
    };
    // The LID lists below come from TIA Portal's table of DB41.
    struct Row {
        std::string path;
        std::vector<uint32_t> lids;  // TIA's access id: the LID, then the element's index
    };
    // From TIA Portal's table of DB41: BOOL rows of a two-dimensional array start on a byte of
    // their own, so [1,0] is index 8.
    const Row rows[] = {
        {"aBool[0]", {0x28, 0}},
        {"aBool[9]", {0x28, 9}},
        {"aInt[-2]", {0x29, 0}},
        {"aInt[2]", {0x29, 4}},
        {"aInt2d[0,0]", {0x2a, 0}},
        {"aInt2d[1,2]", {0x2a, 5}},
        {"aString[0]", {0x2b, 0}},
        {"aBool2d[0,0]", {0x2c, 0}},
        {"aBool2d[0,4]", {0x2c, 4}},
        {"aBool2d[1,0]", {0x2c, 8}},
        {"aBool2d[1,4]", {0x2c, 0xc}},
        {"aBool2d[2,0]", {0x2c, 0x10}},
        {"aBool2d[2,4]", {0x2c, 0x14}},
        {"aAfter2d", {0x2d}},
        {"vBool", {9}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const MemberEntry* member = find(row.path);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->lids, row.lids);
    }
    // 31 elementary members, the structure without its type, 10 + 5 + 6 + 2 + 15 array elements.
    EXPECT_EQ(members.size(), 31u + 1u + 38u);
    // aBool2d's rows hold 0 to 4, so the bits that fill each row's byte give no member.
    EXPECT_EQ(find("aBool2d[0,5]"), nullptr);
}

// A string's size is its length plus 2. vString10 is 10 + 2 = 12, a WString doubles that to (10 +
// 2) * 2 = 24, and aString[1] is 8 + 2 = 10.
TEST(S7PlusTypeInfo, MembersGetTheirChannelTypeSizeOrTheReasonTheyHaveNone) {
    ExploreResponse response = parsedDb41();
    std::vector<MemberEntry> members;
    std::string fault;
    ASSERT_TRUE(flattenMembers(
        db41TypeInfo(response), [](uint32_t) { return nullptr; }, members, fault));
    struct Row {
        std::string path;
        std::optional<ValueType> type;
        int32_t size;
        int32_t stringLength;
    };
    const Row rows[] = {
        {"vBool", ValueType::Bool, 1, 0},
        {"vUSInt", ValueType::Byte, 1, 0},
        {"vLWord", ValueType::Lword, 8, 0},
        {"vS5Time", ValueType::S5time, 2, 0},
        {"vLTod", ValueType::Ltod, 8, 0},
        {"vDt", ValueType::Dt, 8, 0},
        {"vDtl", ValueType::Dtl, 12, 0},
        {"vWChar", ValueType::Wchar, 2, 0},
        {"vString", ValueType::String, 256, 254},
        {"vString10", ValueType::String, 12, 10},
        {"vWString10", ValueType::Wstring, 24, 10},
        {"aString[1]", ValueType::String, 10, 8},
        {"vStruct", std::nullopt, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        auto member = std::find_if(members.begin(), members.end(), [&](const MemberEntry& entry) {
            return entry.path == row.path;
        });
        ASSERT_NE(member, members.end());
        EXPECT_EQ(member->type, row.type);
        EXPECT_EQ(member->size, row.size);
        EXPECT_EQ(member->stringLength, row.stringLength);
        // A member has a reason exactly when it has no channel type, as vStruct does here.
        EXPECT_EQ(member->reason.empty(), row.type.has_value());
    }
}

TEST(S7PlusTypeInfo, AStandardBlockKeepsBothAddressesOfEveryMember) {
    ExploreResponse response = parsedDb41();
    // The block is standard, not optimized. The 37 entries above also carry equal optimized and
    // standard addresses.
    EXPECT_FALSE(isOptimized(db41TypeInfo(response)));
}

// Both decoders disagree here: the second skips the tag description (element 0xa7) that an
// S7-1214 FW V2.2 sends for its flags and leaves its 23 bytes unread. The bytes hold one member,
// MW0, a WORD of LID 9, as the first decoder reads them; this client follows the bytes.
TEST(S7PlusTypeInfo, AnS71200sOldTagDescriptionIsOneMember) {
    // This S7-1200 answer holds three type informations, and the third describes the flags.
    ExploreResponse response;
    std::string fault;
    ASSERT_TRUE(
        parse(fixtureMessage("pcap/S7-1200-Uploading-OB1-TIAV12/f097_seq29_Explore_res.hex"),
              response, fault))
        << fault;
    std::vector<const Object*> typeInfos = typeInfoObjects(response.objects);
    ASSERT_EQ(typeInfos.size(), 3u);
    EXPECT_EQ(typeInfos[2]->relationId, 0x90030000u);  // the flags' type information
    std::vector<MemberEntry> members;
    ASSERT_TRUE(flattenMembers(
        *typeInfos[2], [](uint32_t) { return nullptr; }, members, fault));
    // Following the tag description's 23 bytes gives exactly one member.
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].path, "MW0");
    EXPECT_EQ(members[0].lids, (std::vector<uint32_t>{9}));
    EXPECT_EQ(members[0].type, ValueType::Word);
}

}  // namespace
}  // namespace ludmark::s7plus
