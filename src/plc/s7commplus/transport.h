#pragma once
// Opens the secured connection to a CPU's S7CommPlus service: TCP, COTP, the plaintext InitSSL
// exchange, TLS 1.3 with the CPU's certificate checked; then hands out whole messages.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plc/s7commplus/message_pipe.h"

namespace ludmark::s7plus {

struct Endpoint {
    std::string address;  // IPv4, dotted
    uint16_t port = 102;
    int timeoutMs = 5000;    // each wait: the TCP connect, every answer
    std::string keyLogFile;  // empty: none; else the TLS secrets are appended (NSS key log)
};

// How the CPU's certificate is trusted: with a CA file (PEM: a CA or the CPU's certificate
// itself) its chain must verify; else with a pinned SHA-256 fingerprint ("AB:CD:...") it must
// match; else it is accepted and reported, for the caller to pin.
struct TlsTrust {
    std::string caFile;
    std::string pinnedFingerprint;
};

struct PeerCertificate {
    std::string fingerprint;  // SHA-256 of the DER certificate, "AB:CD:..." in upper case
    std::string subject;      // RFC 2253, e.g. "CN=PLC_1"
};

// The open pipe, or nullptr with `error` set. `certificate` is filled whenever the CPU
// presented one, also when it is refused.
std::unique_ptr<MessagePipe> openPipe(const Endpoint& endpoint, const TlsTrust& trust,
                                      PeerCertificate& certificate, TransportError& error);

// The upper-case SHA-256 fingerprint of a DER certificate.
std::string fingerprintOf(const std::vector<uint8_t>& der);

}  // namespace ludmark::s7plus
