// The S7CommPlus wire format: its variable-length numbers at the edges of their byte counts,
// and decoding that ends in one fault, never a crash or a read past the bytes, for answers cut
// short, counts larger than the answer, nesting without end and elements of no known kind.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "plc/s7commplus/messages.h"
#include "plc/s7commplus/wire.h"

namespace ludmark::s7plus {
namespace {

using Bytes = std::vector<uint8_t>;

// Round-trips numbers through the Writer and Reader variable-length encodings, and feeds
// readValue, readObject and parse malformed bytes. For each malformed input the test expects
// exactly one fault text naming the byte where decoding stopped. Unsigned numbers carry seven bits
// a byte, with the high bit marking that more bytes follow, up to a ninth byte that carries all
// eight bits. Signed numbers use the same scheme but keep the sign in the first byte's 0x40 bit.
// The 32-bit writers and readers must agree with the 64-bit ones over their range, and a value
// fault must also leave the reader reporting no bytes left.
TEST(S7PlusWire, UnsignedNumbersTakeSevenBitsAByteTheLastOfNineTakesEight) {
    struct Case {
        uint64_t value;
        Bytes bytes;
    };
    // 902 = 7 × 128 + 6, so it is written as 0x87 (7, with more to follow) then 0x06. Up to 2^56 -
    // 1 fits eight seven-bit bytes. From 2^56 on, eight leading bytes carry 56 bits and a ninth
    // carries the low eight, so the all-ones value is nine 0xff bytes.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7f}},
        {128, {0x81, 0x00}},
        {902, {0x87, 0x06}},                           // a session id
        {536870912, {0x82, 0x80, 0x80, 0x80, 0x00}},   // a session role
        {0x8a0e0006, {0x88, 0xd0, 0xb8, 0x80, 0x06}},  // DB6's access area
        {0xffffffff, {0x8f, 0xff, 0xff, 0xff, 0x7f}},
        {(uint64_t(1) << 56) - 1, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
        {uint64_t(1) << 56, {0x80, 0xc0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
        {std::numeric_limits<uint64_t>::max(),
         {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Writer writer;
        writer.vlq64(c.value);
        EXPECT_EQ(writer.bytes, c.bytes);
        Reader reader(c.bytes);
        EXPECT_EQ(reader.vlq64(), c.value);
        EXPECT_EQ(reader.left(), 0u);
        // vlq32 must write the same bytes as vlq64 for every value that fits in 32 bits, including
        // 0xffffffff in five bytes.
        if (c.value <= 0xffffffff) {
            Writer writer32;
            writer32.vlq32(uint32_t(c.value));
            EXPECT_EQ(writer32.bytes, c.bytes);
        }
    }
}

// With the sign in 0x40, the first byte keeps six value bits. 63 fits one byte while 64 needs two
// (0x80 0x40). -64 is 0x40, and -65 takes 0xff 0x3f.
TEST(S7PlusWire, SignedNumbersCarryTheirSignInTheFirstBytesBit0x40) {
    struct Case {
        int64_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {63, {0x3f}},
        {64, {0x80, 0x40}},
        {-1, {0x7f}},
        {-64, {0x40}},
        {-65, {0xff, 0x3f}},
        {std::numeric_limits<int32_t>::min(), {0xf8, 0x80, 0x80, 0x80, 0x00}},
        {std::numeric_limits<int32_t>::max(), {0x87, 0xff, 0xff, 0xff, 0x7f}},
        {std::numeric_limits<int64_t>::min(),
         {0xc0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Writer writer;
        writer.signedVlq64(c.value);
        EXPECT_EQ(writer.bytes, c.bytes);
        Reader reader(c.bytes);
        EXPECT_EQ(reader.signedVlq64(), c.value);
        // The 32-bit writer and reader are checked only within int32's range, where they must
        // match the 64-bit bytes exactly.
        if (c.value >= std::numeric_limits<int32_t>::min() &&
            c.value <= std::numeric_limits<int32_t>::max()) {
            Writer writer32;
            writer32.signedVlq32(int32_t(c.value));
            EXPECT_EQ(writer32.bytes, c.bytes);
            Reader reader32(c.bytes);
            EXPECT_EQ(reader32.signedVlq32(), c.value);
        }
    }
}

// A structure holding itself `depth` times, as a hostile answer could nest it.
Bytes nestedStructs(int depth) {
    Bytes bytes;
    for (int level = 0; level < depth; ++level) {
        Bytes head = {0x00, 0x17, 0x00, 0x00, 0x00, 0x01, 0x01};  // a Struct, id 1, member 1:
        bytes.insert(bytes.end(), head.begin(), head.end());
    }
    bytes.push_back(0x00);
    bytes.push_back(0x00);  // Null
    // One zero byte per level closes that structure's members, so depth levels take 8 × depth + 2
    // bytes, 322 for 40.
    bytes.insert(bytes.end(), size_t(depth), 0x00);
    return bytes;
}

TEST(S7PlusWire, AFaultyValueEndsInOneFault) {
    struct Case {
        std::string what;
        Bytes bytes;
        std::string fault;
    };
    // Counts are checked against the bytes left. 0x8f ff ff ff 7f is 4294967295, and 0x85 0x00 is
    // 5 × 128 = 640 for a text of one byte. Forty nested structures fail at byte 224, once 32
    // heads of seven bytes have been read.
    const Case cases[] = {
        {"a UInt cut short", {0x00, 0x03, 0x01}, "the answer ends early at byte 2"},
        {"an array of more elements than bytes",
         {0x10, 0x02, 0x8f, 0xff, 0xff, 0xff, 0x7f},
         "a count of 4294967295 exceeds the bytes left at byte 7"},
        {"a text longer than the answer",
         {0x00, 0x15, 0x85, 0x00, 'a'},
         "a count of 640 exceeds the bytes left at byte 4"},
        {"a number of six bytes",
         {0x00, 0x04, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01},
         "a 32-bit number longer than 5 bytes at byte 7"},
        {"a datatype of no known kind", {0x00, 0x18, 0x00}, "datatype 24 in a value at byte 2"},
        {"a sparse array without its end",
         {0x40, 0x02, 0x01, 0x05, 0x02, 0x06},
         "the answer ends early at byte 6"},
        {"a structure without its end",
         {0x00, 0x17, 0x00, 0x00, 0x00, 0x01, 0x0a, 0x00, 0x02, 0x01},
         "the answer ends early at byte 10"},
        {"structures 40 deep", nestedStructs(40), "nesting deeper than 32 at byte 224"},
        {"an array of structures",
         {0x10, 0x17, 0x00, 0x00, 0x00, 0x01},
         "an array of structures at byte 2"},
        // Found by the fuzz target: elements of no bytes, four thousand million of them.
        {"an array of Null",
         {0x10, 0x00, 0x8f, 0xff, 0xff, 0xff, 0x7f},
         "an array of Null at byte 2"},
        {"a packed structure longer than the answer",
         {0x00, 0x17, 0x02, 0x00, 0x00, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x0c, 0x07},
         "a count of 12 exceeds the bytes left at byte 16"},
    };
    // Each case must end in its one fault, and left() must read 0 afterwards even where bytes
    // remain unread, as with the number that stops at byte 7 with its last byte unread.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader reader(c.bytes);
        readValue(reader);
        EXPECT_EQ(reader.fault(), c.fault);
        EXPECT_EQ(reader.left(), 0u);
    }
    // Thirty levels lie within the limit, so readValue returns the whole nesting with no fault.
    Bytes deepEnough = nestedStructs(30);
    Reader reader(deepEnough);
    Value value = readValue(reader);
    EXPECT_EQ(reader.fault(), "");
    EXPECT_EQ(value.members.at(0).value.members.at(0).value.type, Datatype::Struct);
}

// readObject must find a start element first, elements of known kinds only, and an end element
// before the bytes run out. Type list entries and names must lie within their block's length and
// the block within the answer. Only the fault text is checked here.
TEST(S7PlusWire, AFaultyObjectEndsInOneFault) {
    struct Case {
        std::string what;
        Bytes bytes;
        std::string fault;
    };
    const Case cases[] = {
        {"no start element", {0xa3, 0x00}, "an object without its start element at byte 1"},
        {"an element of no known kind",
         {0xa1, 0, 0, 0, 1, 0x01, 0x00, 0x00, 0xff},
         "element 255 in an object at byte 9"},
        {"no end element",
         {0xa1, 0, 0, 0, 1, 0x01, 0x00, 0x00, 0xa3, 0x01, 0x00, 0x01, 0x01},
         "the answer ends early at byte 13"},
        {"a type list block beyond the answer",
         {0xa1, 0, 0, 0, 1, 0x01, 0x00, 0x00, 0xab, 0x00, 0x40, 0, 0, 0, 0, 0},
         "a type list block longer than the answer at byte 15"},
        {"a type list entry across its block's end",
         {0xa1, 0, 0, 0, 1, 0x01, 0x00, 0x00, 0xab, 0x00, 0x06, 0, 0, 0, 0,    9,    0,
          0,    0, 0, 0, 0, 0,    1,    0x8a, 0xc0, 0x08, 0,    0, 0, 0, 0x00, 0x00, 0xa2},
         "a type list entry across its block's end at byte 31"},
        {"a name longer than its block",
         {0xa1, 0,   0,   0,   1,   0x01, 0x00, 0x00, 0xac, 0x00, 0x03,
          0x05, 'L', 'e', 'v', 'e', 'l',  0x00, 0x00, 0x00, 0xa2},
         "a name across its block's end at byte 18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader reader(c.bytes);
        readObject(reader);
        EXPECT_EQ(reader.fault(), c.fault);
    }
}

TEST(S7PlusWire, MessagesOfAnotherVersionFunctionOrDirectionAreRefused) {
    // An 18-byte answer that parses under version2, and the base that the cases below change one
    // byte at a time.
    Bytes answer = {0x32, 0x00, 0x00, 0x05, 0x4c, 0x00, 0x00, 0x00, 0x01,
                    0x34, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        uint8_t version;
        Bytes data;
        std::string fault;
    };
    Bytes request = answer;
    request[0] = 0x31;
    // Bytes 3 and 4 hold the function code: 0x054c is 1356, so writing 0x04bb makes 1211.
    Bytes explore = answer;
    explore[4] = 0xbb;
    explore[3] = 0x04;
    Bytes trailing = answer;
    trailing.back() = 0x07;
    // The version travels beside the bytes in Message, so the same answer is refused under
    // version3 and under an unknown version.
    const Case cases[] = {
        {version2, answer, ""},
        {version3, answer,
         "protocol version 3, whose integrity scheme this client does not speak at byte 0"},
        {0xfe, answer, "protocol version 254 at byte 0"},
        {version2, request, "a request where an answer belongs at byte 14"},
        {version2, explore, "function 1211 where 1356 belongs at byte 10"},
        {version2, trailing, "bytes after the end of the message at byte 18"},
        {version2, {0x32, 0x00}, "the answer ends early at byte 1"},
    };
    for (const Case& c : cases) {
        GetMultiVariablesResponse response;
        std::string fault;
        // parse must return true exactly when no fault is expected, and must leave fault empty on
        // success.
        EXPECT_EQ(parse(Message{c.version, c.data}, response, fault), c.fault.empty());
        EXPECT_EQ(fault, c.fault);
    }
}

}  // namespace
}  // namespace ludmark::s7plus
