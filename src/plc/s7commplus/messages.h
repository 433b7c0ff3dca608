#pragma once
// The requests and answers this client and the simulated CPU exchange, each built into a Message
// and parsed from one: CreateObject (the server session), SetMultiVariables (the session's
// version written back), GetMultiVariables (reads by LID), Explore (the PLC program and a
// block's type information) and DeleteObject (the session's end).
//
// Protocol versions: CreateObject travels as version 1, everything after it as version 2, and
// in a TLS session every request after CreateObject counts an integrity id (the answer's is the
// request's plus its sequence number). Version 3 puts a digest of the older integrity scheme
// before the opcode; it is never spoken here and its messages are refused.
//
// Each parse answers false with the reason in `fault` for a message of another function,
// opcode or version, or bytes that break the message's form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plc/s7commplus/message_pipe.h"
#include "plc/s7commplus/wire.h"

namespace ludmark::s7plus {

inline constexpr uint8_t version1 = 1;
inline constexpr uint8_t version2 = 2;
inline constexpr uint8_t version3 = 3;

namespace function {
inline constexpr uint16_t error = 0x04b1, explore = 0x04bb, createObject = 0x04ca,
                          deleteObject = 0x04d4, setMultiVariables = 0x0542,
                          getMultiVariables = 0x054c;
}

// Ids of the protocol's objects, classes and attributes this client uses.
namespace ids {
inline constexpr uint32_t plcProgram = 3, getNewRidOnServer = 211, objectVariableTypeName = 233,
                          classSubscriptions = 255, serverSessionContainer = 285,
                          classServerSession = 287, serverSessionClientRid = 300,
                          serverSessionVersion = 306, classTypeInfo = 511, typeInfoContainer = 537,
                          classTypeInfoContainer = 534, objectQualifier = 1256, parentRid = 1257,
                          compositionAid = 1258, keyQualifier = 1259, classPlcProgram = 2520,
                          blockNumber = 2521, dbValueActual = 2550, classDb = 2574;
// A data block's relation id, its access area: this base plus its number.
inline constexpr uint32_t dataBlockBase = 0x8a0e0000;
// The members of the session's version structure.
inline constexpr uint32_t sessionVersionSystemPaomString = 319;
}  // namespace ids

// A return value: its low 16 bits an error code (negative for faults), bits 40 to 46 a generic
// error code, bit 62 that an error object follows.
int16_t errorCode(uint64_t returnValue);
int genericErrorCode(uint64_t returnValue);
bool hasErrorObject(uint64_t returnValue);
uint64_t makeReturnValue(int16_t errorCode, int genericErrorCode);
std::string returnValueText(uint64_t returnValue);

// The session's own CreateObject travels as version 1 without an integrity id; one inside a
// session (a subscription) as version 2 with one.
struct CreateObjectRequest {
    DataHeader header;
    uint32_t requestId = ids::serverSessionContainer;
    Value requestValue;
    std::optional<uint32_t> integrityId;  // sent before the object from version 2 on
    Object object;
};
struct CreateObjectResponse {
    DataHeader header;
    uint64_t returnValue = 0;
    std::vector<uint32_t> objectIds;
    std::optional<Object> object;  // the server session, in the version 1 answer
};

// A variable's address in a read or write: a data block (area) and the LIDs from it down to
// the variable, below the sub-area of the block's actual values.
struct ItemAddress {
    uint32_t symbolCrc = 0;  // 0: the CPU does not check the symbol's checksum
    uint32_t area = 0;
    uint32_t subArea = ids::dbValueActual;
    std::vector<uint32_t> lids;

    bool operator==(const ItemAddress&) const = default;
};

struct ItemError {
    uint32_t item = 0;  // counted from 1
    uint64_t returnValue = 0;

    bool operator==(const ItemError&) const = default;
};

struct ItemValue {
    uint32_t item = 0;  // counted from 1
    Value value;

    bool operator==(const ItemValue&) const = default;
};

// Writes attributes of one object (the session's version, after CreateObject), or variables
// by address when objectId is 0.
struct SetMultiVariablesRequest {
    DataHeader header;
    uint32_t objectId = 0;
    std::vector<uint32_t> attributeIds;  // when objectId is not 0
    std::vector<ItemAddress> addresses;  // when objectId is 0
    std::vector<Value> values;
    Integrity integrity;
};
struct SetMultiVariablesResponse {
    DataHeader header;
    uint64_t returnValue = 0;
    std::vector<ItemError> errors;
    Integrity integrity;
};

// Reads variables by address, or attributes of an object the CPU linked (linkId not 0).
struct GetMultiVariablesRequest {
    DataHeader header;
    uint32_t linkId = 0;
    std::vector<ItemAddress> addresses;  // when linkId is 0
    uint32_t linkItemCount = 0;          // when linkId is not 0
    std::vector<uint32_t> attributeIds;  // when linkId is not 0
    Integrity integrity;
};
struct GetMultiVariablesResponse {
    DataHeader header;
    uint64_t returnValue = 0;
    std::vector<ItemValue> values;
    std::vector<ItemError> errors;
    Integrity integrity;
};

struct ExploreRequest {
    DataHeader header;
    uint32_t exploreId = 0;  // the object explored
    uint32_t requestId = 0;
    uint8_t childrenRecursive = 1;
    uint8_t reserved = 0;
    uint8_t parents = 0;
    std::vector<uint32_t> attributeIds;        // the attributes the answer's objects carry
    Integrity integrity{std::nullopt, {}, 5};  // an explore request ends in five zero bytes
};
struct ExploreResponse {
    DataHeader header;
    uint64_t returnValue = 0;
    uint32_t exploreId = 0;
    std::optional<uint32_t> integrityId;
    std::vector<Object> objects;
    Integrity trailer;  // fill after the objects
};

struct DeleteObjectRequest {
    DataHeader header;
    uint32_t objectId = 0;
    Integrity integrity;
};
struct DeleteObjectResponse {
    DataHeader header;
    uint64_t returnValue = 0;
    uint32_t objectId = 0;
    std::optional<Object> errorObject;
    Integrity integrity;
};

// The opcode, function and sequence number of a request or answer, without parsing its body.
struct MessageKind {
    uint8_t opcode = 0;
    uint16_t function = 0;
    uint16_t sequence = 0;
};
bool peekKind(const Message& message, MessageKind& kind, std::string& fault);

Message build(const CreateObjectRequest& request);
Message build(const CreateObjectResponse& response);
Message build(const SetMultiVariablesRequest& request);
Message build(const SetMultiVariablesResponse& response);
Message build(const GetMultiVariablesRequest& request);
Message build(const GetMultiVariablesResponse& response);
Message build(const ExploreRequest& request);
Message build(const ExploreResponse& response);
Message build(const DeleteObjectRequest& request);
Message build(const DeleteObjectResponse& response);

bool parse(const Message& message, CreateObjectRequest& request, std::string& fault);
bool parse(const Message& message, CreateObjectResponse& response, std::string& fault);
bool parse(const Message& message, SetMultiVariablesRequest& request, std::string& fault);
bool parse(const Message& message, SetMultiVariablesResponse& response, std::string& fault);
bool parse(const Message& message, GetMultiVariablesRequest& request, std::string& fault);
bool parse(const Message& message, GetMultiVariablesResponse& response, std::string& fault);
bool parse(const Message& message, ExploreRequest& request, std::string& fault);
bool parse(const Message& message, ExploreResponse& response, std::string& fault);
bool parse(const Message& message, DeleteObjectRequest& request, std::string& fault);
bool parse(const Message& message, DeleteObjectResponse& response, std::string& fault);

// A general error answer: the CPU's refusal of a request it could not take at all.
bool parseErrorResponse(const Message& message, uint64_t& returnValue, std::string& fault);
Message buildErrorResponse(uint16_t sequence, uint64_t returnValue);

}  // namespace ludmark::s7plus
