#pragma once
// The bytes around an S7CommPlus message on the wire, for the client and the simulated CPU alike:
// TPKT (RFC 1006) and COTP (ISO 8073, class 0) below, and the S7CommPlus frames that carry a
// message in one or more fragments.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "plc/s7commplus/message_pipe.h"

namespace ludmark::s7plus {

// TPKT: version 3, a reserved byte, the packet's length in 16 bits (header included).
constexpr size_t tpktHeaderSize = 4;
// COTP data TPDU: length indicator 2, code 0xF0, the end-of-TSDU bit with TPDU number 0.
constexpr size_t cotpDataHeaderSize = 3;
// What a client asks for: TPDU size code 0x0A, 1024 bytes.
constexpr uint8_t requestedTpduSizeCode = 0x0A;
// An S7CommPlus frame: 0x72, the protocol version, the data length in 16 bits; the last
// fragment of a message ends in the trailer 0x72, the version, two zero bytes.
constexpr uint8_t frameMark = 0x72;
constexpr size_t frameHeaderSize = 4;
constexpr size_t frameTrailerSize = 4;
// Version of the CPU's system events: header and data, never fragmented, no trailer.
constexpr uint8_t systemEventVersion = 0xFE;

// The TSAPs of a client of a CPU's S7CommPlus service: its own 06 00, and the CPU's
// "SIMATIC-ROOT-HMI".
const std::vector<uint8_t>& clientTsap();
const std::vector<uint8_t>& cpuTsap();

enum class CotpKind { ConnectionRequest, ConnectionConfirm, Data, DisconnectRequest };

// One COTP TPDU as read from a TPKT packet.
struct CotpTpdu {
    CotpKind kind = CotpKind::Data;
    // Connection request and confirm: the references, TSAPs and TPDU size code (0 if absent).
    uint16_t destinationReference = 0;
    uint16_t sourceReference = 0;
    std::vector<uint8_t> callingTsap;
    std::vector<uint8_t> calledTsap;
    uint8_t tpduSizeCode = 0;
    // Data: whether the TPDU ends its TSDU, and its user data.
    bool endOfTsdu = false;
    std::vector<uint8_t> data;
};

// The whole TPKT packet of a connection request (the client's TSAPs, TPDU size 1024) or of the
// confirm that accepts `request` with the TPDU size `tpduSizeCode`.
std::vector<uint8_t> connectionRequest();
std::vector<uint8_t> connectionConfirm(const CotpTpdu& request, uint8_t tpduSizeCode);

// The TPDU size in bytes that a size code means (2 to the power of the code); 128 for an absent
// code, ISO 8073's default.
size_t tpduSizeOf(uint8_t code);

// `tsdu` in TPKT packets of data TPDUs, each at most `tpduSize` bytes with its TPKT header, the
// end-of-TSDU bit on the last.
std::vector<std::vector<uint8_t>> dataPackets(std::span<const uint8_t> tsdu, size_t tpduSize);

// The length a TPKT header announces, header included; 0 for a header that is not TPKT or
// announces less than the smallest TPDU.
size_t tpktLength(std::span<const uint8_t> header);

// Reads the TPDU of a TPKT packet's payload (after the 4 header bytes); false, with a Malformed
// error, for a TPDU that breaks COTP's rules or one of another kind.
bool parseTpdu(std::span<const uint8_t> payload, CotpTpdu& tpdu, TransportError& error);

// `message` in S7CommPlus frames, each fragment holding at most `largestFragment` data bytes;
// the trailer on the last. Every message holds data (its opcode at least): a frame of length 0
// is no fragment.
std::vector<std::vector<uint8_t>> messageFrames(const Message& message, size_t largestFragment);

// The largest fragment that, in one TLS 1.3 record with an AEAD tag, fits one TPDU of
// `tpduSize` bytes together with its TPKT and COTP headers; never below 128 bytes, where a
// record then spans several TPDUs.
size_t largestFragmentFor(size_t tpduSize);

// How much reassembly takes from a peer: a browse answer of hundreds of fragments fits well.
struct ReassemblyLimits {
    size_t largestMessage = 16u << 20;
    size_t mostFragments = 16384;
};

// Joins the frames arriving in a byte stream into whole messages. A fragment without a trailer
// is followed by the next fragment's header; the trailer ends the message.
class Reassembly {
public:
    explicit Reassembly(ReassemblyLimits limits = {}) : limits_(limits) {}

    // Takes the next bytes of the stream. False, with Malformed or TooLarge, once the stream
    // breaks the framing or a message outgrows the limits; nothing is accepted after that.
    bool add(std::span<const uint8_t> bytes, TransportError& error);
    // The oldest whole message not yet taken; false when there is none.
    bool next(Message& message);
    // Whether part of a message has arrived and not its end.
    bool midMessage() const { return inMessage_ || !pending_.empty(); }

private:
    bool fail(TransportFault fault, std::string text, TransportError& error);

    ReassemblyLimits limits_;
    std::vector<uint8_t> pending_;
    bool inMessage_ = false;  // a fragment was taken and the trailer has not come yet
    size_t fragments_ = 0;
    Message current_;
    std::deque<Message> complete_;
    bool broken_ = false;
};

}  // namespace ludmark::s7plus
