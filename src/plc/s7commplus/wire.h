#pragma once
// The bytes of S7CommPlus messages: a bounded reader and a writer of the protocol's fixed and
// variable-length integers, and the records every message is built of: typed values, objects
// with their attributes and type lists, and the header of a message's data.
//
// Decoding never reads past the bytes it was given: the first fault (bytes missing, a count
// larger than the bytes left could hold, nesting too deep, an unknown element) stops the reader,
// every later read gives zero, and the fault is told once by Reader::fault().

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludmark::s7plus {

class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}
    explicit Reader(const std::vector<uint8_t>& bytes) : Reader(bytes.data(), bytes.size()) {}

    uint8_t byte();
    uint16_t uint16();    // big-endian
    uint32_t uint32();    // big-endian
    uint64_t uint64();    // big-endian
    uint16_t uint16le();  // little-endian, as the type lists hold their fields
    uint32_t uint32le();
    uint32_t vlq32();
    uint64_t vlq64();
    int32_t signedVlq32();
    int64_t signedVlq64();
    std::vector<uint8_t> bytesOf(size_t count);
    uint8_t peek() const;  // the next byte without reading it; 0 at the end

    size_t left() const { return failed() ? 0 : size - position; }
    size_t offset() const { return position; }
    bool failed() const { return !faultText.empty(); }
    const std::string& fault() const { return faultText; }
    // Stops the reader with `text` unless it stopped already; answers false for `return`.
    bool fail(const std::string& text);
    // Fails unless `count` items of at least `smallest` bytes each can still follow.
    bool expectItems(uint64_t count, size_t smallest);

    // Nesting of structures and objects is bounded so that a hostile answer cannot exhaust the
    // stack.
    static constexpr int deepestNesting = 32;
    bool enter();
    void leave() { --depth; }

private:
    uint64_t vlq(bool wide, bool isSigned);
    bool need(size_t count);

    const uint8_t* bytes;
    size_t size;
    size_t position = 0;
    int depth = 0;
    std::string faultText;
};

class Writer {
public:
    void byte(uint8_t value) { bytes.push_back(value); }
    void uint16(uint16_t value);
    void uint32(uint32_t value);
    void uint64(uint64_t value);
    void uint16le(uint16_t value);
    void uint32le(uint32_t value);
    void vlq32(uint32_t value);
    void vlq64(uint64_t value);
    void signedVlq32(int32_t value);
    void signedVlq64(int64_t value);
    void append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    void append(std::string_view more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

    std::vector<uint8_t> bytes;
};

// The datatype codes of typed values.
enum class Datatype : uint8_t {
    Null = 0x00,
    Bool = 0x01,
    USInt = 0x02,
    UInt = 0x03,
    UDInt = 0x04,
    ULInt = 0x05,
    SInt = 0x06,
    Int = 0x07,
    DInt = 0x08,
    LInt = 0x09,
    Byte = 0x0a,
    Word = 0x0b,
    DWord = 0x0c,
    LWord = 0x0d,
    Real = 0x0e,
    LReal = 0x0f,
    Timestamp = 0x10,
    Timespan = 0x11,
    Rid = 0x12,
    Aid = 0x13,
    Blob = 0x14,
    WString = 0x15,
    Variant = 0x16,
    Struct = 0x17,
    S7String = 0x19,
};
std::string datatypeName(Datatype type);

// The datatype flags before a value's datatype.
inline constexpr uint8_t arrayFlag = 0x10;
inline constexpr uint8_t addressArrayFlag = 0x20;
inline constexpr uint8_t sparseArrayFlag = 0x40;

struct Attribute;

// Some structures travel packed: their members' bytes in one block (a DTL among them).
struct PackedStruct {
    uint64_t interfaceTimestamp = 0;
    uint32_t transportFlags = 0;
    std::optional<uint32_t> secondCount;  // sent when transportFlags has 0x400
    std::vector<uint8_t> bytes;

    bool operator==(const PackedStruct&) const = default;
};

// One typed value: a scalar, or the elements of an array, address array or sparse array.
struct Value {
    uint8_t flags = 0;
    Datatype type = Datatype::Null;
    // One entry per element for the numeric types, RID, AID and Variant: the value's bits as an
    // unsigned number (signed types in two's complement, REAL and LREAL as their IEEE bits).
    std::vector<uint64_t> numbers;
    std::vector<std::string> texts;      // WString elements (UTF-8), Blob elements' bytes
    std::vector<uint32_t> blobRoots;     // a Blob element's root id
    std::vector<uint32_t> sparseKeys;    // a sparse array's key of each element
    uint32_t structId = 0;               // Struct: the structure's id
    std::vector<Attribute> members;      // Struct: its members, in order
    std::optional<PackedStruct> packed;  // Struct: its members packed

    bool isArray() const { return (flags & (arrayFlag | addressArrayFlag | sparseArrayFlag)) != 0; }
    size_t count() const;
    bool operator==(const Value&) const;
};

struct Attribute {
    uint32_t id = 0;
    Value value;

    bool operator==(const Attribute&) const = default;
};

// Scalar values, as requests and the simulated CPU build them.
Value makeValue(Datatype type, uint64_t bits);
Value makeArray(Datatype type, const std::vector<uint64_t>& elements);
Value makeText(std::string_view text);
Value makeStruct(uint32_t id, std::vector<Attribute> members);
const Attribute* findAttribute(const std::vector<Attribute>& attributes, uint32_t id);

// A member's type as a data block's type information describes it (one entry of a type list).
// The fields each kind of entry carries depend on its offset-info type, the top four bits of
// its attribute flags.
struct VarType {
    uint32_t lid = 0;
    uint32_t symbolCrc = 0;
    uint8_t softDatatype = 0;
    uint16_t attributeFlags = 0;
    uint8_t bitOffsetInfo = 0;
    std::array<uint16_t, 2> shortOffsets{};  // optimized and classic offsets; a string's length
    uint32_t optimizedAddress = 0;
    uint32_t nonOptimizedAddress = 0;
    std::array<uint32_t, 7> blockInfo{};  // of an FB or SFB instance
    int32_t lowerBound = 0;               // of a one-dimensional array
    uint32_t elementCount = 0;            // of an array, all its dimensions
    std::array<uint32_t, 3> fbArraySizes{};
    std::array<int32_t, 6> dimensionLowerBounds{};  // of a multi-dimensional array
    std::array<uint32_t, 6> dimensionCounts{};      // the first dimension varies fastest
    std::array<uint32_t, 2> structSizes{};          // of an array of structures
    uint32_t structRelationId = 0;                  // of a structure: its type's relation id
    std::array<uint32_t, 4> structInfo{};

    int offsetInfoType() const { return attributeFlags >> 12; }
    bool operator==(const VarType&) const = default;
};

// The offset-info types that say what a type-list entry describes.
namespace offsetInfo {
inline constexpr int fbArray = 0, memberPlain = 1, memberString = 2, memberArray = 3,
                     memberArrayMulti = 4, memberStruct = 5, memberStructArray = 6,
                     memberStructArrayMulti = 7, plain = 8, string = 9, array = 10, arrayMulti = 11,
                     structure = 12, structArray = 13, structArrayMulti = 14, fbInstance = 15;
}

// A type list travels in blocks, each prefixed with its length; the first carries four bytes of
// its own.
struct VarTypeList {
    uint32_t firstBlockId = 0;
    std::vector<std::vector<VarType>> blocks;

    bool operator==(const VarTypeList&) const = default;
};
struct VarNameList {
    std::vector<std::vector<std::string>> blocks;

    bool operator==(const VarNameList&) const = default;
};

// The older tag description of an S7-1200 FW 2: one member with its name.
struct TagDescription {
    uint8_t offsetInfoType = 0;
    std::string name;
    uint8_t reserved = 0;
    uint8_t datatype = 0;
    uint32_t softDatatype = 0;
    uint32_t attributeFlags = 0;
    uint32_t lid = 0;
    uint32_t length = 0;              // a string's length, or a structure's relation id
    std::vector<uint8_t> offsetInfo;  // as sent: offsets, array bounds

    bool operator==(const TagDescription&) const = default;
};

struct Relation {
    uint32_t id = 0;
    uint32_t value = 0;

    bool operator==(const Relation&) const = default;
};

// An object as the protocol nests them. Its elements are written in this order: attributes,
// relations, tag descriptions, type lists, then its children.
struct Object {
    uint32_t relationId = 0;
    uint32_t classId = 0;
    uint32_t classFlags = 0;
    uint32_t attributeId = 0;
    uint32_t attributeIdFlags = 0;  // sent only when attributeId is not 0
    std::vector<Attribute> attributes;
    std::vector<Relation> relations;
    std::vector<TagDescription> tagDescriptions;
    std::optional<VarTypeList> varTypes;
    std::optional<VarNameList> varNames;
    std::vector<Object> children;

    bool operator==(const Object&) const = default;
};

Object makeObject(uint32_t relationId, uint32_t classId);

Value readValue(Reader& reader);
void writeValue(Writer& writer, const Value& value);
// A list of id and value pairs up to its terminating 0, as a structure's members travel.
std::vector<Attribute> readAttributeList(Reader& reader);
void writeAttributeList(Writer& writer, const std::vector<Attribute>& attributes);
// One object from its start element (0xa1) to its end element (0xa2).
Object readObject(Reader& reader);
void writeObject(Writer& writer, const Object& object);

// The header of a message's data, up to the body of its function.
inline constexpr uint8_t requestOpcode = 0x31;
inline constexpr uint8_t responseOpcode = 0x32;
inline constexpr uint8_t notificationOpcode = 0x33;

struct DataHeader {
    uint8_t opcode = requestOpcode;
    uint16_t function = 0;
    uint16_t sequence = 0;
    uint32_t sessionId = 0;  // requests only
    uint8_t transportFlags = 0x34;

    bool operator==(const DataHeader&) const = default;
};
DataHeader readDataHeader(Reader& reader);
void writeDataHeader(Writer& writer, const DataHeader& header);

// What follows a function's body: the integrity id where the session counts one, a 32-byte
// digest in the pre-TLS sessions of older firmware, and fill bytes of zero.
struct Integrity {
    std::optional<uint32_t> id;
    std::vector<uint8_t> digest;
    int fill = 4;  // zero bytes at the end; none after a digest

    bool operator==(const Integrity&) const = default;
};
// Reads the rest of a message after its body. An integrity id is there when more than the four
// fill bytes follow; anything but fill after it is a fault.
Integrity readIntegrity(Reader& reader);
void writeIntegrity(Writer& writer, const Integrity& integrity);

}  // namespace ludmark::s7plus
