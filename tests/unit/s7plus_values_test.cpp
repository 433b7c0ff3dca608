// The values of typed reads as real CPUs answer them, item by item as the decoders written by
// others read them, and turned into the bytes a standard-access block holds for each type.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plc/s7commplus/messages.h"
#include "plc/s7commplus/typed_values.h"
#include "support/s7plus_frames.h"
#include "values/texts_and_times.h"

namespace ludmark::s7plus {
namespace {

using testing::fixtureMessage;

// Checks the typed-value layer of the S7CommPlus client against captured frames of one read of
// every type, with s1511 the fixture folder of those frames. The table from allTypes drives three
// of the tests. The request test parses the frame and compares its forty addresses with the table.
// The answer test compares each value's datatype, flags and numbers. The conversion tests feed the
// answered values through standardBytes into the byte layout of a standard-access block. Other
// tests carry each channel type through typedValue, writeValue, readValue and back, check the
// reasons standardBytes gives when it refuses, and map softdatatypes to channel types.
const std::string s1511 = "pcap/S7-1511-opc-request-all-types/";

// Builds count numbers, all zero but the first, in the shape the answer gives array values. count
// must be at least 1 because element 0 is written. For example, sized(256, 254) gives 254 followed
// by 255 zeros.
std::vector<uint64_t> sized(size_t count, uint64_t first) {
    std::vector<uint64_t> values(count, 0);
    values[0] = first;
    return values;
}

// One row of the all-types read. It holds the request's address for the item (LID path and symbol
// CRC) and what the answer holds for it (datatype, flags and numbers).
struct AllTypesItem {
    // The item number is 1-based and shared by the request's address list and the answer's value
    // list, so the tests index both with item - 1.
    uint32_t item;
    // One LID for a top-level member, or two when the read names one part of a structure, as {18,
    // 11} names sub-LID 11 of LID 18.
    std::vector<uint32_t> lids;
    uint32_t symbolCrc;
    std::string name;  // in DB6's symbol table
    Datatype type;
    // Compared whole with the answer's flags, and through arrayFlag with isArray().
    uint8_t flags;
    // Every number the answer holds, in wire order: one for a scalar and one per element for an
    // array, so Array_Byte has 11 and String has 256.
    std::vector<uint64_t> values;
};

// The read of every type of the optimized DB6 of a CPU 1511 FW V1.0: the request's addresses
// and the answer's values.
const std::vector<AllTypesItem>& allTypes() {
    // A function-local static, built on the first call and shared by every test. Item numbers must
    // run from 1 to the table's size without gaps, because the tests compare sizes with the table
    // and then index by item - 1.
    static const std::vector<AllTypesItem> items = {
        {1, {22}, 0x8db85e63, "Array_Byte", Datatype::Byte, 0x90, sized(11, 0)},
        {2, {16}, 0x0d81d0c8, "Bool", Datatype::Bool, 0x80, {0}},
        {3, {18, 11}, 0xf90dcacf, "DTL (sub-LID 11)", Datatype::USInt, 0x80, {1}},
        {4, {18, 13}, 0xf7df6597, "DTL (sub-LID 13)", Datatype::USInt, 0x80, {0}},
        {5, {18, 14}, 0xf393522f, "DTL (sub-LID 14)", Datatype::USInt, 0x80, {0}},
        {6, {18, 10}, 0xf283a441, "DTL (sub-LID 10)", Datatype::USInt, 0x80, {1}},
        {7, {130, 12}, 0x98d5b4df, "Struct.Struct_Byte", Datatype::Byte, 0x80, {0}},
        {8, {130, 11}, 0x8667fe6e, "Struct.Struct_Word", Datatype::Word, 0x80, {0}},
        {9, {18, 16}, 0xf4d39366, "DTL (sub-LID 16)", Datatype::UDInt, 0x80, {0}},
        {10, {18, 15}, 0xe5511eed, "DTL (sub-LID 15)", Datatype::USInt, 0x80, {0}},
        {11, {18, 12}, 0x67633515, "DTL (sub-LID 12)", Datatype::USInt, 0x80, {5}},
        {12, {18, 9}, 0xb258a654, "DTL (sub-LID 9)", Datatype::UInt, 0x80, {1970}},
        {13, {13}, 0x5c307696, "Byte2", Datatype::Byte, 0x80, {0}},
        {14, {28}, 0xfa3c996b, "Char", Datatype::USInt, 0x80, {32}},
        {15, {19}, 0x86d77e7b, "Date", Datatype::UInt, 0x80, {0}},
        {16, {32}, 0xff1cf5dc, "Date_1", Datatype::UInt, 0x80, {0}},
        {17, {33}, 0x0378e310, "Date_And_Time", Datatype::USInt, 0x90, {144, 1, 1, 0, 0, 0, 0, 2}},
        {18, {17}, 0x706cb28d, "DInt", Datatype::DInt, 0x80, {0}},
        {19, {31}, 0x25a0e4e3, "DWord", Datatype::DWord, 0x80, {0}},
        {20, {88}, 0x877be72b, "Int", Datatype::Int, 0x80, {0}},
        {21, {15}, 0xc1d9fc80, "Integer", Datatype::Int, 0x80, {0}},
        {22, {89}, 0x57657509, "LDT", Datatype::Timestamp, 0x80, {0}},
        {23, {90}, 0x71634362, "LInt", Datatype::LInt, 0x80, {0}},
        {24, {91}, 0x87a34489, "LReal", Datatype::LReal, 0x80, {0}},
        {25, {92}, 0x12e27070, "LTime", Datatype::Timespan, 0x80, {0}},
        {26, {93}, 0xc34f54fc, "LTime_Of_Day", Datatype::ULInt, 0x80, {0}},
        {27, {94}, 0x5d476518, "LWord", Datatype::LWord, 0x80, {0}},
        {28, {120}, 0xc856af6a, "Real", Datatype::Real, 0x80, {0}},
        {29, {127}, 0x9651541e, "S5Time", Datatype::Word, 0x80, {0}},
        {30, {128}, 0x20bf3d47, "SInt", Datatype::SInt, 0x80, {0}},
        {31, {129}, 0x340a3efe, "String", Datatype::USInt, 0x90, sized(256, 254)},
        {32, {131}, 0x73de7558, "Time", Datatype::DInt, 0x80, {0}},
        {33, {132}, 0x14afe959, "Time_Of_Day", Datatype::UDInt, 0x80, {0}},
        {34, {133}, 0x7d8948d6, "UDInt", Datatype::UDInt, 0x80, {0}},
        {35, {134}, 0x43d2c871, "UInt", Datatype::UInt, 0x80, {0}},
        {36, {135}, 0xca55ebff, "ULInt", Datatype::ULInt, 0x80, {0}},
        {37, {139}, 0x9b8995da, "USInt", Datatype::USInt, 0x80, {0}},
        {38, {140}, 0x705fcb25, "Word", Datatype::Word, 0x80, {0}},
        {39, {10}, 0x201a6c31, "Word0", Datatype::Word, 0x80, {0}},
        {40, {11}, 0xb233c3e7, "Word1", Datatype::Word, 0x80, {0}},
    };
    return items;
}

// Parses the captured request of sequence 9 and checks its header and its 32-byte integrity
// digest. It then checks that each address lies in DB6's actual values and carries the table's LID
// path and symbol CRC.
TEST(S7PlusValues, TheReadOfEveryTypeAsksForFortyItemsOfDb6ByTheirLids) {
    GetMultiVariablesRequest request;
    std::string fault;
    ASSERT_TRUE(
        parse(fixtureMessage(s1511 + "f062_seq09_GetMultiVariables_req.hex"), request, fault))
        << fault;
    EXPECT_EQ(request.header.sessionId, 902u);
    EXPECT_EQ(request.header.sequence, 9);
    EXPECT_EQ(request.integrity.id, 7u);
    EXPECT_EQ(request.integrity.digest.size(), 32u);
    // ASSERT rather than EXPECT, because the loop indexes the addresses by item number and must
    // not run past a shorter list.
    ASSERT_EQ(request.addresses.size(), allTypes().size());
    for (const AllTypesItem& item : allTypes()) {
        SCOPED_TRACE(item.name);
        const ItemAddress& address = request.addresses[item.item - 1];
        // All forty items lie in the one block, addressed as the data-block base plus the block
        // number 6.
        EXPECT_EQ(address.area, ids::dataBlockBase + 6);
        EXPECT_EQ(address.subArea, ids::dbValueActual);
        EXPECT_EQ(address.lids, item.lids);
        EXPECT_EQ(address.symbolCrc, item.symbolCrc);
    }
}

// The two decoders disagree on this answer. Its values carry datatype flags 0x80 (a scalar) and
// 0x90 (an array): the second decoder takes only exactly 0x10 for an array, reads item 1's
// element count 11 as its value and stops after 19 of 522 bytes. The bytes are an array of 11
// BYTEs, and 39 items more follow it, as the first decoder reads them: this client tests the
// array bit alone and follows the bytes.
TEST(S7PlusValues, EveryValueOfTheReadOfEveryTypeAsTheBytesHoldIt) {
    GetMultiVariablesResponse response;
    std::string fault;
    ASSERT_TRUE(
        parse(fixtureMessage(s1511 + "f064_seq09_GetMultiVariables_res.hex"), response, fault))
        << fault;
    // Return value 0 and no error entries, so every item was answered and values holds all forty.
    EXPECT_EQ(response.returnValue, 0u);
    EXPECT_TRUE(response.errors.empty());
    // 16 is the request's integrity id 7 plus its sequence number 9, the rule that the pairing
    // test below checks over six exchanges.
    EXPECT_EQ(response.integrity.id, 16u);
    // ASSERT for the same reason as in the request test: the loop indexes values by item - 1.
    ASSERT_EQ(response.values.size(), allTypes().size());
    for (const AllTypesItem& item : allTypes()) {
        SCOPED_TRACE(item.name);
        const ItemValue& value = response.values[item.item - 1];
        EXPECT_EQ(value.item, item.item);
        EXPECT_EQ(value.value.type, item.type);
        EXPECT_EQ(value.value.flags, item.flags);
        // isArray() must follow the array bit alone, so 0x90 counts as an array even though other
        // flag bits are set with it.
        EXPECT_EQ(value.value.isArray(), (item.flags & arrayFlag) != 0);
        // An array keeps every element. Item 1 gives 11 zeros, and item 31 (String) gives 254
        // followed by 255 zeros.
        EXPECT_EQ(value.value.numbers, item.values);
    }
}

// Six request/answer pairs, sequences 4 to 9. For each pair, the answer repeats the request's
// sequence and its integrity id is the request's id plus that sequence.
TEST(S7PlusValues, AnAnswersIntegrityIdIsItsRequestsPlusTheSequenceNumber) {
    const std::pair<std::string, std::string> pairs[] = {
        {"f029_seq04_GetMultiVariables_req.hex", "f031_seq04_GetMultiVariables_res.hex"},
        {"f035_seq05_GetMultiVariables_req.hex", "f037_seq05_GetMultiVariables_res.hex"},
        {"f041_seq06_GetMultiVariables_req.hex", "f043_seq06_GetMultiVariables_res.hex"},
        {"f047_seq07_GetMultiVariables_req.hex", "f049_seq07_GetMultiVariables_res.hex"},
        {"f053_seq08_GetMultiVariables_req.hex", "f055_seq08_GetMultiVariables_res.hex"},
        {"f062_seq09_GetMultiVariables_req.hex", "f064_seq09_GetMultiVariables_res.hex"},
    };
    for (const auto& [requestName, answerName] : pairs) {
        SCOPED_TRACE(requestName);
        GetMultiVariablesRequest request;
        GetMultiVariablesResponse response;
        std::string fault;
        ASSERT_TRUE(parse(fixtureMessage(s1511 + requestName), request, fault)) << fault;
        ASSERT_TRUE(parse(fixtureMessage(s1511 + answerName), response, fault)) << fault;
        EXPECT_EQ(response.header.sequence, request.header.sequence);
        // The integrity ids are optional, so both must be present before they are dereferenced
        // below.
        ASSERT_TRUE(request.integrity.id && response.integrity.id);
        EXPECT_EQ(*response.integrity.id, *request.integrity.id + request.header.sequence);
    }
}

// Finds an answered value by its table name, going through item - 1 into response.values. at()
// throws if the answer holds fewer values, and an unknown name throws runtime_error; either fails
// the calling test rather than returning another item.
const ItemValue& allTypesValue(const GetMultiVariablesResponse& response, const std::string& name) {
    for (const AllTypesItem& item : allTypes())
        if (item.name == name) return response.values.at(item.item - 1);
    throw std::runtime_error("no item " + name);
}

// Thirteen answered values become the bytes their variables take in a standard-access block. Each
// answered number becomes one byte or a big-endian group of bytes, depending on the type.
TEST(S7PlusValues, TheAnsweredValuesBecomeTheBytesAStandardBlockHolds) {
    GetMultiVariablesResponse response;
    std::string fault;
    ASSERT_TRUE(
        parse(fixtureMessage(s1511 + "f064_seq09_GetMultiVariables_res.hex"), response, fault));
    // item names the table row, and type and size describe the block variable the bytes must fill.
    struct Case {
        std::string item;
        ValueType type;
        int32_t size;
        std::vector<uint8_t> bytes;
    };
    // The answer's 256 USInt numbers, 254 followed by zeros, must come out as these 256 bytes one
    // for one.
    std::vector<uint8_t> string254(256, 0);
    string254[0] = 254;
    // Char's 32 becomes 0x20. Date_And_Time's eight numbers, 144, 1, 1, 0, 0, 0, 0, 2, become
    // eight bytes starting 0x90, since 144 is 0x90 and each number fills one byte.
    const Case cases[] = {
        {"Bool", ValueType::Bool, 1, {0}},
        {"Char", ValueType::Char, 1, {0x20}},
        {"Date", ValueType::Date, 2, {0, 0}},
        {"Date_And_Time", ValueType::Dt, 8, {0x90, 1, 1, 0, 0, 0, 0, 2}},
        {"DInt", ValueType::Dint, 4, {0, 0, 0, 0}},
        {"LDT", ValueType::Ldt, 8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"LTime", ValueType::Ltime, 8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"LTime_Of_Day", ValueType::Ltod, 8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"Real", ValueType::Real, 4, {0, 0, 0, 0}},
        {"S5Time", ValueType::S5time, 2, {0, 0}},
        {"Time_Of_Day", ValueType::Tod, 4, {0, 0, 0, 0}},
        {"USInt", ValueType::Byte, 1, {0}},
        {"String", ValueType::String, 256, string254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        std::vector<uint8_t> bytes;
        std::string reason;
        EXPECT_TRUE(
            standardBytes(allTypesValue(response, c.item).value, c.type, c.size, bytes, reason))
            << reason;
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Builds a DTL from its parts, which the read answered as separate items. Each part is found in
// the table by its sub-LID name. The twelve bytes follow sub-LID order: part 9 takes two bytes
// (UInt 1970 = 7 × 256 + 178 gives 0x07 0xb2), parts 10 to 15 take one byte each (1, 1, 5, 0, 0,
// 0), and part 16 takes four zero bytes.
TEST(S7PlusValues, ADtlReadByItsPartsIsTheTwelveBytesOfItsMoment) {
    GetMultiVariablesResponse response;
    std::string fault;
    ASSERT_TRUE(
        parse(fixtureMessage(s1511 + "f064_seq09_GetMultiVariables_res.hex"), response, fault));
    Value dtl;
    // A Struct whose members are keyed by sub-LID number, the keys standardBytes looks the parts
    // up by. An empty struct is refused for lacking part 9.
    dtl.type = Datatype::Struct;
    for (uint32_t part = firstDtlPart; part < firstDtlPart + dtlParts; ++part)
        dtl.members.push_back(
            {part, allTypesValue(response, "DTL (sub-LID " + std::to_string(part) + ")").value});
    std::vector<uint8_t> bytes;
    std::string reason;
    // ASSERT, because decodePointInTime below reads twelve bytes through bytes.data().
    ASSERT_TRUE(standardBytes(dtl, ValueType::Dtl, 12, bytes, reason)) << reason;
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x07, 0xb2, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0}));
    ValueChannel channel;
    channel.type = ValueType::Dtl;
    channel.size = 12;
    // decodePointInTime reads the twelve bytes through the channel's type and size. The 5 of part
    // 12 does not show in the text.
    EXPECT_EQ(decodePointInTime(channel, bytes.data()).text, "1970-01-01T00:00:00.000");
}

// Each case's bytes go through typedValue into a Value of the expected datatype, then through
// writeValue and readValue over the wire encoding. standardBytes must then rebuild exactly the
// starting bytes. left() of 0 proves the read took exactly what was written.
TEST(S7PlusValues, EachTypeTravelsAsOneDatatypeAndComesBackToItsBytes) {
    struct Case {
        ValueType type;
        std::vector<uint8_t> bytes;
        Datatype datatype;
    };
    // Edge values for the encodings. Int's 0xff38 is -200, Time's 0x80000000 is the most negative
    // 32-bit number, Lint's is the most negative 64-bit number plus one, and Ulint is all ones.
    // WCHAR and WSTRING both travel as Datatype UInt, and DTL as a Struct.
    const Case cases[] = {
        {ValueType::Bool, {1}, Datatype::Bool},
        {ValueType::Sint, {0x85}, Datatype::SInt},
        {ValueType::Int, {0xff, 0x38}, Datatype::Int},
        {ValueType::Wchar, {0x20, 0xac}, Datatype::UInt},
        {ValueType::Dint, {0xff, 0xff, 0xfc, 0x18}, Datatype::DInt},
        {ValueType::Udint, {0xfe, 0xdc, 0xba, 0x98}, Datatype::UDInt},
        {ValueType::Time, {0x80, 0, 0, 0}, Datatype::DInt},
        {ValueType::Real, {0x42, 0xf6, 0xe9, 0x79}, Datatype::Real},
        {ValueType::Lint, {0x80, 0, 0, 0, 0, 0, 0, 1}, Datatype::LInt},
        {ValueType::Ulint, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, Datatype::ULInt},
        {ValueType::Ltime, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x9c}, Datatype::Timespan},
        {ValueType::Ldt, {0x18, 0x83, 0x5e, 0x3c, 0x6f, 0x4f, 0x30, 0x00}, Datatype::Timestamp},
        {ValueType::Lreal, {0x40, 0x09, 0x21, 0xfb, 0x54, 0x44, 0x2d, 0x18}, Datatype::LReal},
        {ValueType::Wstring, {0, 2, 0, 1, 0x00, 0x41, 0, 0}, Datatype::UInt},
        {ValueType::Dtl,
         {0x07, 0xea, 12, 16, 4, 10, 15, 2, 0x32, 0xe7, 0x6b, 0xc0},
         Datatype::Struct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(typeName(c.type));
        Value value = typedValue(c.type, c.bytes);
        EXPECT_EQ(value.type, c.datatype);
        // Through the wire and back: the signed types' VLQs and the nine-byte 64-bit numbers.
        Writer writer;
        writeValue(writer, value);
        Reader reader(writer.bytes);
        Value read = readValue(reader);
        EXPECT_EQ(reader.fault(), "");
        EXPECT_EQ(reader.left(), 0u);
        std::vector<uint8_t> bytes;
        std::string reason;
        // The size passed is the case's byte count, so the conversion must fill exactly as many
        // bytes as typedValue started from.
        EXPECT_TRUE(standardBytes(read, c.type, int32_t(c.bytes.size()), bytes, reason)) << reason;
        EXPECT_EQ(bytes, c.bytes);
    }
}

// standardBytes returns false when a Value's datatype, length, shape or parts do not fit the
// channel type, with a reason that names what the CPU sent. The bytes output is not checked after
// a refusal.
TEST(S7PlusValues, AValueOfAnotherDatatypeThanTheTypeIsToldNotGuessed) {
    struct Case {
        Value value;
        ValueType type;
        int32_t size;
        std::string reason;
    };
    // The four-number USInt array is refused against a STRING of 12 bytes, so its reason counts 4
    // bytes. A single USInt, an array where a scalar belongs, and a struct without part 9 each get
    // their own wording.
    const Case cases[] = {
        {makeValue(Datatype::DInt, 5), ValueType::Real, 4, "the CPU sent a DInt for a REAL"},
        {makeArray(Datatype::USInt, {10, 2, 'a', 'b'}), ValueType::String, 12,
         "the CPU sent 4 bytes for a STRING of 12"},
        {makeValue(Datatype::USInt, 3), ValueType::String, 12, "the CPU sent a USInt for a STRING"},
        {makeArray(Datatype::Word, {1, 2}), ValueType::Word, 2,
         "the CPU sent an array of Word for a WORD"},
        {makeStruct(0, {}), ValueType::Dtl, 12, "the CPU sent a DTL without its part 9"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string reason;
        EXPECT_FALSE(standardBytes(c.value, c.type, c.size, bytes, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

// A text Value for a WSTRING of 12 bytes is written as a header of two big-endian 16-bit words,
// then UTF-16 big-endian units. The header here is 4 and 4: 12 bytes minus the 4 of the header
// leave room for four units, and the text fills all four.
TEST(S7PlusValues, AWStringSentAsTextGetsTheHeaderOfItsMember) {
    std::vector<uint8_t> bytes;
    std::string reason;
    // "Ä€😀" in UTF-8, as a WSTRING[4]: U+1F600 takes two UTF-16 words.
    ASSERT_TRUE(standardBytes(makeText("\xc3\x84\xe2\x82\xac\xf0\x9f\x98\x80"), ValueType::Wstring,
                              12, bytes, reason));
    EXPECT_EQ(bytes,
              (std::vector<uint8_t>{0, 4, 0, 4, 0x00, 0xc4, 0x20, 0xac, 0xd8, 0x3d, 0xde, 0x00}));
}

// channelType returns the channel type of a softdatatype, or nullopt with a reason. A type it
// knows by name is named in the reason (31 as IEC_TIMER), and an unknown number is quoted as a
// number. USInt maps to the Byte channel type.
TEST(S7PlusValues, TypesWithoutAChannelTypeSayWhich) {
    std::string reason;
    EXPECT_EQ(channelType(softDatatype::dtl, reason), ValueType::Dtl);
    EXPECT_EQ(channelType(softDatatype::usint, reason), ValueType::Byte);
    EXPECT_EQ(channelType(31, reason), std::nullopt);
    EXPECT_EQ(reason, "IEC_TIMER has no channel type");
    EXPECT_EQ(channelType(200, reason), std::nullopt);
    EXPECT_EQ(reason, "softdatatype 200 has no channel type");
}

}  // namespace
}  // namespace ludmark::s7plus
