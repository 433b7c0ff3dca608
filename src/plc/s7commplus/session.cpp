/*
 * Runs an S7CommPlus session over a MessagePipe. open creates a server session object and writes
 * its version back, listBlocks and listMembers explore the CPU's data blocks and their type
 * information, and read fetches member values. Every request takes a sequence number from
 * nextHeader and goes through exchange, which skips notifications and turns error responses into a
 * SessionFault. Explores and reads also take an integrity id from one of two counters, and the
 * answer must echo it. Type information is cached in typeInfos by relation id. Failures fill a
 * SessionError and return false, and close deletes the session and clears sessionId.
 */
#include "plc/s7commplus/session.h"

#include <algorithm>
#include <cstdint>

#include "plc/s7commplus/typed_values.h"

namespace ludmark::s7plus {

namespace {

// The id a client gives its side of the session in CreateObject, and the object the request is
// addressed to before a session exists.
constexpr uint32_t clientRid = 0x80c3c901;
constexpr uint32_t nullServerSession = 288;
// Used only on the CreateObject that opens the session; every other request gets the 0x34 that
// nextHeader sets.
constexpr uint8_t sessionTransportFlags = 0x36;
// Notifications may come between a request and its answer; a CPU that sends nothing else is
// broken.
constexpr int mostNotifications = 64;

// Error codes and generic error codes of return values, as far as they change what the
// administrator is told.
constexpr int16_t objectNotFound = -12;
constexpr int16_t serviceInvalidAddress = -104;
constexpr int16_t serviceAccessDenied = -100;
constexpr int genericAccessDenied = 3;
constexpr int genericInvalidAttribute = 8;
constexpr int genericInvalidObject = 10;
constexpr int genericInvalidAddress = 19;

// Access denied is tested first, so a value whose code says not found but whose generic code is 3
// still counts as AccessDenied. Any other value, including an unknown negative code, becomes
// Refused.
SessionFault faultOf(uint64_t returnValue) {
    int16_t code = errorCode(returnValue);
    int generic = genericErrorCode(returnValue);
    if (code == serviceAccessDenied || generic == genericAccessDenied)
        return SessionFault::AccessDenied;
    if (code == objectNotFound || code == serviceInvalidAddress ||
        generic == genericInvalidObject || generic == genericInvalidAddress ||
        generic == genericInvalidAttribute)
        return SessionFault::NotFound;
    return SessionFault::Refused;
}

// Refused, and any kind not listed, falls to the default text; the decoded return value always
// follows in parentheses.
std::string faultText(SessionFault fault, uint64_t returnValue) {
    switch (fault) {
        case SessionFault::AccessDenied:
            return "the CPU's protection level forbids it (" + returnValueText(returnValue) + ")";
        case SessionFault::NotFound:
            return "the CPU holds no such object (" + returnValueText(returnValue) + ")";
        default: return "the CPU refused it (" + returnValueText(returnValue) + ")";
    }
}

// Returns false so a caller can fail in a single return statement; it sets kind and text but
// leaves error.transport as it was.
bool failWith(SessionError& error, SessionFault kind, std::string text) {
    error.kind = kind;
    error.text = std::move(text);
    return false;
}

// A negative error code is a fault; positive ones tell of the session's state.
bool isFault(uint64_t returnValue) {
    return errorCode(returnValue) < 0;
}

// Splits the version at every ';' and keeps empty fields, so field 1 is the order number and field
// 2 the firmware, each trimmed of spaces. For example "x; ABC ;V1" gives "ABC" and "V1". A string
// without ';' sets only version.
CpuIdentity identityOf(const std::string& version) {
    CpuIdentity identity;
    identity.version = version;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = version.find(';', start);
        // On the last field end is npos, so end - start is huge and substr takes the rest of the
        // string.
        parts.push_back(version.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    auto trimmed = [](std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        while (!text.empty() && text.front() == ' ') text.erase(text.begin());
        return text;
    };
    if (parts.size() > 1) identity.orderNumber = trimmed(parts[1]);
    if (parts.size() > 2) identity.firmware = trimmed(parts[2]);
    return identity;
}

}  // namespace

// Joins the block's relation id with the member's LID path and type data into the form that read
// takes.
MemberAddress memberAddress(const BlockEntry& block, const MemberEntry& member) {
    return {block.relationId, member.lids, member.softDatatype, member.size, member.stringLength};
}

Session::Session(MessagePipe& pipe) : pipe(pipe) {}

// exchange compares the answer's sequence with the current counter, so a header must be built just
// before its request is sent, with no other request in between.
DataHeader Session::nextHeader(uint16_t function) {
    // Sequence numbers count from 1 and skip 0 when they wrap.
    sequence = sequence == UINT16_MAX ? 1 : sequence + 1;
    return {requestOpcode, function, sequence, sessionId, 0x34};
}

// Writing functions (set, delete, create) and all others count on separate counters, each
// incremented before it is used.
uint32_t Session::nextIntegrityId(uint16_t function) {
    bool write = function == function::setMultiVariables || function == function::deleteObject ||
                 function == function::createObject;
    return write ? ++writeIntegrityId : ++readIntegrityId;
}

// The answer must carry the request's integrity id plus its sequence number: id 5 sent with
// sequence 7 expects 12, with 32-bit unsigned wrap-around.
bool Session::checkIntegrity(uint16_t sent, uint32_t integrity,
                             const std::optional<uint32_t>& answered, SessionError& error) {
    if (answered && *answered == integrity + sent) return true;
    const std::string expected = std::to_string(integrity + sent);
    return failWith(error, SessionFault::Malformed,
                    answered ? "the answer's integrity id " + std::to_string(*answered) +
                                   " is not the request's " + std::to_string(integrity) +
                                   " plus its sequence number: " + expected
                             : "the answer carries no integrity id; " + expected + " expected");
}

// Sends once, then reads up to mostNotifications + 1 messages, skipping notifications. On success
// answer holds the response for the caller to parse. Transport failures copy the pipe's text into
// error.text.
bool Session::exchange(const Message& request, uint16_t function, Message& answer,
                       SessionError& error) {
    if (!pipe.send(request, error.transport))
        return failWith(error, SessionFault::Transport, error.transport.text);
    for (int skipped = 0; skipped <= mostNotifications; ++skipped) {
        if (!pipe.receive(answer, error.transport))
            return failWith(error, SessionFault::Transport, error.transport.text);
        if (answer.version == version3)
            return failWith(error, SessionFault::Unsupported,
                            "the CPU answers in protocol version 3, whose integrity scheme this "
                            "client does not speak");
        MessageKind kind;
        std::string fault;
        if (!peekKind(answer, kind, fault)) return failWith(error, SessionFault::Malformed, fault);
        if (kind.opcode == notificationOpcode) continue;
        if (kind.opcode != responseOpcode)
            return failWith(error, SessionFault::Malformed,
                            "the CPU sent a message that is no answer");
        // An error response ends the exchange with the kind faultOf picks, even if its function
        // and sequence would not match.
        if (kind.function == function::error) {
            uint64_t returnValue = 0;
            if (!parseErrorResponse(answer, returnValue, fault))
                return failWith(error, SessionFault::Malformed, fault);
            SessionFault refusal = faultOf(returnValue);
            return failWith(error, refusal, faultText(refusal, returnValue));
        }
        // Function and sequence must both match the request just sent, so a late answer to an
        // earlier request is rejected rather than skipped.
        if (kind.function != function)
            return failWith(error, SessionFault::Malformed,
                            "the CPU answered function " + std::to_string(kind.function) + " to " +
                                std::to_string(function));
        if (kind.sequence != sequence)
            return failWith(error, SessionFault::Malformed,
                            "the CPU answered request " + std::to_string(kind.sequence) +
                                " to request " + std::to_string(sequence));
        return true;
    }
    return failWith(error, SessionFault::Malformed, "the CPU sent only notifications");
}

bool Session::open(CpuIdentity& identity, SessionError& error) {
    CreateObjectRequest create;
    create.header = nextHeader(function::createObject);
    // No session exists yet, so the header addresses the null server session and carries the
    // session-creation transport flags.
    create.header.sessionId = nullServerSession;
    create.header.transportFlags = sessionTransportFlags;
    create.requestId = ids::serverSessionContainer;
    create.requestValue = makeValue(Datatype::UDInt, 0);
    // The session object and its subscriptions child both ask the CPU to assign their relation
    // ids.
    create.object.relationId = ids::getNewRidOnServer;
    create.object.classId = ids::classServerSession;
    create.object.attributes.push_back(
        {ids::serverSessionClientRid, makeValue(Datatype::Rid, clientRid)});
    Object subscriptions;
    subscriptions.relationId = ids::getNewRidOnServer;
    subscriptions.classId = ids::classSubscriptions;
    create.object.children.push_back(subscriptions);

    Message answer;
    if (!exchange(build(create), function::createObject, answer, error)) return false;
    CreateObjectResponse created;
    std::string fault;
    if (!parse(answer, created, fault)) return failWith(error, SessionFault::Malformed, fault);
    // Here every negative code becomes Refused rather than going through faultOf.
    if (isFault(created.returnValue))
        return failWith(
            error, SessionFault::Refused,
            "the CPU refused the session (" + returnValueText(created.returnValue) + ")");
    if (created.objectIds.empty() || !created.object)
        return failWith(error, SessionFault::Malformed, "the CPU created no session object");
    const Attribute* version = findAttribute(created.object->attributes, ids::serverSessionVersion);
    if (!version || version->value.type != Datatype::Struct)
        return failWith(error, SessionFault::Unsupported,
                        "the CPU's session has no version: it speaks an older S7CommPlus");
    // Set before the write-back's header is built, so that request and all later ones carry the
    // new session id. If the write-back then fails, sessionId stays set and close still deletes
    // the session.
    sessionId = created.objectIds[0];
    const Attribute* text =
        findAttribute(version->value.members, ids::sessionVersionSystemPaomString);
    // identity stays as the caller passed it when the version holds no usable text.
    if (text && text->value.type == Datatype::WString && !text->value.texts.empty())
        identity = identityOf(text->value.texts[0]);

    // The CPU serves a session only once the client wrote its version back unchanged.
    SetMultiVariablesRequest writeBack;
    writeBack.header = nextHeader(function::setMultiVariables);
    writeBack.objectId = sessionId;
    writeBack.attributeIds = {ids::serverSessionVersion};
    // version points into created, which lives until open returns, so the value is still valid
    // here.
    writeBack.values = {version->value};
    if (!exchange(build(writeBack), function::setMultiVariables, answer, error)) return false;
    SetMultiVariablesResponse written;
    if (!parse(answer, written, fault)) return failWith(error, SessionFault::Malformed, fault);
    // A per-attribute error refuses the session even when the overall return value is not a fault;
    // the first error's value is reported.
    if (isFault(written.returnValue) || !written.errors.empty()) {
        uint64_t returnValue =
            written.errors.empty() ? written.returnValue : written.errors[0].returnValue;
        return failWith(
            error, SessionFault::Refused,
            "the CPU refused the session's version (" + returnValueText(returnValue) + ")");
    }
    return true;
}

// An empty attribute list is passed as it stands, as typeInfo does.
bool Session::explore(uint32_t objectId, const std::vector<uint32_t>& attributes,
                      std::vector<Object>& objects, SessionError& error) {
    ExploreRequest request;
    request.header = nextHeader(function::explore);
    request.exploreId = objectId;
    request.attributeIds = attributes;
    request.integrity.id = nextIntegrityId(function::explore);
    Message answer;
    if (!exchange(build(request), function::explore, answer, error)) return false;
    ExploreResponse response;
    std::string fault;
    if (!parse(answer, response, fault)) return failWith(error, SessionFault::Malformed, fault);
    // Integrity is checked before the return value, so a refusal whose answer has the wrong
    // integrity id is reported as Malformed.
    if (!checkIntegrity(request.header.sequence, *request.integrity.id, response.integrityId,
                        error))
        return false;
    if (isFault(response.returnValue)) {
        SessionFault refusal = faultOf(response.returnValue);
        return failWith(error, refusal, faultText(refusal, response.returnValue));
    }
    objects = std::move(response.objects);
    return true;
}

// Sends the items in chunks of itemsPerRequest, each with its own header and integrity id. Answers
// number items from 1 within their chunk, and each is shifted by first: in the chunk starting at
// 40, item 3 becomes 43. An empty list sends nothing and succeeds. On failure values keeps the
// earlier chunks.
bool Session::readItems(const std::vector<ItemAddress>& items, std::vector<ItemValue>& values,
                        std::vector<ItemError>& errors, SessionError& error) {
    values.clear();
    errors.clear();
    for (size_t first = 0; first < items.size(); first += itemsPerRequest) {
        GetMultiVariablesRequest request;
        request.header = nextHeader(function::getMultiVariables);
        size_t last = std::min(items.size(), first + itemsPerRequest);
        request.addresses.assign(items.begin() + first, items.begin() + last);
        request.integrity.id = nextIntegrityId(function::getMultiVariables);
        Message answer;
        if (!exchange(build(request), function::getMultiVariables, answer, error)) return false;
        GetMultiVariablesResponse response;
        std::string fault;
        if (!parse(answer, response, fault)) return failWith(error, SessionFault::Malformed, fault);
        if (!checkIntegrity(request.header.sequence, *request.integrity.id, response.integrity.id,
                            error))
            return false;
        if (isFault(response.returnValue)) {
            SessionFault refusal = faultOf(response.returnValue);
            return failWith(error, refusal,
                            "the read was refused: " + faultText(refusal, response.returnValue));
        }
        size_t count = last - first;
        for (ItemValue& value : response.values) {
            // An item number of 0 or beyond the chunk would index outside the caller's list after
            // shifting.
            if (value.item == 0 || value.item > count)
                return failWith(error, SessionFault::Malformed,
                                "an answer to item " + std::to_string(value.item));
            value.item += uint32_t(first);
            values.push_back(std::move(value));
        }
        for (ItemError& itemError : response.errors) {
            if (itemError.item == 0 || itemError.item > count)
                return failWith(error, SessionFault::Malformed,
                                "an error of item " + std::to_string(itemError.item));
            itemError.item += uint32_t(first);
            errors.push_back(itemError);
        }
    }
    return true;
}

bool Session::listBlocks(std::vector<BlockEntry>& blocks, SessionError& error) {
    std::vector<Object> objects;
    // dataBlocks picks the data blocks out of the explored program objects, using each object's
    // type name and number.
    if (!explore(ids::plcProgram, {ids::objectVariableTypeName, ids::blockNumber}, objects, error))
        return false;
    std::vector<BlockEntry> found = dataBlocks(objects);

    // A block's LID 1 holds the relation id of its type information. A block that answers none
    // lies in load memory only and cannot be read.
    std::vector<ItemAddress> items;
    for (const BlockEntry& block : found)
        items.push_back({0, block.relationId, ids::dbValueActual, {1}});
    std::vector<ItemValue> values;
    std::vector<ItemError> errors;
    // Blocks answering with an item error are dropped, since only values are walked below; blocks
    // is cleared only after all reads succeed, so a failure leaves it untouched.
    if (!readItems(items, values, errors, error)) return false;
    blocks.clear();
    for (const ItemValue& value : values) {
        if (value.value.type != Datatype::Rid || value.value.isArray() ||
            value.value.numbers.empty())
            return failWith(error, SessionFault::Malformed,
                            "block " + found[value.item - 1].name + " answered a " +
                                datatypeName(value.value.type) + " for its type information");
        BlockEntry block = found[value.item - 1];
        // value.item is 1-based across items, which were built one per found block in order, so
        // item - 1 indexes found.
        block.typeInfoId = uint32_t(value.value.numbers[0]);
        blocks.push_back(block);
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const BlockEntry& a, const BlockEntry& b) { return a.number < b.number; });
    return true;
}

// One explore may answer several type information objects; all are cached, and emplace keeps
// entries already present. If the requested id is not among them, the result is NotFound.
const Object* Session::typeInfo(uint32_t relationId, SessionError& error) {
    auto known = typeInfos.find(relationId);
    if (known != typeInfos.end()) return &known->second;
    std::vector<Object> objects;
    if (!explore(relationId, {}, objects, error)) return nullptr;
    for (const Object* object : typeInfoObjects(objects))
        typeInfos.emplace(object->relationId, *object);
    known = typeInfos.find(relationId);
    if (known != typeInfos.end()) return &known->second;
    failWith(error, SessionFault::NotFound,
             "the CPU answered no type information " + std::to_string(relationId));
    return nullptr;
}

bool Session::listMembers(BlockEntry& block, std::vector<MemberEntry>& members,
                          SessionError& error) {
    // block.optimized is set as soon as the block's type is known, even if the member listing
    // later fails.
    const Object* blockType = typeInfo(block.typeInfoId, error);
    if (!blockType) return false;
    block.optimized = isOptimized(*blockType);
    // A structure's type is explored when a member needs it; a failure there ends the listing.
    bool lookupFailed = false;
    // NotFound is passed on to flattenMembers as a null result, which it handles itself; any other
    // failure stores the error and stops all further explores.
    TypeInfoLookup lookup = [&](uint32_t relationId) -> const Object* {
        if (lookupFailed) return nullptr;
        SessionError lookupError;
        const Object* found = typeInfo(relationId, lookupError);
        if (!found && lookupError.kind != SessionFault::NotFound) {
            lookupFailed = true;
            error = lookupError;
        }
        return found;
    };
    std::string fault;
    // If flattenMembers fails itself, Unsupported replaces any stored lookup error; if only a
    // lookup failed, the stored error is returned.
    if (!flattenMembers(*blockType, lookup, members, fault))
        return failWith(error, SessionFault::Unsupported, "block " + block.name + ": " + fault);
    return !lookupFailed;
}

bool Session::read(const std::vector<MemberAddress>& addresses, std::vector<ValueAnswer>& answers,
                   SessionError& error) {
    // A DTL is read as its eight parts, each by a LID of its own below the DTL's.
    std::vector<ItemAddress> items;
    std::vector<size_t> firstItem;
    // firstItem maps each address to its first item. For [Int, DTL, Real] the items are 1, 8 and
    // 1, so firstItem is 0, 1, 9.
    for (const MemberAddress& address : addresses) {
        firstItem.push_back(items.size());
        if (address.softDatatype == softDatatype::dtl) {
            for (int part = 0; part < dtlParts; ++part) {
                ItemAddress item{0, address.blockRelationId, ids::dbValueActual, address.lids};
                item.lids.push_back(firstDtlPart + part);
                items.push_back(item);
            }
        } else {
            items.push_back({0, address.blockRelationId, ids::dbValueActual, address.lids});
        }
    }
    std::vector<ItemValue> values;
    std::vector<ItemError> errors;
    if (!readItems(items, values, errors, error)) return false;
    std::vector<const Value*> byItem(items.size(), nullptr);
    std::vector<uint64_t> errorOf(items.size(), 0);
    // Item numbers count from 1, hence the - 1; an item with neither value nor error keeps a null
    // pointer and a 0 return value.
    for (const ItemValue& value : values) byItem[value.item - 1] = &value.value;
    for (const ItemError& itemError : errors) errorOf[itemError.item - 1] = itemError.returnValue;

    // Every answer is reset, so a reused answers vector keeps nothing from an earlier read.
    answers.assign(addresses.size(), {});
    for (size_t index = 0; index < addresses.size(); ++index) {
        const MemberAddress& address = addresses[index];
        ValueAnswer& answer = answers[index];
        bool dtl = address.softDatatype == softDatatype::dtl;
        size_t parts = dtl ? dtlParts : 1;
        Value value;
        const Value* sent = nullptr;
        for (size_t part = 0; part < parts; ++part) {
            size_t item = firstItem[index] + part;
            if (!byItem[item]) {
                uint64_t returnValue = errorOf[item];
                // A return value of 0 means the CPU gave neither value nor error for this item.
                // The first missing part of a DTL refuses the whole DTL.
                answer.refusalKind = returnValue ? faultOf(returnValue) : SessionFault::Malformed;
                answer.refusal = returnValue ? faultText(answer.refusalKind, returnValue)
                                             : "the CPU answered nothing for it";
                break;
            }
            if (dtl)
                value.members.push_back({uint32_t(firstDtlPart + part), *byItem[item]});
            else
                sent = byItem[item];
        }
        if (!answer.refusal.empty()) continue;
        if (dtl) {
            value.type = Datatype::Struct;
            sent = &value;
        }
        std::string reason;
        // channelType picks the channel's value type from the soft datatype, and standardBytes
        // converts the answered value into answer.bytes. Refusals stay per answer, and the method
        // still returns true.
        std::optional<ValueType> type = channelType(uint8_t(address.softDatatype), reason);
        if (!type) {
            answer.refusalKind = SessionFault::Unsupported;
            answer.refusal = reason;
        } else if (!standardBytes(*sent, *type, address.size, answer.bytes, reason)) {
            answer.refusalKind = SessionFault::Malformed;
            answer.refusal = reason;
        } else {
            answer.read = true;
        }
    }
    return true;
}

void Session::close() {
    // With no session there is nothing to delete, so a second close sends no request.
    if (sessionId == 0) return;
    DeleteObjectRequest request;
    request.header = nextHeader(function::deleteObject);
    request.objectId = sessionId;
    request.integrity.id = nextIntegrityId(function::deleteObject);
    Message answer;
    SessionError error;
    // Deleting the session itself is answered without an integrity id; nothing in the answer
    // changes what happens next.
    exchange(build(request), function::deleteObject, answer, error);
    sessionId = 0;
}

}  // namespace ludmark::s7plus
