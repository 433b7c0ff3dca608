#pragma once
// One S7CommPlus message at a time between this client and a CPU, whatever carries it: the
// transport below (TLS inside ISO-on-TCP) frames, fragments and encrypts; the session above
// speaks in whole messages.

#include <cstdint>
#include <string>
#include <vector>

namespace ludmark::s7plus {

// A message as its frames carry it: the protocol version of its header and its data, from the
// opcode to the last byte before the trailer, the fragments joined.
struct Message {
    uint8_t version = 0;
    std::vector<uint8_t> data;
};

// Why the transport could not set up a connection or carry a message. Each kind has its own
// advice for the administrator; `text` says what happened in the transport's own words.
enum class TransportFault {
    None,
    Unreachable,            // no TCP connection, or the ISO connection refused
    TimedOut,               // no answer within the time-out
    Closed,                 // the CPU closed the connection
    NoSecureCommunication,  // the CPU refused the plaintext InitSSL request: no TLS offered
    CertificateChanged,     // the pinned fingerprint differs from the CPU's certificate
    CertificateUntrusted,   // the certificate does not verify against the profile's CA file
    Tls,                    // the TLS handshake or a record failed otherwise
    Malformed,              // frames that break the protocol's framing rules
    TooLarge,               // a message beyond the reassembly bound
};

struct TransportError {
    TransportFault fault = TransportFault::None;
    std::string text;
};

class MessagePipe {
public:
    virtual ~MessagePipe() = default;
    virtual bool send(const Message& message, TransportError& error) = 0;
    // Waits for the next whole message up to the connection's time-out.
    virtual bool receive(Message& message, TransportError& error) = 0;
};

}  // namespace ludmark::s7plus
