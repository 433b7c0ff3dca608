#pragma once
// The client's session with one CPU over S7CommPlus: it opens the server session, lists the PLC
// program's data blocks and one block's members, reads members by their LIDs, and ends the
// session. Every operation answers true, or false with a SessionError saying why.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plc/s7commplus/message_pipe.h"
#include "plc/s7commplus/messages.h"
#include "plc/s7commplus/type_info.h"

namespace ludmark::s7plus {

enum class SessionFault {
    None,
    Transport,     // the pipe failed: see SessionError::transport
    Refused,       // the CPU refused the session or a request as a whole
    AccessDenied,  // the CPU's protection level forbids the read
    NotFound,      // the CPU holds no such block or member
    Malformed,     // an answer this client cannot decode
    Unsupported,   // the CPU speaks a protocol version or form this client does not
};

struct SessionError {
    SessionFault kind = SessionFault::None;
    std::string text;
    TransportError transport;  // set when kind is Transport
};

// The CPU as its session's version string tells it: "1;6ES7 511-1AK00-0AB0;V1.0".
struct CpuIdentity {
    std::string version;      // the whole string
    std::string orderNumber;  // "6ES7 511-1AK00-0AB0"
    std::string firmware;     // "V1.0"
};

// One member to read: its block's access area and its LIDs, with what turns its typed value into
// the bytes a standard-access block holds.
struct MemberAddress {
    uint32_t blockRelationId = 0;
    std::vector<uint32_t> lids;
    uint32_t softDatatype = 0;
    int32_t size = 0;
    int32_t stringLength = 0;
};

MemberAddress memberAddress(const BlockEntry& block, const MemberEntry& member);

// One member's answer: its bytes as a standard-access block holds them (big-endian), or why the
// CPU gave none.
struct ValueAnswer {
    bool read = false;
    SessionFault refusalKind = SessionFault::None;  // AccessDenied, NotFound, Refused, Malformed
    std::string refusal;
    std::vector<uint8_t> bytes;  // a BOOL's byte holds its value in bit 0
};

class Session {
public:
    explicit Session(MessagePipe& pipe);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Creates the server session and writes its version back, as the CPU expects before any
    // other request. False when the CPU refuses or answers what this client cannot use.
    bool open(CpuIdentity& identity, SessionError& error);
    // The data blocks of the PLC program, by name and number.
    bool listBlocks(std::vector<BlockEntry>& blocks, SessionError& error);
    // One block's elementary members, arrays and structures flattened to one entry per element;
    // its type information also tells whether the block is optimized (block.optimized).
    bool listMembers(BlockEntry& block, std::vector<MemberEntry>& members, SessionError& error);
    // One answer per address, in order; false only when the request as a whole failed.
    bool read(const std::vector<MemberAddress>& addresses, std::vector<ValueAnswer>& answers,
              SessionError& error);
    // Deletes the server session; best effort, a failure is not told.
    void close();

    // Items a read asks for in one request.
    static constexpr size_t itemsPerRequest = 20;

private:
    // Sends one request and waits for its answer, skipping notifications.
    bool exchange(const Message& request, uint16_t function, Message& answer, SessionError& error);
    DataHeader nextHeader(uint16_t function);
    // The integrity id of the next request: writes and the session's own objects count apart
    // from reads and explores.
    uint32_t nextIntegrityId(uint16_t function);
    bool checkIntegrity(uint16_t sequence, uint32_t sent, const std::optional<uint32_t>& answered,
                        SessionError& error);
    bool readItems(const std::vector<ItemAddress>& items, std::vector<ItemValue>& values,
                   std::vector<ItemError>& errors, SessionError& error);
    bool explore(uint32_t objectId, const std::vector<uint32_t>& attributes,
                 std::vector<Object>& objects, SessionError& error);
    const Object* typeInfo(uint32_t relationId, SessionError& error);

    MessagePipe& pipe;
    uint32_t sessionId = 0;
    uint16_t sequence = 0;
    uint32_t readIntegrityId = 0;
    uint32_t writeIntegrityId = 0;
    // Type information explored so far, by relation id: structures shared by blocks are
    // explored once.
    std::map<uint32_t, Object> typeInfos;
};

}  // namespace ludmark::s7plus
