/*
 * Simulates an S7CommPlus CPU that answers one client's requests against a model of three data
 * blocks: Tank, AllTypes and History. answer sends each request, by its function code, to a
 * handler that parses it and builds exactly one response message. The handlers share session
 * state. createSession opens the session and stores its version structure, writeBack must return
 * that structure unchanged before explore or read are served, and endSession clears both. explore
 * hands out the program listing and per-block type information, whose LIDs valueAt then walks to
 * find a member's stored bytes; a member that was never stored reads as an empty value.
 */
#include "s7plus_cpu.h"

#include "plc/s7commplus/typed_values.h"

namespace ludmark::plcsim {

using namespace s7plus;

namespace {

// The server session's two objects, numbered as a TLS-era CPU numbers its dynamic objects.
constexpr uint32_t sessionObject = 0x70001040;
// The create response returns both ids, and later write and delete requests must name
// sessionObject as their object id.
constexpr uint32_t subscriptionsObject = 0x70001041;
// A create request must carry this session id in its header, and the session object in the
// response uses it as its relation id.
constexpr uint32_t nullServerSession = 288;
// Class of the Main OB that heads the program listing.
constexpr uint32_t classCyclicOb = 2647;
// LID of the first member of any field list: the member at index i has LID 9 + i, which typeInfo
// hands out and valueAt reverses.
constexpr uint32_t firstLid = 9;
// A block's type information is 0x92000000 plus its number; its structures' types count from
// there in the third byte. A DTL's type is the system's own.
constexpr uint32_t typeInfoBase = 0x92000000;
// Struct relation id given to every DTL member in type info.
constexpr uint32_t dtlTypeInfo = 0x02000043;
// Low twelve bits of each member's attribute flags; typeInfo puts the offset kind in the top four
// bits.
constexpr uint16_t optimizedMemberFlags = 0x0ac0;

// Return values of the refusals, with the error codes and generic error codes a CPU uses.
const uint64_t objectNotFound = makeReturnValue(-12, 10);
const uint64_t accessDenied = makeReturnValue(-100, 3);
const uint64_t invalidSession = makeReturnValue(-106, 14);
const uint64_t tooManySessions = makeReturnValue(-113, 24);
const uint64_t unknownService = makeReturnValue(-11, 26);

// Reads and browsing need HMI access at least.
constexpr int hmiAccess = 3;

// The block number fills the low 16 bits, so block 1 gives 0x92000001 for its own fields
// (structure -1), 0x92010001 for structure 0 and 0x92020001 for structure 1.
uint32_t typeInfoId(uint16_t block, int structure) {
    return typeInfoBase | uint32_t(structure + 1) << 16 | block;
}

// Maps a soft datatype to the value type used for sizing and decoding; a type that channelType
// rejects falls back to Byte, and the reason is dropped.
ValueType typeOf(uint8_t softDatatype) {
    std::string reason;
    return channelType(softDatatype, reason).value_or(ValueType::Byte);
}

// Size in bytes of one element of a member: strings need their declared length, while other types
// have a fixed size. Callers multiply by the array count themselves.
int32_t sizeOf(const S7PlusField& field) {
    ValueType type = typeOf(field.softDatatype);
    if (type == ValueType::String || type == ValueType::Wstring)
        return stringSize(type, field.stringLength);
    return valueSize(type);
}

// Bytes read for a member with no stored value. They are all zero except the string headers, which
// carry the declared maximum length so the value decodes as an empty string of the right capacity.
// For a WString that is the low byte of the 16-bit maximum in its 4-byte header, matching
// wstringBytes.
std::vector<uint8_t> emptyValue(const S7PlusField& field) {
    std::vector<uint8_t> bytes(size_t(sizeOf(field)), 0);
    if (field.softDatatype == softDatatype::string) bytes[0] = uint8_t(field.stringLength);
    if (field.softDatatype == softDatatype::wstring) bytes[1] = uint8_t(field.stringLength);
    return bytes;
}

// Writes the low size bytes of value, most significant first, and drops any higher bits. For
// example, bigEndian(0x1234, 2) gives {0x12, 0x34}.
std::vector<uint8_t> bigEndian(uint64_t value, int size) {
    std::vector<uint8_t> bytes;
    for (int index = size - 1; index >= 0; --index) bytes.push_back(uint8_t(value >> (8 * index)));
    return bytes;
}

// Builds a String value of longest + 2 bytes: maximum length, actual length, then the characters
// padded with zeros. stringBytes(20, "Lager") gives 22 bytes starting 20, 5, 'L'.
std::vector<uint8_t> stringBytes(int32_t longest, const std::string& text) {
    std::vector<uint8_t> bytes(size_t(longest) + 2, 0);
    bytes[0] = uint8_t(longest);
    bytes[1] = uint8_t(text.size());
    for (size_t index = 0; index < text.size(); ++index) bytes[2 + index] = uint8_t(text[index]);
    return bytes;
}

// Builds a WString value: a 4-byte header with the maximum length in its upper and the actual
// length in its lower 16 bits, then each UTF-16 unit big-endian. The result is padded to longest *
// 2 + 4 bytes, so 44 bytes for a longest of 20.
std::vector<uint8_t> wstringBytes(int32_t longest, const std::u16string& text) {
    std::vector<uint8_t> bytes = bigEndian(uint64_t(longest) << 16 | text.size(), 4);
    for (char16_t unit : text) {
        bytes.push_back(uint8_t(unit >> 8));
        bytes.push_back(uint8_t(unit));
    }
    bytes.resize(size_t(longest) * 2 + 4, 0);
    return bytes;
}

// A scalar member: a count of 0 means it is not an array, and a structure of -1 means it is not a
// structure.
S7PlusField field(std::string name, uint8_t softDatatype, int32_t stringLength = 0) {
    return {std::move(name), softDatatype, stringLength, 0, 0, -1};
}

// Turns a member into an array of count elements whose first index is lowerBound. Stored paths use
// the declared indexes, so arrayOf(..., 1, 3) gives Pumps[1] to Pumps[3].
S7PlusField arrayOf(S7PlusField element, int32_t lowerBound, uint32_t count) {
    element.lowerBound = lowerBound;
    element.count = count;
    return element;
}

// A member whose fields are the block's structures entry at index.
S7PlusField structure(std::string name, int index) {
    return {std::move(name), softDatatype::structure, 0, 0, 0, index};
}

// A tank with its pumps and recipe, as the README's examples name them.
S7PlusBlock tankBlock() {
    S7PlusBlock block;
    block.name = "Tank";
    block.number = 1;
    block.fields = {field("Level", softDatatype::real), field("Running", softDatatype::boolean),
                    arrayOf(structure("Pumps", 0), 1, 3), structure("Recipe", 1),
                    arrayOf(field("Temperatures", softDatatype::real), 0, 4)};
    // Index 0 is the pump layout and index 1 the recipe layout, matching the indexes passed to
    // structure above.
    block.structures = {
        {field("Running", softDatatype::boolean), field("Speed", softDatatype::real),
         field("Hours", softDatatype::udint)},
        {field("Name", softDatatype::string, 20), field("Batch", softDatatype::dint)},
    };
    // Members without an entry here, such as all of Pumps[2], read as emptyValue.
    block.values = {
        {"Level", bigEndian(0x422a0000, 4)},  // 42.5
        {"Running", {1}},
        {"Pumps[1].Running", {1}},
        {"Pumps[1].Speed", bigEndian(0x44b54000, 4)},  // 1450.0
        {"Pumps[1].Hours", bigEndian(12345, 4)},
        {"Pumps[3].Hours", bigEndian(98, 4)},
        {"Recipe.Name", stringBytes(20, "Lager")},
        {"Recipe.Batch", bigEndian(uint32_t(-7), 4)},
        {"Temperatures[0]", bigEndian(0x41ae0000, 4)},  // 21.75
    };
    return block;
}

// Every type a channel line takes, named after it, with a value of its own.
S7PlusBlock allTypesBlock() {
    S7PlusBlock block;
    block.name = "AllTypes";
    block.number = 2;
    block.fields = {
        field("Bool", softDatatype::boolean),
        field("Byte", softDatatype::byte),
        field("Word", softDatatype::word),
        field("DWord", softDatatype::dword),
        field("LWord", softDatatype::lword),
        field("SInt", softDatatype::sint),
        field("Int", softDatatype::integer),
        field("DInt", softDatatype::dint),
        field("USInt", softDatatype::usint),
        field("UInt", softDatatype::uint),
        field("UDInt", softDatatype::udint),
        field("LInt", softDatatype::lint),
        field("ULInt", softDatatype::ulint),
        field("Real", softDatatype::real),
        field("LReal", softDatatype::lreal),
        field("String", softDatatype::string, 20),
        field("WString", softDatatype::wstring, 20),
        field("Char", softDatatype::character),
        field("WChar", softDatatype::wchar),
        field("Dtl", softDatatype::dtl),
        field("Time", softDatatype::time),
        field("Date", softDatatype::date),
        field("Tod", softDatatype::timeOfDay),
        field("LTime", softDatatype::ltime),
        field("Ldt", softDatatype::ldt),
        field("LTod", softDatatype::ltod),
        field("Dt", softDatatype::dateAndTime),
        field("S5Time", softDatatype::s5time),
    };
    // The moments are 2026-12-16 10:15:02.854, a Wednesday.
    block.values = {
        {"Bool", {1}},
        {"Byte", {0x5a}},
        {"Word", bigEndian(0x1234, 2)},
        {"DWord", bigEndian(0xdeadbeef, 4)},
        {"LWord", bigEndian(0x0123456789abcdefu, 8)},
        {"SInt", {0xfb}},                    // -5
        {"Int", bigEndian(0xfb2e, 2)},       // -1234
        {"DInt", bigEndian(0xfffe1dc0, 4)},  // -123456
        {"USInt", {200}},
        {"UInt", bigEndian(50000, 2)},
        {"UDInt", bigEndian(4000000000u, 4)},
        {"LInt", bigEndian(0xffe0068c35058000u, 8)},  // -9000000000000000
        {"ULInt", bigEndian(18000000000000000000u, 8)},
        {"Real", bigEndian(0x4048f5c3, 4)},            // 3.14
        {"LReal", bigEndian(0x4005bf0a8b145769u, 8)},  // e
        {"String", stringBytes(20, "Hello")},
        {"WString", wstringBytes(20, u"Gr\u00fc\u00dfe \u03a9")},
        {"Char", {'A'}},
        {"WChar", bigEndian(0x03a9, 2)},  // Omega
        {"Dtl", {0x07, 0xea, 12, 16, 4, 10, 15, 2, 0x32, 0xe7, 0x6b, 0x80}},
        {"Time", bigEndian(3600000, 4)},              // T#1h
        {"Date", bigEndian(13498, 2)},                // days since 1990-01-01
        {"Tod", bigEndian(36902854, 4)},              // milliseconds since midnight
        {"LTime", bigEndian(1500000000, 8)},          // LT#1.5s
        {"Ldt", bigEndian(1797416102854000000u, 8)},  // nanoseconds since 1970
        {"LTod", bigEndian(36902854000000u, 8)},
        {"Dt", {0x26, 0x12, 0x16, 0x10, 0x15, 0x02, 0x85, 0x44}},
        {"S5Time", bigEndian(0x1127, 2)},  // 12.7 s
    };
    return block;
}

// Answers with the response opcode while echoing the request's function, sequence number and
// transport flags.
DataHeader answerHeader(const DataHeader& request) {
    return {responseOpcode, request.function, request.sequence, 0, request.transportFlags};
}

// A request without an integrity id gets none back. Otherwise the answer carries the request's id
// plus its sequence number, so id 100 with sequence 5 gives 105.
std::optional<uint32_t> answerIntegrity(const Integrity& integrity, const DataHeader& header) {
    if (!integrity.id) return std::nullopt;
    return *integrity.id + header.sequence;
}

// A history of 500 samples: a block of hundreds of members, whose browse and read take many
// requests.
S7PlusBlock historyBlock() {
    S7PlusBlock block;
    block.name = "History";
    block.number = 3;
    block.fields = {arrayOf(field("Samples", softDatatype::integer), 1, 500)};
    // Sample n holds 3 * n as a 2-byte Int, so Samples[500] holds 1500.
    for (int sample = 1; sample <= 500; ++sample)
        block.values["Samples[" + std::to_string(sample) + "]"] =
            bigEndian(uint64_t(sample * 3), 2);
    return block;
}

}  // namespace

// The blocks are numbered 1 to 3 in this order; explore lists them in this order and valueAt finds
// them by number.
S7PlusCpu::S7PlusCpu(const S7PlusCpuOptions& options)
    : options(options), model{tankBlock(), allTypesBlock(), historyBlock()} {}

// Replaces the bytes at path in each block named block, and an unknown block changes nothing.
// Neither the path nor the byte count is checked against the block's fields, so a later read of a
// matching path returns these bytes as they are.
void S7PlusCpu::set(const std::string& block, const std::string& path, std::vector<uint8_t> bytes) {
    for (S7PlusBlock& entry : model)
        if (entry.name == block) entry.values[path] = std::move(bytes);
}

// Appends exactly one response per request. A request that cannot be classified, is not a request
// or has an unhandled function is refused with unknownService. The result is false only after a
// delete request leaves no session open, whether the delete ended it or none was open.
bool S7PlusCpu::answer(const Message& request, std::vector<Message>& answers) {
    MessageKind kind;
    std::string fault;
    if (!peekKind(request, kind, fault) || kind.opcode != requestOpcode) {
        answers.push_back(buildErrorResponse(kind.sequence, unknownService));
        return true;
    }
    switch (kind.function) {
        case function::createObject: answers.push_back(createSession(request)); return true;
        case function::setMultiVariables: answers.push_back(writeBack(request)); return true;
        case function::explore: answers.push_back(explore(request)); return true;
        case function::getMultiVariables: answers.push_back(read(request)); return true;
        case function::deleteObject: {
            answers.push_back(endSession(request));
            return sessionId != 0;
        }
    }
    answers.push_back(buildErrorResponse(kind.sequence, unknownService));
    return true;
}

// Opens a session only for a well-formed create request addressed to the null server session.
Message S7PlusCpu::createSession(const Message& message) {
    CreateObjectRequest request;
    std::string fault;
    if (!parse(message, request, fault) || request.header.sessionId != nullServerSession)
        return buildErrorResponse(request.header.sequence, invalidSession);
    CreateObjectResponse response;
    response.header = answerHeader(request.header);
    // A refused session leaves the existing session state as it was.
    if (options.refuseSession) {
        response.returnValue = tooManySessions;
        return build(response);
    }
    // Reopening resets versionWritten, so each new session must write its version back before it
    // can browse or read.
    sessionId = sessionObject;
    versionWritten = false;
    response.objectIds = {sessionObject, subscriptionsObject};
    // The session's version as an S7-1500 tells it: the system's and the project's versions
    // and the CPU's order number and firmware.
    sessionVersion =
        makeStruct(314, {{315, makeValue(Datatype::UDInt, 320)},
                         {316, makeValue(Datatype::UDInt, 320)},
                         {317, makeValue(Datatype::UDInt, 8405056)},
                         {318, makeValue(Datatype::UDInt, 8405056)},
                         {ids::sessionVersionSystemPaomString, makeText(options.version)},
                         {320, makeText(options.version)},
                         {321, makeValue(Datatype::UInt, 3)}});
    // The session object embeds the same sessionVersion that writeBack later requires to be
    // returned unchanged.
    Object session = makeObject(nullServerSession, ids::classServerSession);
    session.attributes = {{ids::objectVariableTypeName, makeText("")},
                          {299, makeValue(Datatype::UDInt, 536870912)},
                          {301, makeText("")},
                          {ids::serverSessionVersion, sessionVersion}};
    response.object = session;
    return build(response);
}

// Accepts only the single attribute serverSessionVersion, carrying a value equal to the stored
// sessionVersion, on the open session's object id.
Message S7PlusCpu::writeBack(const Message& message) {
    SetMultiVariablesRequest request;
    std::string fault;
    if (!parse(message, request, fault) || sessionId == 0 || request.objectId != sessionId)
        return buildErrorResponse(request.header.sequence, invalidSession);
    SetMultiVariablesResponse response;
    response.header = answerHeader(request.header);
    // The version written back must be the one the session was given.
    bool unchanged = request.attributeIds == std::vector<uint32_t>{ids::serverSessionVersion} &&
                     request.values.size() == 1 && request.values[0] == sessionVersion;
    // A mismatch is reported as an error for item 1 and leaves versionWritten as it was, so an
    // earlier successful write stays in force.
    if (unchanged)
        versionWritten = true;
    else
        response.errors.push_back({1, makeReturnValue(-20, 12)});
    // Unlike explore and read, which derive the integrity id from the request, this handler always
    // answers with 0.
    response.integrity.id = 0;
    return build(response);
}

// After the version was written back, this serves two kinds of explore: the program listing, and
// the type information of a block or one of its structures.
Message S7PlusCpu::explore(const Message& message) {
    ExploreRequest request;
    std::string fault;
    if (!parse(message, request, fault) || !versionWritten || request.header.sessionId != sessionId)
        return buildErrorResponse(request.header.sequence, invalidSession);
    ExploreResponse response;
    response.header = answerHeader(request.header);
    response.exploreId = request.exploreId;
    response.integrityId = answerIntegrity(request.integrity, request.header);
    // Levels above hmiAccess are refused, so a larger number means less access. The refusal still
    // carries the explore id and the integrity id.
    if (options.accessLevel > hmiAccess) {
        response.returnValue = accessDenied;
        return build(response);
    }
    // An attribute is listed only if the request asked for it, so an empty attribute list yields
    // children without attributes.
    auto wanted = [&](uint32_t attribute) {
        for (uint32_t id : request.attributeIds)
            if (id == attribute) return true;
        return false;
    };
    if (request.exploreId == ids::plcProgram) {
        Object program = makeObject(ids::plcProgram, ids::classPlcProgram);
        auto blockObject = [&](uint32_t relationId, uint32_t classId, const std::string& name,
                               uint16_t number) {
            Object object = makeObject(relationId, classId);
            if (wanted(ids::objectVariableTypeName))
                object.attributes.push_back({ids::objectVariableTypeName, makeText(name)});
            if (wanted(ids::blockNumber))
                object.attributes.push_back({ids::blockNumber, makeValue(Datatype::UInt, number)});
            return object;
        };
        // The listing always begins with a cyclic OB named Main, number 1. It then has one DB per
        // model block, whose relation id is dataBlockBase plus the block number.
        program.children.push_back(blockObject(0x8a320001, classCyclicOb, "Main", 1));
        for (const S7PlusBlock& block : model)
            program.children.push_back(blockObject(ids::dataBlockBase + block.number, ids::classDb,
                                                   block.name, block.number));
        response.objects = {program};
        return build(response);
    }
    // Tries each id typeInfo can produce: -1 for the block's own fields and 0 upward for its
    // structures. The first match is answered inside a type info container.
    for (const S7PlusBlock& block : model)
        for (int structure = -1; structure < int(block.structures.size()); ++structure)
            if (request.exploreId == typeInfoId(block.number, structure)) {
                Object container = makeObject(ids::typeInfoContainer, ids::classTypeInfoContainer);
                container.attributes = {{ids::objectVariableTypeName, makeText("")}};
                container.children = {typeInfo(block, structure)};
                response.objects = {container};
                return build(response);
            }
    // An explore id that is neither the program nor any type info id is answered with
    // objectNotFound.
    response.returnValue = objectNotFound;
    return build(response);
}

// Describes one field list as a single block of VarTypes and names in declaration order. Each
// member gets LID 9 + index, an offset kind, its offsets, any array bounds and the type info id of
// its structure.
Object S7PlusCpu::typeInfo(const S7PlusBlock& block, int structure) const {
    const std::vector<S7PlusField>& fields =
        structure < 0 ? block.fields : block.structures[size_t(structure)];
    bool member = structure >= 0;
    Object object = makeObject(typeInfoId(block.number, structure), ids::classTypeInfo);
    object.attributes = {{ids::objectVariableTypeName, makeText("")}};
    VarTypeList types;
    VarNameList names;
    types.blocks.emplace_back();
    names.blocks.emplace_back();
    // Standard offsets in declaration order; an optimized block places its members elsewhere.
    uint32_t standard = 0;
    for (size_t index = 0; index < fields.size(); ++index) {
        const S7PlusField& field = fields[index];
        VarType type;
        type.lid = firstLid + uint32_t(index);
        type.softDatatype = field.softDatatype;
        type.bitOffsetInfo = 8;
        int kind;
        // A DTL is described as a structure whose layout is the system's DTL type, linked below.
        bool isStruct = field.structure >= 0 || field.softDatatype == softDatatype::dtl;
        bool isString = field.softDatatype == softDatatype::string ||
                        field.softDatatype == softDatatype::wstring;
        // Arrays take precedence: an array of structures or DTLs is a struct array, and an array
        // of anything else, strings included, is a plain array.
        if (field.count > 0)
            kind = isStruct ? offsetInfo::structArray : offsetInfo::array;
        else if (isStruct)
            kind = offsetInfo::structure;
        else if (isString)
            kind = offsetInfo::string;
        else
            kind = offsetInfo::plain;
        // Members of a structure use the member variants of each kind, shifted by the distance
        // between plain and memberPlain.
        if (member) kind -= offsetInfo::plain - offsetInfo::memberPlain;
        type.attributeFlags = uint16_t(kind << 12 | optimizedMemberFlags);
        // Optimized offsets step by 8 from 0x1000, so the member at index 2 gets 0x1010.
        uint32_t optimized = 0x1000 + 8 * uint32_t(index);
        // Only plain kinds carry 16-bit offsets, with the optimized and standard offsets in
        // opposite order for top-level and member plains. Every other kind carries both as 32-bit
        // addresses.
        if (kind == offsetInfo::plain)
            type.shortOffsets = {uint16_t(optimized), uint16_t(standard)};
        else if (kind == offsetInfo::memberPlain)
            type.shortOffsets = {uint16_t(standard), uint16_t(optimized)};
        else {
            type.optimizedAddress = optimized;
            type.nonOptimizedAddress = standard;
        }
        // A string's first short offset is replaced by its declared length.
        if (isString) type.shortOffsets[0] = uint16_t(field.stringLength);
        if (field.count > 0) {
            type.lowerBound = field.lowerBound;
            type.elementCount = field.count;
        }
        if (field.structure >= 0)
            type.structRelationId = typeInfoId(block.number, field.structure);
        else if (field.softDatatype == softDatatype::dtl)
            type.structRelationId = dtlTypeInfo;
        types.blocks.back().push_back(type);
        names.blocks.back().push_back(field.name);
        // Structures advance the standard offset by 16 bytes per element whatever their members,
        // and other members by their size times their count. The offset is then rounded up to
        // even, so 5 becomes 6.
        standard += uint32_t(field.structure >= 0 ? 16 : sizeOf(field)) *
                    std::max<uint32_t>(1, field.count);
        standard += standard % 2;
    }
    object.varTypes = types;
    object.varNames = names;
    return object;
}

// Resolves one item address. The area picks the block, the sub area must be the actual values, and
// the LIDs walk from the block's fields into structures, arrays and DTL parts. On failure, error
// holds objectNotFound unless access was denied.
bool S7PlusCpu::valueAt(const ItemAddress& address, Value& value, uint64_t& error) const {
    error = objectNotFound;
    const S7PlusBlock* block = nullptr;
    for (const S7PlusBlock& entry : model)
        if (ids::dataBlockBase + entry.number == address.area) block = &entry;
    if (!block || address.subArea != ids::dbValueActual || address.lids.empty()) return false;
    // LID 1 of a block tells its type information.
    if (address.lids == std::vector<uint32_t>{1}) {
        value = makeValue(Datatype::Rid, typeInfoId(block->number, -1));
        return true;
    }
    if (options.accessLevel > hmiAccess) {
        error = accessDenied;
        return false;
    }
    const std::vector<S7PlusField>* fields = &block->fields;
    std::string path;
    size_t next = 0;
    // For Tank, the LIDs {11, 0, 10} pick Pumps at index 2, then element 0, which is Pumps[1]
    // given lower bound 1, then Speed at index 1 of structure 0. The result is the stored 1450.0
    // at Pumps[1].Speed.
    while (next < address.lids.size()) {
        uint32_t lid = address.lids[next++];
        if (lid < firstLid || lid - firstLid >= fields->size()) return false;
        const S7PlusField& field = (*fields)[lid - firstLid];
        path += (path.empty() ? "" : ".") + field.name;
        if (field.count > 0) {
            // Array indexes in LIDs are zero-based and must be below count. Each array needs an
            // index LID, so a whole array cannot be read.
            if (next == address.lids.size() || address.lids[next] >= field.count) return false;
            path += "[" + std::to_string(int64_t(field.lowerBound) + address.lids[next++]) + "]";
        }
        // A structure continues in its own field list. If the LIDs end here the loop exits and the
        // read fails, because a whole structure is not readable.
        if (field.structure >= 0) {
            fields = &block->structures[size_t(field.structure)];
            continue;
        }
        // The path is built the same way as the keys of values, so any member never stored or set
        // reads as its emptyValue.
        auto stored = block->values.find(path);
        std::vector<uint8_t> bytes =
            stored != block->values.end() ? stored->second : emptyValue(field);
        Value whole = typedValue(typeOf(field.softDatatype), bytes);
        if (next == address.lids.size()) {
            value = whole;
            return true;
        }
        // A DTL's parts are read by LIDs of their own below it.
        if (field.softDatatype != softDatatype::dtl || next + 1 != address.lids.size())
            return false;
        // The one LID after a DTL names a member of its decoded value.
        const Attribute* part = findAttribute(whole.members, address.lids[next]);
        if (!part) return false;
        value = part->value;
        return true;
    }
    return false;
}

// Reads each address on its own. Item numbers are the 1-based positions in the request, and each
// item appears either among the values or among the errors.
Message S7PlusCpu::read(const Message& message) {
    GetMultiVariablesRequest request;
    std::string fault;
    if (!parse(message, request, fault) || !versionWritten || request.header.sessionId != sessionId)
        return buildErrorResponse(request.header.sequence, invalidSession);
    GetMultiVariablesResponse response;
    response.header = answerHeader(request.header);
    response.integrity.id = answerIntegrity(request.integrity, request.header);
    for (size_t index = 0; index < request.addresses.size(); ++index) {
        Value value;
        uint64_t error = 0;
        uint32_t item = uint32_t(index + 1);
        if (valueAt(request.addresses[index], value, error))
            response.values.push_back({item, value});
        else
            response.errors.push_back({item, error});
    }
    return build(response);
}

// Ends the open session when the delete names it. Afterwards explore and read are refused until a
// new session is created and its version written back.
Message S7PlusCpu::endSession(const Message& message) {
    DeleteObjectRequest request;
    std::string fault;
    if (!parse(message, request, fault) || sessionId == 0 || request.objectId != sessionId)
        return buildErrorResponse(request.header.sequence, invalidSession);
    // Deleting the session itself is answered without an integrity id.
    DeleteObjectResponse response;
    response.header = answerHeader(request.header);
    response.objectId = request.objectId;
    sessionId = 0;
    versionWritten = false;
    return build(response);
}

}  // namespace ludmark::plcsim
