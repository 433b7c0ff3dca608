#pragma once
// The client's session with one CPU over S7CommPlus: it opens the server session, lists the PLC
// program's data blocks and one block's members, reads members by their LIDs, and ends the
// session. Every operation answers true, or false with a SessionError saying why.

#include <cstdint>
#include <string>
#include <vector>

#include "plc/s7commplus/message_pipe.h"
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
    std::string refusal;
    std::vector<uint8_t> bytes;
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
    // One block's elementary members, arrays and structures flattened to one entry per element.
    bool listMembers(const BlockEntry& block, std::vector<MemberEntry>& members,
                     SessionError& error);
    // One answer per address, in order; false only when the request as a whole failed.
    bool read(const std::vector<MemberAddress>& addresses, std::vector<ValueAnswer>& answers,
              SessionError& error);
    // Deletes the server session; best effort, a failure is not told.
    void close();

private:
    MessagePipe& pipe;
    uint32_t sessionId = 0;
    uint16_t sequence = 0;
    uint32_t integrityId = 0;
    uint32_t writeIntegrityId = 0;
};

}  // namespace ludmark::s7plus
