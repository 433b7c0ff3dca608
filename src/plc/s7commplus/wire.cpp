/*
 * Reads and writes the S7CommPlus binary encoding: fixed-width big- and little-endian integers,
 * variable-length numbers, typed values, attribute lists, and objects with their type lists, name
 * lists and tag descriptions, plus the data header and the trailing integrity part. Reader keeps
 * its first failure with its byte position, and every later read yields zero or empty, so callers
 * can check failed() once after a whole parse. Parsing recurses through readObject and readValue,
 * each bracketing its work with enter and leave to bound the depth. Each read function has a write
 * counterpart that lays out the same fields in the same order.
 */
#include "plc/s7commplus/wire.h"

namespace ludmark::s7plus {

namespace {

// The element ids that open and close the parts of an object.
constexpr uint8_t startObject = 0xa1;
constexpr uint8_t endObject = 0xa2;
constexpr uint8_t attributeElement = 0xa3;
constexpr uint8_t relationElement = 0xa4;
constexpr uint8_t startTagDescription = 0xa7;
constexpr uint8_t endTagDescription = 0xa8;
// The type list and the name list each follow their element id as a chain of length-prefixed
// blocks, ending with a length of 0.
constexpr uint8_t varTypeListElement = 0xab;
constexpr uint8_t varNameListElement = 0xac;

// Structures whose id lies in these ranges travel packed, their members' bytes in one block.
bool isPackedStructId(uint32_t id) {
    // The bounds are exclusive: an id equal to an edge value is read as a member list.
    return (id > 0x90000000u && id < 0x9fffffffu) || (id > 0x02000000u && id < 0x02ffffffu);
}

}  // namespace

// Only the first failure is kept, with the position where it happened, so the message points at
// the cause. The function returns false so that callers can return fail(...) directly.
bool Reader::fail(const std::string& text) {
    if (faultText.empty()) faultText = text + " at byte " + std::to_string(position);
    return false;
}

bool Reader::need(size_t count) {
    if (failed()) return false;
    // Comparing against size - position, instead of adding count to position, cannot overflow as
    // long as position never passes size.
    if (count > size - position) return fail("the answer ends early");
    return true;
}

bool Reader::expectItems(uint64_t count, size_t smallest) {
    if (failed()) return false;
    // Rejects a count before anything loops or allocates for it: with 10 bytes left and at least 1
    // byte per item, a count of 11 fails. A smallest of 0 turns the check off.
    if (smallest > 0 && count > (size - position) / smallest)
        return fail("a count of " + std::to_string(count) + " exceeds the bytes left");
    return true;
}

bool Reader::enter() {
    // depth is raised even when the limit is passed; leave lowers it again.
    if (++depth > deepestNesting)
        return fail("nesting deeper than " + std::to_string(deepestNesting));
    return true;
}

uint8_t Reader::byte() {
    if (!need(1)) return 0;
    return bytes[position++];
}

uint8_t Reader::peek() const {
    // Never advances and never fails. It gives 0 at the end or after a failure, and 0 matches none
    // of the element ids readObject looks for.
    return failed() || position >= size ? 0 : bytes[position];
}

uint16_t Reader::uint16() {
    if (!need(2)) return 0;
    uint16_t value = uint16_t(bytes[position] << 8 | bytes[position + 1]);
    position += 2;
    return value;
}

uint32_t Reader::uint32() {
    // Reading the high half into its own variable fixes the order of the two reads, which the
    // operands of | alone would leave unsequenced.
    uint32_t high = uint16();
    return high << 16 | uint16();
}

uint64_t Reader::uint64() {
    uint64_t high = uint32();
    return high << 32 | uint32();
}

uint16_t Reader::uint16le() {
    // Little-endian: the first byte is the low one.
    uint16_t low = byte();
    return uint16_t(low | byte() << 8);
}

uint32_t Reader::uint32le() {
    uint32_t low = uint16le();
    return low | uint32_t(uint16le()) << 16;
}

// A VLQ holds 7 bits a byte, the most significant group first, the top bit telling that another
// byte follows. A 32-bit value takes at most 5 bytes; a 64-bit value at most 9, the ninth
// holding 8 bits. A signed VLQ's first byte gives the sign in its bit 0x40: the value is the
// two's complement of the groups read. A 32-bit value is computed in 64 bits and cut: its low
// 32 bits are the same.
uint64_t Reader::vlq(bool wide, bool isSigned) {
    // Groups accumulate most significant first, so 0x81 0x00 is 1 << 7 | 0 = 128. For a signed
    // value whose first byte is 0x7f, bit 0x40 is removed and the value starts as all ones above
    // the low 6 bits; the remaining 0x3f fills those bits, giving -1.
    uint64_t value = 0;
    const int groups = wide ? 8 : 5;
    for (int count = 1; count <= groups; ++count) {
        uint8_t octet = byte();
        if (isSigned && count == 1 && (octet & 0x40)) {
            octet &= 0xbf;
            value = ~uint64_t{0x3f};
        } else {
            value <<= 7;
        }
        value |= octet & 0x7f;
        if (!(octet & 0x80)) return value;
    }
    // After 8 continued groups (56 bits), a wide value takes a full ninth byte for its last 8
    // bits.
    if (wide) return value << 8 | byte();
    // A 32-bit value whose fifth byte still has the continuation bit fails and reads as 0.
    fail("a 32-bit number longer than 5 bytes");
    return 0;
}

uint32_t Reader::vlq32() { return uint32_t(vlq(false, false)); }
uint64_t Reader::vlq64() { return vlq(true, false); }
// Cutting to 32 bits before the signed cast keeps the two's-complement bits, so all ones become
// -1.
int32_t Reader::signedVlq32() { return int32_t(uint32_t(vlq(false, true))); }
int64_t Reader::signedVlq64() { return int64_t(vlq(true, true)); }

std::vector<uint8_t> Reader::bytesOf(size_t count) {
    if (!need(count)) return {};
    // The bytes are copied, so the result does not refer to the reader's buffer.
    std::vector<uint8_t> result(bytes + position, bytes + position + count);
    position += count;
    return result;
}

// Writer mirrors Reader: big-endian here, little-endian in the le variants.
void Writer::uint16(uint16_t value) {
    byte(uint8_t(value >> 8));
    byte(uint8_t(value));
}

void Writer::uint32(uint32_t value) {
    uint16(uint16_t(value >> 16));
    uint16(uint16_t(value));
}

void Writer::uint64(uint64_t value) {
    uint32(uint32_t(value >> 32));
    uint32(uint32_t(value));
}

void Writer::uint16le(uint16_t value) {
    byte(uint8_t(value));
    byte(uint8_t(value >> 8));
}

void Writer::uint32le(uint32_t value) {
    uint16le(uint16_t(value));
    uint16le(uint16_t(value >> 16));
}

namespace {

// The groups of 7 bits from the most significant one down, the last without the continuation bit.
void writeGroups(Writer& writer, uint64_t value, int groups) {
    // 300 takes two groups: 300 >> 7 is 2, written as 0x82 with the continuation bit, then 300 &
    // 0x7f, written as 0x2c.
    for (int group = groups - 1; group >= 0; --group) {
        uint8_t octet = uint8_t(value >> (7 * group)) & 0x7f;
        writer.byte(group > 0 ? octet | 0x80 : octet);
    }
}

// The fewest groups of 7 bits that hold `value` as an unsigned number.
int unsignedGroups(uint64_t value) {
    int groups = 1;
    while (groups < 10 && (value >> (7 * groups)) != 0) ++groups;
    return groups;
}

// The fewest groups that hold `value` with its sign in the top bit of the first group.
int signedGroups(int64_t value) {
    int groups = 1;
    while (groups < 9) {
        // With g groups the range is -2^(7g-1) to 2^(7g-1) - 1. One group holds -64 to 63, so -65
        // takes two. Written from its sign-extended bits, -65 gives 0xff 0x3f, which the reader
        // decodes back through its sign bit.
        int64_t limit = int64_t(1) << (7 * groups - 1);
        if (value >= -limit && value < limit) break;
        ++groups;
    }
    return groups;
}

// A 64-bit value beyond 8 groups: 8 bytes of 7 bits, then one of 8.
void writeNineBytes(Writer& writer, uint64_t value) {
    // Bits 8 to 63 go out in eight groups with continuation bits, and the ninth byte carries the
    // low 8 bits whole, matching the reader's wide path. Bit 63 lands on 0x40 of the first byte,
    // where a signed read looks for the sign.
    for (int group = 7; group >= 0; --group) writer.byte(uint8_t(value >> (8 + 7 * group)) | 0x80);
    writer.byte(uint8_t(value));
}

}  // namespace

void Writer::vlq32(uint32_t value) {
    // An unsigned 32-bit value needs at most 5 groups, the reader's limit.
    writeGroups(*this, value, unsignedGroups(value));
}

void Writer::vlq64(uint64_t value) {
    int groups = unsignedGroups(value);
    if (groups <= 8)
        writeGroups(*this, value, groups);
    else
        writeNineBytes(*this, value);
}

void Writer::signedVlq32(int32_t value) {
    // Sign-extends through int64 so that the groups above bit 31 carry the sign; an int32 needs at
    // most 5 groups.
    writeGroups(*this, uint64_t(int64_t(value)), signedGroups(value));
}

void Writer::signedVlq64(int64_t value) {
    int groups = signedGroups(value);
    if (groups <= 8)
        writeGroups(*this, uint64_t(value), groups);
    else
        writeNineBytes(*this, uint64_t(value));
}

// Codes outside the enumeration are named by number.
std::string datatypeName(Datatype type) {
    switch (type) {
        case Datatype::Null: return "Null";
        case Datatype::Bool: return "Bool";
        case Datatype::USInt: return "USInt";
        case Datatype::UInt: return "UInt";
        case Datatype::UDInt: return "UDInt";
        case Datatype::ULInt: return "ULInt";
        case Datatype::SInt: return "SInt";
        case Datatype::Int: return "Int";
        case Datatype::DInt: return "DInt";
        case Datatype::LInt: return "LInt";
        case Datatype::Byte: return "Byte";
        case Datatype::Word: return "Word";
        case Datatype::DWord: return "DWord";
        case Datatype::LWord: return "LWord";
        case Datatype::Real: return "Real";
        case Datatype::LReal: return "LReal";
        case Datatype::Timestamp: return "Timestamp";
        case Datatype::Timespan: return "Timespan";
        case Datatype::Rid: return "RID";
        case Datatype::Aid: return "AID";
        case Datatype::Blob: return "Blob";
        case Datatype::WString: return "WString";
        case Datatype::Variant: return "Variant";
        case Datatype::Struct: return "Struct";
        case Datatype::S7String: return "S7String";
    }
    return "datatype " + std::to_string(int(type));
}

size_t Value::count() const {
    // A scalar Struct or Null counts as one element, and an array of them counts its numbers.
    // WString and Blob elements live in texts, and every other type keeps its elements in numbers.
    if (type == Datatype::Struct || type == Datatype::Null) return isArray() ? numbers.size() : 1;
    if (type == Datatype::WString || type == Datatype::Blob) return texts.size();
    return numbers.size();
}

bool Value::operator==(const Value& other) const {
    return flags == other.flags && type == other.type && numbers == other.numbers &&
           texts == other.texts && blobRoots == other.blobRoots && sparseKeys == other.sparseKeys &&
           structId == other.structId && members == other.members && packed == other.packed;
}

Value makeValue(Datatype type, uint64_t bits) {
    Value value;
    value.type = type;
    value.numbers = {bits};
    return value;
}

// Sets only arrayFlag, so writeValue writes the count before the elements.
Value makeArray(Datatype type, const std::vector<uint64_t>& elements) {
    Value value;
    value.flags = arrayFlag;
    value.type = type;
    value.numbers = elements;
    return value;
}

Value makeText(std::string_view text) {
    Value value;
    value.type = Datatype::WString;
    value.texts = {std::string(text)};
    return value;
}

Value makeStruct(uint32_t id, std::vector<Attribute> members) {
    Value value;
    value.type = Datatype::Struct;
    value.structId = id;
    value.members = std::move(members);
    return value;
}

Object makeObject(uint32_t relationId, uint32_t classId) {
    Object object;
    object.relationId = relationId;
    object.classId = classId;
    return object;
}

// Returns the first attribute with the id, as a pointer into the vector, or null when there is
// none.
const Attribute* findAttribute(const std::vector<Attribute>& attributes, uint32_t id) {
    for (const Attribute& attribute : attributes)
        if (attribute.id == id) return &attribute;
    return nullptr;
}

namespace {

// One element of a value of a type other than Struct, into `value`.
void readElement(Reader& reader, Value& value) {
    // Fixed-width types are read big-endian. UDInt, Aid, Variant and ULInt are read as unsigned
    // VLQs, and DInt, LInt and Timespan as signed ones. Signed results are stored as their
    // two's-complement bits, a DInt in the low 32 bits only. Null takes no bytes but still adds a
    // 0 element.
    switch (value.type) {
        case Datatype::Null: value.numbers.push_back(0); return;
        case Datatype::Bool:
        case Datatype::USInt:
        case Datatype::SInt:
        case Datatype::Byte: value.numbers.push_back(reader.byte()); return;
        case Datatype::UInt:
        case Datatype::Int:
        case Datatype::Word: value.numbers.push_back(reader.uint16()); return;
        case Datatype::DWord:
        case Datatype::Real:
        case Datatype::Rid: value.numbers.push_back(reader.uint32()); return;
        case Datatype::LWord:
        case Datatype::LReal:
        case Datatype::Timestamp: value.numbers.push_back(reader.uint64()); return;
        case Datatype::UDInt:
        case Datatype::Aid:
        case Datatype::Variant: value.numbers.push_back(reader.vlq32()); return;
        case Datatype::ULInt: value.numbers.push_back(reader.vlq64()); return;
        case Datatype::DInt: value.numbers.push_back(uint32_t(reader.signedVlq32())); return;
        case Datatype::LInt:
        case Datatype::Timespan: value.numbers.push_back(uint64_t(reader.signedVlq64())); return;
        case Datatype::WString: {
            uint32_t length = reader.vlq32();
            // The length is checked against the bytes left before the text is copied. After a
            // failure bytesOf yields nothing, and an empty text is stored.
            reader.expectItems(length, 1);
            std::vector<uint8_t> text = reader.bytesOf(length);
            value.texts.emplace_back(text.begin(), text.end());
            return;
        }
        case Datatype::Blob: {
            uint32_t root = reader.vlq32();
            value.blobRoots.push_back(root);
            // A blob with a root id above 1 carries 8 bytes and a type of its own first; those are
            // kept with its bytes, as this client never looks inside them.
            std::vector<uint8_t> blob;
            // The 8 bytes and the kind byte go at the front of the stored blob, so writeElement
            // can send them back as its first 9 bytes.
            if (root > 1) {
                blob = reader.bytesOf(8);
                uint8_t kind = reader.byte();
                blob.push_back(kind);
                // Only kinds 0x02 and 0x03 are read; any other kind fails the reader and stores no
                // text for this element.
                if (kind != 0x02 && kind != 0x03) {
                    reader.fail("a blob of kind " + std::to_string(kind) +
                                " this client does not read");
                    return;
                }
            }
            uint32_t length = reader.vlq32();
            reader.expectItems(length, 1);
            std::vector<uint8_t> content = reader.bytesOf(length);
            blob.insert(blob.end(), content.begin(), content.end());
            value.texts.emplace_back(blob.begin(), blob.end());
            return;
        }
        case Datatype::Struct:
        case Datatype::S7String: break;
    }
    // Struct and S7String have no element form here: readValue handles Struct itself, and S7String
    // ends up at this failure.
    reader.fail("datatype " + std::to_string(int(value.type)) + " in a value");
}

void writeElement(Writer& writer, const Value& value, size_t index) {
    // A missing number is written as 0.
    uint64_t bits = index < value.numbers.size() ? value.numbers[index] : 0;
    switch (value.type) {
        case Datatype::Null: return;
        case Datatype::Bool:
        case Datatype::USInt:
        case Datatype::SInt:
        case Datatype::Byte: writer.byte(uint8_t(bits)); return;
        case Datatype::UInt:
        case Datatype::Int:
        case Datatype::Word: writer.uint16(uint16_t(bits)); return;
        case Datatype::DWord:
        case Datatype::Real:
        case Datatype::Rid: writer.uint32(uint32_t(bits)); return;
        case Datatype::LWord:
        case Datatype::LReal:
        case Datatype::Timestamp: writer.uint64(bits); return;
        case Datatype::UDInt:
        case Datatype::Aid:
        case Datatype::Variant: writer.vlq32(uint32_t(bits)); return;
        case Datatype::ULInt: writer.vlq64(bits); return;
        case Datatype::DInt: writer.signedVlq32(int32_t(uint32_t(bits))); return;
        case Datatype::LInt:
        case Datatype::Timespan: writer.signedVlq64(int64_t(bits)); return;
        case Datatype::WString: {
            const std::string& text = value.texts.at(index);
            // A text goes out as its byte length in a VLQ followed by the raw bytes, as
            // readElement reads it.
            writer.vlq32(uint32_t(text.size()));
            writer.append(text);
            return;
        }
        case Datatype::Blob: {
            uint32_t root = index < value.blobRoots.size() ? value.blobRoots[index] : 0;
            std::string_view blob = value.texts.at(index);
            writer.vlq32(root);
            if (root > 1) {
                // The first 9 bytes of the blob go out ahead of its length, as readElement stored
                // them.
                writer.append(blob.substr(0, 9));
                blob.remove_prefix(std::min<size_t>(9, blob.size()));
            }
            writer.vlq32(uint32_t(blob.size()));
            writer.append(blob);
            return;
        }
        case Datatype::Struct:
        case Datatype::S7String: return;
    }
}

void readStructBody(Reader& reader, Value& value) {
    // A packed structure carries a timestamp, transport flags and a byte count. When bit 0x400 of
    // the flags is set, a second count follows and is the one used; the first is discarded. Any
    // other id is followed by an attribute list.
    value.structId = reader.uint32();
    if (isPackedStructId(value.structId)) {
        PackedStruct packed;
        packed.interfaceTimestamp = reader.uint64();
        packed.transportFlags = reader.vlq32();
        uint32_t count = reader.vlq32();
        if (packed.transportFlags & 0x400) {
            packed.secondCount = reader.vlq32();
            count = *packed.secondCount;
        }
        reader.expectItems(count, 1);
        packed.bytes = reader.bytesOf(count);
        value.packed = std::move(packed);
        return;
    }
    value.members = readAttributeList(reader);
}

void writeStructBody(Writer& writer, const Value& value) {
    writer.uint32(value.structId);
    if (value.packed) {
        writer.uint64(value.packed->interfaceTimestamp);
        writer.vlq32(value.packed->transportFlags);
        if (value.packed->secondCount) {
            // The first count is written as the number of bytes held and the second as kept;
            // readStructBody takes the second as the byte count.
            writer.vlq32(uint32_t(value.packed->bytes.size()));
            writer.vlq32(*value.packed->secondCount);
        } else {
            writer.vlq32(uint32_t(value.packed->bytes.size()));
        }
        writer.append(value.packed->bytes);
        return;
    }
    writeAttributeList(writer, value.members);
}

}  // namespace

Value readValue(Reader& reader) {
    Value value;
    if (!reader.enter()) return value;
    // The flags come before the type byte; both the array test and the sparse bit read them.
    value.flags = reader.byte();
    value.type = Datatype(reader.byte());
    if (value.type == Datatype::Struct) {
        // Arrays of structures travel as address arrays of member lists, which no answer this
        // client asks for holds.
        if (value.flags & (arrayFlag | addressArrayFlag | sparseArrayFlag))
            reader.fail("an array of structures");
        else
            readStructBody(reader, value);
    } else if (value.type == Datatype::Variant && value.isArray()) {
        reader.fail("an array of variants");
    } else if (value.flags & sparseArrayFlag) {
        // A sparse array has no count: key and element pairs up to a key of 0.
        for (;;) {
            uint32_t key = reader.vlq32();
            // Each key comes before its element, and a key of 0 ends the array. Keys are kept in
            // sparseKeys, parallel to the elements in numbers or texts.
            if (key == 0 || reader.failed()) break;
            value.sparseKeys.push_back(key);
            readElement(reader, value);
        }
    } else if (value.type == Datatype::Null && value.isArray()) {
        // Its elements would take no bytes: their count could not be checked against the answer.
        reader.fail("an array of Null");
    } else if (value.flags & (arrayFlag | addressArrayFlag)) {
        uint32_t count = reader.vlq32();
        // Every element type left here takes at least one byte, since arrays of Null are refused
        // above, so the count can be checked at 1 byte per element.
        reader.expectItems(count, 1);
        // Stops at the first failure, so a bad count cannot keep the loop going over zero reads.
        for (uint32_t index = 0; index < count && !reader.failed(); ++index)
            readElement(reader, value);
    } else {
        readElement(reader, value);
    }
    // Pairs with enter; after a failed enter the function has already returned.
    reader.leave();
    return value;
}

// Mirrors readValue. It writes the flags and type first, then either a structure body, or key and
// element pairs ending in key 0, or an optional count followed by the elements. A plain value
// writes as many elements as count() gives, so a number type with no numbers writes nothing after
// its type.
void writeValue(Writer& writer, const Value& value) {
    writer.byte(value.flags);
    writer.byte(uint8_t(value.type));
    if (value.type == Datatype::Struct) {
        writeStructBody(writer, value);
        return;
    }
    size_t count = value.count();
    if (value.flags & sparseArrayFlag) {
        for (size_t index = 0; index < count; ++index) {
            writer.vlq32(index < value.sparseKeys.size() ? value.sparseKeys[index] : 0);
            writeElement(writer, value, index);
        }
        writer.vlq32(0);
        return;
    }
    if (value.flags & (arrayFlag | addressArrayFlag)) writer.vlq32(uint32_t(count));
    for (size_t index = 0; index < count; ++index) writeElement(writer, value, index);
}

std::vector<Attribute> readAttributeList(Reader& reader) {
    std::vector<Attribute> attributes;
    for (;;) {
        uint32_t id = reader.vlq32();
        // An id of 0 ends the list. The loop also stops at the first failure, so a truncated
        // answer cannot keep it running.
        if (id == 0 || reader.failed()) break;
        Attribute attribute;
        attribute.id = id;
        attribute.value = readValue(reader);
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

void writeAttributeList(Writer& writer, const std::vector<Attribute>& attributes) {
    for (const Attribute& attribute : attributes) {
        writer.vlq32(attribute.id);
        writeValue(writer, attribute.value);
    }
    // The list always ends with id 0, even when it is empty.
    writer.vlq32(0);
}

namespace {

// Fields come in a fixed order: LID and CRC little-endian, the softdatatype byte, big-endian
// attribute flags, the offset kind byte, and two little-endian 16-bit offsets. Which fields follow
// depends on offsetInfoType, and writeVarType must keep exactly the same rules.
VarType readVarType(Reader& reader) {
    VarType type;
    type.lid = reader.uint32le();
    type.symbolCrc = reader.uint32le();
    type.softDatatype = reader.byte();
    type.attributeFlags = reader.uint16();
    type.bitOffsetInfo = reader.byte();
    type.shortOffsets[0] = reader.uint16le();
    type.shortOffsets[1] = reader.uint16le();
    int kind = type.offsetInfoType();
    // The two plain kinds carry no 32-bit addresses; addresses() in type_info.cpp uses their short
    // offsets instead.
    if (kind != offsetInfo::memberPlain && kind != offsetInfo::plain) {
        type.optimizedAddress = reader.uint32le();
        type.nonOptimizedAddress = reader.uint32le();
    }
    if (kind == offsetInfo::fbArray || kind == offsetInfo::fbInstance)
        for (uint32_t& word : type.blockInfo) word = reader.uint32le();
    switch (kind) {
        case offsetInfo::array:
        case offsetInfo::memberArray:
        case offsetInfo::structArray:
        case offsetInfo::memberStructArray:
        case offsetInfo::arrayMulti:
        case offsetInfo::memberArrayMulti:
        case offsetInfo::structArrayMulti:
        case offsetInfo::memberStructArrayMulti:
            // The lower bound is read as unsigned and reinterpreted as signed, so 0xffffffff
            // becomes -1.
            type.lowerBound = int32_t(reader.uint32le());
            type.elementCount = reader.uint32le();
            break;
        case offsetInfo::fbArray:
            type.elementCount = reader.uint32le();
            for (uint32_t& size : type.fbArraySizes) size = reader.uint32le();
            break;
        default: break;
    }
    switch (kind) {
        case offsetInfo::arrayMulti:
        case offsetInfo::memberArrayMulti:
        case offsetInfo::structArrayMulti:
        case offsetInfo::memberStructArrayMulti:
        case offsetInfo::fbArray:
            // Multi-dimension kinds and fbArray carry every slot, lower bounds before counts,
            // unused slots included.
            for (int32_t& bound : type.dimensionLowerBounds) bound = int32_t(reader.uint32le());
            for (uint32_t& count : type.dimensionCounts) count = reader.uint32le();
            break;
        default: break;
    }
    switch (kind) {
        case offsetInfo::structArray:
        case offsetInfo::memberStructArray:
        case offsetInfo::structArrayMulti:
        case offsetInfo::memberStructArrayMulti:
            for (uint32_t& size : type.structSizes) size = reader.uint32le();
            // A structure array has its sizes first, then the same relation id and words as a
            // single structure.
            [[fallthrough]];
        case offsetInfo::structure:
        case offsetInfo::memberStruct:
            type.structRelationId = reader.uint32le();
            for (uint32_t& word : type.structInfo) word = reader.uint32le();
            break;
        default: break;
    }
    return type;
}

// Writes the same fields in the same order as readVarType, choosing them by the same kinds.
void writeVarType(Writer& writer, const VarType& type) {
    writer.uint32le(type.lid);
    writer.uint32le(type.symbolCrc);
    writer.byte(type.softDatatype);
    writer.uint16(type.attributeFlags);
    writer.byte(type.bitOffsetInfo);
    writer.uint16le(type.shortOffsets[0]);
    writer.uint16le(type.shortOffsets[1]);
    int kind = type.offsetInfoType();
    if (kind != offsetInfo::memberPlain && kind != offsetInfo::plain) {
        writer.uint32le(type.optimizedAddress);
        writer.uint32le(type.nonOptimizedAddress);
    }
    if (kind == offsetInfo::fbArray || kind == offsetInfo::fbInstance)
        for (uint32_t word : type.blockInfo) writer.uint32le(word);
    switch (kind) {
        case offsetInfo::array:
        case offsetInfo::memberArray:
        case offsetInfo::structArray:
        case offsetInfo::memberStructArray:
        case offsetInfo::arrayMulti:
        case offsetInfo::memberArrayMulti:
        case offsetInfo::structArrayMulti:
        case offsetInfo::memberStructArrayMulti:
            writer.uint32le(uint32_t(type.lowerBound));
            writer.uint32le(type.elementCount);
            break;
        case offsetInfo::fbArray:
            writer.uint32le(type.elementCount);
            for (uint32_t size : type.fbArraySizes) writer.uint32le(size);
            break;
        default: break;
    }
    switch (kind) {
        case offsetInfo::arrayMulti:
        case offsetInfo::memberArrayMulti:
        case offsetInfo::structArrayMulti:
        case offsetInfo::memberStructArrayMulti:
        case offsetInfo::fbArray:
            for (int32_t bound : type.dimensionLowerBounds) writer.uint32le(uint32_t(bound));
            for (uint32_t count : type.dimensionCounts) writer.uint32le(count);
            break;
        default: break;
    }
    switch (kind) {
        case offsetInfo::structArray:
        case offsetInfo::memberStructArray:
        case offsetInfo::structArrayMulti:
        case offsetInfo::memberStructArrayMulti:
            for (uint32_t size : type.structSizes) writer.uint32le(size);
            [[fallthrough]];
        case offsetInfo::structure:
        case offsetInfo::memberStruct:
            writer.uint32le(type.structRelationId);
            for (uint32_t word : type.structInfo) writer.uint32le(word);
            break;
        default: break;
    }
}

// The first block's length counts its four bytes of its own; a length of 0 ends the list.
VarTypeList readVarTypeList(Reader& reader) {
    VarTypeList list;
    // The length is read before the first block id and end is computed from it, so the id falls
    // inside the first block's length. A first length of 0 still reads the id and gives no blocks,
    // matching the empty form that writeVarTypeList writes.
    uint16_t length = reader.uint16();
    size_t end = reader.offset() + length;
    list.firstBlockId = reader.uint32le();
    while (length > 0 && !reader.failed()) {
        // Fails when end lies beyond the data left, before any entry of the block is read.
        if (end > reader.offset() + reader.left()) {
            reader.fail("a type list block longer than the answer");
            break;
        }
        std::vector<VarType> block;
        while (reader.offset() < end && !reader.failed()) block.push_back(readVarType(reader));
        // Entries are read until the reader reaches or passes end; passing it fails.
        if (reader.offset() != end) reader.fail("a type list entry across its block's end");
        list.blocks.push_back(std::move(block));
        // Each later block's length counts only its entries.
        length = reader.uint16();
        end = reader.offset() + length;
    }
    return list;
}

void writeVarTypeList(Writer& writer, const VarTypeList& list) {
    if (list.blocks.empty()) {
        writer.uint16(0);
        writer.uint32le(list.firstBlockId);
        return;
    }
    bool first = true;
    for (const std::vector<VarType>& block : list.blocks) {
        Writer content;
        // Only the first block's content starts with the id, so its length counts those four
        // bytes.
        if (first) content.uint32le(list.firstBlockId);
        for (const VarType& type : block) writeVarType(content, type);
        writer.uint16(uint16_t(content.bytes.size()));
        writer.append(content.bytes);
        first = false;
    }
    writer.uint16(0);
}

VarNameList readVarNameList(Reader& reader) {
    VarNameList list;
    uint16_t length = reader.uint16();
    while (length > 0 && !reader.failed()) {
        // Unlike the type list, each block here has only its names, and a length longer than what
        // is left fails before any name is read.
        if (length > reader.left()) {
            reader.fail("a name list block longer than the answer");
            break;
        }
        size_t end = reader.offset() + length;
        std::vector<std::string> block;
        while (reader.offset() < end && !reader.failed()) {
            // Each name is a count byte, that many bytes and a zero the count leaves out, so
            // "Level" takes 1 + 5 + 1 = 7 bytes of the block.
            uint8_t size = reader.byte();
            std::vector<uint8_t> name = reader.bytesOf(size);
            reader.byte();  // a terminating zero after the counted name
            block.emplace_back(name.begin(), name.end());
        }
        // A name that runs across the block's end fails.
        if (reader.offset() != end) reader.fail("a name across its block's end");
        list.blocks.push_back(std::move(block));
        length = reader.uint16();
    }
    return list;
}

void writeVarNameList(Writer& writer, const VarNameList& list) {
    for (const std::vector<std::string>& block : list.blocks) {
        Writer content;
        for (const std::string& name : block) {
            content.byte(uint8_t(name.size()));
            content.append(name);
            content.byte(0);
        }
        writer.uint16(uint16_t(content.bytes.size()));
        writer.append(content.bytes);
    }
    writer.uint16(0);
}

// The fixed fields come first: the kind byte, the counted name, two single bytes, a VLQ
// softdatatype, big-endian flags, then the VLQ LID and length. The offset information after them
// is only measured, not interpreted, so writeObject can send it back unchanged.
TagDescription readTagDescription(Reader& reader) {
    TagDescription tag;
    tag.offsetInfoType = reader.byte();
    uint32_t nameLength = reader.vlq32();
    reader.expectItems(nameLength, 1);
    std::vector<uint8_t> name = reader.bytesOf(nameLength);
    tag.name.assign(name.begin(), name.end());
    tag.reserved = reader.byte();
    tag.datatype = reader.byte();
    tag.softDatatype = reader.vlq32();
    tag.attributeFlags = reader.uint32();
    tag.lid = reader.vlq32();
    tag.length = reader.vlq32();
    // The offset information is kept as sent; reading it through tells where it ends.
    Reader start = reader;
    uint8_t kind = tag.offsetInfoType;
    // The count follows from the kind byte: 0x05 has a 0x0c bit and low bits 01, giving 2 + 2 + 2
    // = 6 VLQs. 0x02 gives 2 + 4 = 6, and 0x08 gives 2 + 2 plus the two read below.
    int numbers = 2;  // the two offsets every kind has
    if (kind & 0x0c) numbers += 2;
    if ((kind & 0x03) == 0x01) numbers += 2;
    if ((kind & 0x03) == 0x02) numbers += 4;
    for (int index = 0; index < numbers; ++index) reader.vlq32();
    // Low bits 11 add two VLQs and a dimension count, then a signed bound and a count for each
    // dimension, at most 6.
    if ((kind & 0x03) == 0x03) {
        reader.vlq32();
        reader.vlq32();
        uint32_t dimensions = reader.vlq32();
        if (dimensions > 6) reader.fail("an array of more than 6 dimensions");
        for (uint32_t dimension = 0; dimension < dimensions && !reader.failed(); ++dimension) {
            reader.signedVlq32();
            reader.vlq32();
        }
    }
    if (kind == 0x08) {
        reader.vlq32();
        reader.vlq32();
    }
    // After a failure offsetInfo stays empty.
    if (!reader.failed()) tag.offsetInfo = start.bytesOf(reader.offset() - start.offset());
    return tag;
}

}  // namespace

// After the start element and the header fields, the parts may come in any order until the end
// element. A start element opens a child, read recursively without its byte being consumed here;
// any other element id is consumed and dispatched. The end-tag-description marker is accepted and
// ignored, because readTagDescription stops before it. A second type or name list replaces the
// first.
Object readObject(Reader& reader) {
    Object object;
    if (!reader.enter()) return object;
    if (reader.byte() != startObject) reader.fail("an object without its start element");
    object.relationId = reader.uint32();
    object.classId = reader.vlq32();
    object.classFlags = reader.vlq32();
    object.attributeId = reader.vlq32();
    // attributeIdFlags is present only when attributeId is nonzero.
    if (object.attributeId != 0) object.attributeIdFlags = reader.vlq32();
    for (;;) {
        if (reader.failed()) break;
        uint8_t element = reader.peek();
        if (element == endObject) {
            reader.byte();
            break;
        }
        if (element == startObject) {
            object.children.push_back(readObject(reader));
            continue;
        }
        reader.byte();
        switch (element) {
            case attributeElement: {
                Attribute attribute;
                attribute.id = reader.vlq32();
                attribute.value = readValue(reader);
                object.attributes.push_back(std::move(attribute));
                break;
            }
            case relationElement: {
                Relation relation;
                relation.id = reader.vlq32();
                relation.value = reader.uint32();
                object.relations.push_back(relation);
                break;
            }
            case startTagDescription:
                object.tagDescriptions.push_back(readTagDescription(reader));
                break;
            case endTagDescription: break;
            case varTypeListElement: object.varTypes = readVarTypeList(reader); break;
            case varNameListElement: object.varNames = readVarNameList(reader); break;
            // An unknown element id fails the reader, which ends the loop on its next turn.
            default: reader.fail("element " + std::to_string(element) + " in an object");
        }
    }
    reader.leave();
    return object;
}

// Writes the parts grouped by kind in a fixed order: attributes, relations, tag descriptions, type
// list, name list, then children, whatever order they were read in; readObject accepts that order.
// Each tag description is closed with its end element.
void writeObject(Writer& writer, const Object& object) {
    writer.byte(startObject);
    writer.uint32(object.relationId);
    writer.vlq32(object.classId);
    writer.vlq32(object.classFlags);
    writer.vlq32(object.attributeId);
    if (object.attributeId != 0) writer.vlq32(object.attributeIdFlags);
    for (const Attribute& attribute : object.attributes) {
        writer.byte(attributeElement);
        writer.vlq32(attribute.id);
        writeValue(writer, attribute.value);
    }
    for (const Relation& relation : object.relations) {
        writer.byte(relationElement);
        writer.vlq32(relation.id);
        writer.uint32(relation.value);
    }
    for (const TagDescription& tag : object.tagDescriptions) {
        writer.byte(startTagDescription);
        writer.byte(tag.offsetInfoType);
        writer.vlq32(uint32_t(tag.name.size()));
        writer.append(tag.name);
        writer.byte(tag.reserved);
        writer.byte(tag.datatype);
        writer.vlq32(tag.softDatatype);
        writer.uint32(tag.attributeFlags);
        writer.vlq32(tag.lid);
        writer.vlq32(tag.length);
        writer.append(tag.offsetInfo);
        writer.byte(endTagDescription);
    }
    if (object.varTypes) {
        writer.byte(varTypeListElement);
        writeVarTypeList(writer, *object.varTypes);
    }
    if (object.varNames) {
        writer.byte(varNameListElement);
        writeVarNameList(writer, *object.varNames);
    }
    for (const Object& child : object.children) writeObject(writer, child);
    writer.byte(endObject);
}

DataHeader readDataHeader(Reader& reader) {
    DataHeader header;
    header.opcode = reader.byte();
    // Only the request and answer opcodes are accepted; any other fails and returns with only the
    // opcode set.
    if (header.opcode != requestOpcode && header.opcode != responseOpcode) {
        reader.fail("opcode " + std::to_string(header.opcode) +
                    " where a request or answer belongs");
        return header;
    }
    // The 16-bit fields before the function and before the sequence are skipped; writeDataHeader
    // writes them as 0.
    reader.uint16();
    header.function = reader.uint16();
    reader.uint16();
    header.sequence = reader.uint16();
    // Only a request carries the session id.
    if (header.opcode == requestOpcode) header.sessionId = reader.uint32();
    header.transportFlags = reader.byte();
    return header;
}

void writeDataHeader(Writer& writer, const DataHeader& header) {
    writer.byte(header.opcode);
    writer.uint16(0);
    writer.uint16(header.function);
    writer.uint16(0);
    writer.uint16(header.sequence);
    if (header.opcode == requestOpcode) writer.uint32(header.sessionId);
    writer.byte(header.transportFlags);
}

namespace {
constexpr size_t fillBytes = 4;
constexpr uint8_t digestLength = 32;
}  // namespace

Integrity readIntegrity(Reader& reader) {
    Integrity integrity;
    // An id is read only when more than 4 bytes remain, so a tail of 4 or fewer bytes is all fill.
    if (reader.left() > fillBytes) integrity.id = reader.vlq32();
    // A digest is taken only when the next byte is 32 and a length byte plus 32 bytes remain.
    if (reader.peek() == digestLength && reader.left() >= 1 + digestLength) {
        reader.byte();
        integrity.digest = reader.bytesOf(digestLength);
    }
    // Whatever remains is counted as fill and must be zero bytes; a nonzero byte fails the reader.
    // For example, 4 zero bytes left give no id, no digest and a fill of 4.
    integrity.fill = int(reader.left());
    while (reader.left() > 0)
        if (reader.byte() != 0) reader.fail("bytes after the end of the message");
    return integrity;
}

// Mirrors readIntegrity: the id if present, the digest behind its length byte if it is not empty,
// then `fill` zero bytes.
void writeIntegrity(Writer& writer, const Integrity& integrity) {
    if (integrity.id) writer.vlq32(*integrity.id);
    if (!integrity.digest.empty()) {
        writer.byte(uint8_t(integrity.digest.size()));
        writer.append(integrity.digest);
    }
    for (int index = 0; index < integrity.fill; ++index) writer.byte(0);
}

}  // namespace ludmark::s7plus
