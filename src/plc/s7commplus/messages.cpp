/*
 * Builds each S7CommPlus request and answer into a Message and parses it back, in the field order
 * both sides write. Every parse follows one pattern. readHeader checks the version, opcode and
 * function. Then the body is read field by field without checking each step. Finally, finish turns
 * any reader failure into false and the fault text. The anonymous helpers carry the pieces several
 * functions share: item addresses, the zero-terminated item error lists, id lists and the object
 * qualifier that requests naming objects end with. Return values are packed and unpacked by the
 * five functions at the top.
 */
#include "plc/s7commplus/messages.h"

#include <cstdio>

namespace ludmark::s7plus {

// The low 16 bits reinterpreted as signed, so 0xffff reads as -1.
int16_t errorCode(uint64_t returnValue) {
    return int16_t(uint16_t(returnValue & 0xffff));
}

// Seven bits from bit 40; bit 47, which makeReturnValue sets for negative codes, lies just above
// the mask and is not part of the result.
int genericErrorCode(uint64_t returnValue) {
    return int((returnValue >> 40) & 0x7f);
}

bool hasErrorObject(uint64_t returnValue) {
    return (returnValue & 0x4000000000000000u) != 0;
}

// Example: error -1 and generic 3 give 0xffff, plus 3 << 40, plus bit 47, which is
// 0x000083000000ffff. errorCode gives back -1 and genericErrorCode gives 3, since 0x83 & 0x7f is
// 3.
uint64_t makeReturnValue(int16_t error, int generic) {
    uint64_t value = uint16_t(error);
    value |= uint64_t(generic & 0x7f) << 40;
    // The CPU marks the faults it found itself as server errors.
    if (error < 0) value |= uint64_t(1) << 47;
    return value;
}

// Both numbers in decimal, with the error code signed; 64 bytes hold the longest text the two ints
// can give.
std::string returnValueText(uint64_t returnValue) {
    char text[64];
    std::snprintf(text, sizeof text, "error code %d, generic error code %d",
                  int(errorCode(returnValue)), genericErrorCode(returnValue));
    return text;
}

namespace {

// The parts every message of a function shares: its header, checked against what the parse
// expects, and the object qualifier that requests naming objects carry.
bool readHeader(const Message& message, Reader& reader, uint8_t opcode, uint16_t function,
                DataHeader& header) {
    // The version is checked before any byte of the body is read, since a version 3 message
    // carries more before its opcode and the header read would misalign.
    if (message.version == version3)
        return reader.fail("protocol version 3, whose integrity scheme this client does not speak");
    if (message.version != version1 && message.version != version2)
        return reader.fail("protocol version " + std::to_string(message.version));
    header = readDataHeader(reader);
    if (reader.failed()) return false;
    // The fault text names which side the message came from by whether the opcode found is the
    // request opcode.
    if (header.opcode != opcode)
        return reader.fail(header.opcode == requestOpcode ? "a request where an answer belongs"
                                                          : "an answer where a request belongs");
    if (header.function != function)
        return reader.fail("function " + std::to_string(header.function) + " where " +
                           std::to_string(function) + " belongs");
    return true;
}

// Every request that names objects ends with this fixed qualifier: the parent, the composition and
// the key, all zero.
void writeObjectQualifier(Writer& writer) {
    writer.uint32(ids::objectQualifier);
    writeAttributeList(writer, {{ids::parentRid, makeValue(Datatype::Rid, 0)},
                                {ids::compositionAid, makeValue(Datatype::Aid, 0)},
                                {ids::keyQualifier, makeValue(Datatype::UDInt, 0)}});
}

// The attribute list is read only to move past it; its values are not checked.
void readObjectQualifier(Reader& reader) {
    if (reader.uint32() != ids::objectQualifier)
        reader.fail("a request without its object qualifier");
    readAttributeList(reader);
}

// The count written is the LIDs plus one, because the sub-area is counted with them. For example,
// two LIDs give a count of 3: sub-area, LID, LID.
void writeItemAddress(Writer& writer, const ItemAddress& address) {
    writer.vlq32(address.symbolCrc);
    writer.vlq32(address.area);
    writer.vlq32(uint32_t(address.lids.size() + 1));
    writer.vlq32(address.subArea);
    for (uint32_t lid : address.lids) writer.vlq32(lid);
}

// An address's numbers: its checksum, area, count, sub-area and LIDs.
uint32_t fieldCount(const std::vector<ItemAddress>& addresses) {
    uint32_t count = 0;
    for (const ItemAddress& address : addresses) count += uint32_t(4 + address.lids.size());
    return count;
}

// Reads back what writeItemAddress writes; the count includes the sub-area, so count - 1 LIDs
// follow it.
ItemAddress readItemAddress(Reader& reader) {
    ItemAddress address;
    address.symbolCrc = reader.vlq32();
    address.area = reader.vlq32();
    uint32_t count = reader.vlq32();
    if (count == 0) {
        reader.fail("an address without its sub-area");
        return address;
    }
    // The second argument is the fewest bytes one item takes, here one per VLQ number.
    reader.expectItems(count, 1);
    address.subArea = reader.vlq32();
    // The loop stops at the first failure so a bad count cannot grow the vector on after the bytes
    // ran out.
    for (uint32_t index = 1; index < count && !reader.failed(); ++index)
        address.lids.push_back(reader.vlq32());
    return address;
}

std::vector<ItemAddress> readItemAddresses(Reader& reader, uint32_t count) {
    std::vector<ItemAddress> addresses;
    // An address takes at least four bytes: checksum, area, count and sub-area, each at least one
    // VLQ byte.
    reader.expectItems(count, 4);
    for (uint32_t index = 0; index < count && !reader.failed(); ++index)
        addresses.push_back(readItemAddress(reader));
    return addresses;
}

// The list has no count: item numbers start at 1, so a 0 ends it, as writeItemErrors writes. A
// failed read also ends it, so the loop cannot run on past the data.
std::vector<ItemError> readItemErrors(Reader& reader) {
    std::vector<ItemError> errors;
    for (;;) {
        uint32_t item = reader.vlq32();
        if (item == 0 || reader.failed()) break;
        errors.push_back({item, reader.vlq64()});
    }
    return errors;
}

void writeItemErrors(Writer& writer, const std::vector<ItemError>& errors) {
    for (const ItemError& error : errors) {
        writer.vlq32(error.item);
        writer.vlq64(error.returnValue);
    }
    writer.vlq32(0);
}

std::vector<uint32_t> readIds(Reader& reader, uint32_t count) {
    std::vector<uint32_t> result;
    reader.expectItems(count, 1);
    for (uint32_t index = 0; index < count && !reader.failed(); ++index)
        result.push_back(reader.vlq32());
    return result;
}

// Since the parses read on without checking each field, this is the one place a failure anywhere
// in the message becomes false, with the reader's fault text.
bool finish(const Reader& reader, std::string& fault) {
    if (!reader.failed()) return true;
    fault = reader.fault();
    return false;
}

Message messageOf(uint8_t version, const Writer& writer) {
    return {version, writer.bytes};
}

}  // namespace

// Reads only the leading header fields, so a caller can pick the right parse before knowing the
// message's function.
bool peekKind(const Message& message, MessageKind& kind, std::string& fault) {
    Reader reader(message.data);
    kind.opcode = reader.byte();
    // Skips the two bytes between the opcode and the function.
    reader.uint16();
    kind.function = reader.uint16();
    // Only requests and answers carry a sequence number; for any other opcode, kind.sequence keeps
    // the value it came in with.
    if (kind.opcode == requestOpcode || kind.opcode == responseOpcode) {
        reader.uint16();
        kind.sequence = reader.uint16();
    }
    return finish(reader, fault);
}

Message build(const CreateObjectRequest& request) {
    Writer writer;
    writeDataHeader(writer, request.header);
    writer.uint32(request.requestId);
    writeValue(writer, request.requestValue);
    // Four zero bytes between the request's value and the object, read back and skipped by parse.
    writer.uint32(0);
    if (request.integrityId) writer.vlq32(*request.integrityId);
    writeObject(writer, request.object);
    writer.uint32(0);
    // The version follows the integrity id: without one the request is version 1, the session's
    // own CreateObject; with one it is version 2, as inside a session.
    return messageOf(request.integrityId ? version2 : version1, writer);
}

bool parse(const Message& message, CreateObjectRequest& request, std::string& fault) {
    Reader reader(message.data);
    if (readHeader(message, reader, requestOpcode, function::createObject, request.header)) {
        request.requestId = reader.uint32();
        request.requestValue = readValue(reader);
        reader.uint32();
        // A version 2 request carries the integrity id before the object unless the next byte is
        // 0xa1, the start of an object.
        if (message.version != version1 && reader.peek() != 0xa1)
            request.integrityId = reader.vlq32();
        request.object = readObject(reader);
        readIntegrity(reader);
    }
    return finish(reader, fault);
}

Message build(const CreateObjectResponse& response) {
    Writer writer;
    writeDataHeader(writer, response.header);
    writer.vlq64(response.returnValue);
    // The id count travels in one byte.
    writer.byte(uint8_t(response.objectIds.size()));
    for (uint32_t id : response.objectIds) writer.vlq32(id);
    if (response.object) writeObject(writer, *response.object);
    writer.uint32(0);
    return messageOf(version1, writer);
}

bool parse(const Message& message, CreateObjectResponse& response, std::string& fault) {
    Reader reader(message.data);
    if (readHeader(message, reader, responseOpcode, function::createObject, response.header)) {
        response.returnValue = reader.vlq64();
        response.objectIds = readIds(reader, reader.byte());
        // The object is optional; the answer has one only when the next byte starts an object.
        if (reader.peek() == 0xa1) response.object = readObject(reader);
        readIntegrity(reader);
    }
    return finish(reader, fault);
}

Message build(const SetMultiVariablesRequest& request) {
    Writer writer;
    writeDataHeader(writer, request.header);
    writer.uint32(request.objectId);
    writer.vlq32(uint32_t(request.values.size()));
    // The object id picks the form: attributes of one object when it is not 0, variables by
    // address when it is 0.
    if (request.objectId != 0) {
        writer.vlq32(uint32_t(request.attributeIds.size()));
        for (uint32_t id : request.attributeIds) writer.vlq32(id);
    } else {
        writer.vlq32(fieldCount(request.addresses));
        for (const ItemAddress& address : request.addresses) writeItemAddress(writer, address);
    }
    // Values are numbered from 1 in the order written; parse requires exactly that order back.
    for (size_t index = 0; index < request.values.size(); ++index) {
        writer.vlq32(uint32_t(index + 1));
        writeValue(writer, request.values[index]);
    }
    // A zero byte before the qualifier, skipped by the parse.
    writer.byte(0);
    writeObjectQualifier(writer);
    writeIntegrity(writer, request.integrity);
    return messageOf(version2, writer);
}

bool parse(const Message& message, SetMultiVariablesRequest& request, std::string& fault) {
    Reader reader(message.data);
    if (readHeader(message, reader, requestOpcode, function::setMultiVariables, request.header)) {
        request.objectId = reader.uint32();
        // The first count is the number of values; with object id 0 it is also the number of
        // addresses.
        uint32_t count = reader.vlq32();
        if (request.objectId != 0) {
            request.attributeIds = readIds(reader, reader.vlq32());
        } else {
            // The field count is read to move past it.
            reader.vlq32();
            request.addresses = readItemAddresses(reader, count);
        }
        // Each value needs at least three bytes, its index included; the check comes before the
        // loop pushes values.
        reader.expectItems(count, 3);
        for (uint32_t index = 0; index < count && !reader.failed(); ++index) {
            // The loop only marks the failure and goes on pushing; finish reports it.
            if (reader.vlq32() != index + 1) reader.fail("values out of their order");
            request.values.push_back(readValue(reader));
        }
        reader.byte();
        readObjectQualifier(reader);
        request.integrity = readIntegrity(reader);
    }
    return finish(reader, fault);
}

Message build(const SetMultiVariablesResponse& response) {
    Writer writer;
    writeDataHeader(writer, response.header);
    writer.vlq64(response.returnValue);
    writeItemErrors(writer, response.errors);
    writeIntegrity(writer, response.integrity);
    return messageOf(version2, writer);
}

bool parse(const Message& message, SetMultiVariablesResponse& response, std::string& fault) {
    Reader reader(message.data);
    if (readHeader(message, reader, responseOpcode, function::setMultiVariables, response.header)) {
        response.returnValue = reader.vlq64();
        response.errors = readItemErrors(reader);
        response.integrity = readIntegrity(reader);
    }
    return finish(reader, fault);
}

Message build(const GetMultiVariablesRequest& request) {
    Writer writer;
    writeDataHeader(writer, request.header);
    writer.uint32(request.linkId);
    // With a link id, the CPU's linked object is read by attribute ids under the given item count.
    // Without one, variables are read by address, counted both as addresses and as fields.
    if (request.linkId != 0) {
        writer.vlq32(request.linkItemCount);
        writer.vlq32(uint32_t(request.attributeIds.size()));
        for (uint32_t id : request.attributeIds) writer.vlq32(id);
    } else {
        writer.vlq32(uint32_t(request.addresses.size()));
        writer.vlq32(fieldCount(request.addresses));
        for (const ItemAddress& address : request.addresses) writeItemAddress(writer, address);
    }
    writeObjectQualifier(writer);
    writeIntegrity(writer, request.integrity);
    return messageOf(version2, writer);
}

bool parse(const Message& message, GetMultiVariablesRequest& request, std::string& fault) {
    Reader reader(message.data);
    if (readHeader(message, reader, requestOpcode, function::getMultiVariables, request.header)) {
        request.linkId = reader.uint32();
        uint32_t count = reader.vlq32();
        if (request.linkId != 0) {
            request.linkItemCount = count;
            request.attributeIds = readIds(reader, reader.vlq32());
        } else {
            // The field count read here must equal the one the addresses give, checked only once
            // they parsed cleanly.
            uint32_t fields = reader.vlq32();
            request.addresses = readItemAddresses(reader, count);
            if (!reader.failed() && fields != fieldCount(request.addresses))
                reader.fail("a field count of " + std::to_string(fields) + " for the addresses' " +
                            std::to_string(fieldCount(request.addresses)));
        }
        readObjectQualifier(reader);
        request.integrity = readIntegrity(reader);
    }
    return finish(reader, fault);
}

Message build(const GetMultiVariablesResponse& response) {
    Writer writer;
    writeDataHeader(writer, response.header);
    writer.vlq64(response.returnValue);
    // The values list has no count and ends with item 0, as item numbers start at 1; the error
    // list follows with its own terminator.
    for (const ItemValue& value : response.values) {
        writer.vlq32(value.item);
        writeValue(writer, value.value);
    }
    writer.vlq32(0);
    writeItemErrors(writer, response.errors);
    writeIntegrity(writer, response.integrity);
    return messageOf(version2, writer);
}

bool parse(const Message& message, GetMultiVariablesResponse& response, std::string& fault) {
    Reader reader(message.data);
    if (readHeader(message, reader, responseOpcode, function::getMultiVariables, response.header)) {
        response.returnValue = reader.vlq64();
        // A 0 item or a failed read ends the values, mirroring readItemErrors.
        for (;;) {
            uint32_t item = reader.vlq32();
            if (item == 0 || reader.failed()) break;
            response.values.push_back({item, readValue(reader)});
        }
        response.errors = readItemErrors(reader);
        response.integrity = readIntegrity(reader);
    }
    return finish(reader, fault);
}

Message build(const ExploreRequest& request) {
    Writer writer;
    writeDataHeader(writer, request.header);
    writer.uint32(request.exploreId);
    writer.vlq32(request.requestId);
    // Three flag bytes in this order, then the count of filter objects, which is always 0 here.
    writer.byte(request.childrenRecursive);
    writer.byte(request.reserved);
    writer.byte(request.parents);
    writer.byte(0);  // no filter objects
    writer.vlq32(uint32_t(request.attributeIds.size()));
    for (uint32_t id : request.attributeIds) writer.vlq32(id);
    writeIntegrity(writer, request.integrity);
    return messageOf(version2, writer);
}

bool parse(const Message& message, ExploreRequest& request, std::string& fault) {
    Reader reader(message.data);
    if (readHeader(message, reader, requestOpcode, function::explore, request.header)) {
        request.exploreId = reader.uint32();
        request.requestId = reader.vlq32();
        request.childrenRecursive = reader.byte();
        request.reserved = reader.byte();
        request.parents = reader.byte();
        // Filter objects are not parsed; a request that has any is refused instead of being
        // misread.
        if (reader.byte() != 0) reader.fail("an explore request with filter objects");
        request.attributeIds = readIds(reader, reader.vlq32());
        request.integrity = readIntegrity(reader);
    }
    return finish(reader, fault);
}

Message build(const ExploreResponse& response) {
    Writer writer;
    writeDataHeader(writer, response.header);
    writer.vlq64(response.returnValue);
    writer.uint32(response.exploreId);
    // The integrity id, when present, comes directly after the explore id, before the objects.
    if (response.integrityId) writer.vlq32(*response.integrityId);
    for (const Object& object : response.objects) writeObject(writer, object);
    writeIntegrity(writer, response.trailer);
    return messageOf(version2, writer);
}

bool parse(const Message& message, ExploreResponse& response, std::string& fault) {
    Reader reader(message.data);
    if (readHeader(message, reader, responseOpcode, function::explore, response.header)) {
        response.returnValue = reader.vlq64();
        response.exploreId = reader.uint32();
        // The integrity id follows unless the objects or the fill do: it is the request's plus
        // a sequence number, never 0, and its first byte never the object start 0xa1.
        uint8_t next = reader.peek();
        if (message.version != version1 && next != 0xa1 && next != 0)
            response.integrityId = reader.vlq32();
        // Objects follow one after another, each starting with 0xa1; the loop ends at the first
        // other byte.
        while (reader.peek() == 0xa1 && !reader.failed())
            response.objects.push_back(readObject(reader));
        response.trailer = readIntegrity(reader);
        // Any integrity id found after the objects means bytes the answer has no place for, so the
        // parse fails.
        if (response.trailer.id && !reader.failed()) reader.fail("bytes after the objects");
    }
    return finish(reader, fault);
}

Message build(const DeleteObjectRequest& request) {
    Writer writer;
    writeDataHeader(writer, request.header);
    writer.uint32(request.objectId);
    writer.byte(0);
    writeObjectQualifier(writer);
    writeIntegrity(writer, request.integrity);
    return messageOf(version2, writer);
}

bool parse(const Message& message, DeleteObjectRequest& request, std::string& fault) {
    Reader reader(message.data);
    if (readHeader(message, reader, requestOpcode, function::deleteObject, request.header)) {
        request.objectId = reader.uint32();
        reader.byte();
        readObjectQualifier(reader);
        request.integrity = readIntegrity(reader);
    }
    return finish(reader, fault);
}

Message build(const DeleteObjectResponse& response) {
    Writer writer;
    writeDataHeader(writer, response.header);
    writer.vlq64(response.returnValue);
    writer.uint32(response.objectId);
    if (response.errorObject) writeObject(writer, *response.errorObject);
    writeIntegrity(writer, response.integrity);
    return messageOf(version2, writer);
}

bool parse(const Message& message, DeleteObjectResponse& response, std::string& fault) {
    Reader reader(message.data);
    if (readHeader(message, reader, responseOpcode, function::deleteObject, response.header)) {
        response.returnValue = reader.vlq64();
        response.objectId = reader.uint32();
        // An error object is there only when bit 62 of the return value says so; otherwise the
        // integrity comes next.
        if (hasErrorObject(response.returnValue)) response.errorObject = readObject(reader);
        response.integrity = readIntegrity(reader);
    }
    return finish(reader, fault);
}

bool parseErrorResponse(const Message& message, uint64_t& returnValue, std::string& fault) {
    Reader reader(message.data);
    DataHeader header;
    // The header is checked for the error function and then discarded; only the return value is
    // handed back.
    if (readHeader(message, reader, responseOpcode, function::error, header)) {
        returnValue = reader.vlq64();
        readIntegrity(reader);
    }
    return finish(reader, fault);
}

Message buildErrorResponse(uint16_t sequence, uint64_t returnValue) {
    Writer writer;
    // The answer to the request with this sequence number, so the requester can match it to what
    // it sent.
    writeDataHeader(writer, {responseOpcode, function::error, sequence, 0, 0x34});
    writer.vlq64(returnValue);
    // Four zero bytes end the answer in place of an integrity part.
    writer.uint32(0);
    return messageOf(version2, writer);
}

}  // namespace ludmark::s7plus
