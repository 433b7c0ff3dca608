#pragma once
// One ISO-on-TCP connection carrying S7CommPlus messages, for the client and the simulated CPU
// alike: COTP packets on the socket, plaintext messages before TLS, then TLS 1.3 records in COTP
// data (OpenSSL on memory BIOs) and the messages inside them. Every wait ends at the time-out.

#include <openssl/ssl.h>

#include <cstdint>
#include <span>
#include <string>

#include "plc/s7commplus/framing.h"
#include "plc/s7commplus/message_pipe.h"

namespace ludmark::s7plus {

// Restricts `context` to what a CPU speaks: TLS 1.3 alone, the cipher suites
// TLS_AES_256_GCM_SHA384 and TLS_AES_128_GCM_SHA256, the groups X25519 and P-256 (a CPU resets
// the connection on a larger post-quantum key share). Also lets each channel log its TLS secrets.
// False if OpenSSL refuses one.
bool restrictToCpuTls(SSL_CTX* context);

class TlsChannel {
public:
    // Takes the connected `socket`; each call below waits at most `timeoutMs` for the peer. With a
    // `keyLogFile`, the TLS secrets are appended to it as NSS key log lines.
    TlsChannel(int socket, int timeoutMs, std::string keyLogFile = {});
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // COTP: one TPKT packet as it is, or the next TPDU read.
    bool sendPacket(std::span<const uint8_t> packet, TransportError& error);
    bool receiveTpdu(CotpTpdu& tpdu, TransportError& error);
    void setTpduSize(size_t bytes) { tpduSize_ = bytes; }

    // A message in plaintext, each frame one TSDU: the InitSSL exchange before TLS.
    bool sendPlain(const Message& message, TransportError& error);
    bool receivePlain(Message& message, TransportError& error);

    // Runs the TLS handshake on `ssl` (taken over, its BIOs set here) as client or server;
    // false with a Tls fault (or Closed, TimedOut) when it fails.
    bool startTls(SSL* ssl, bool server, TransportError& error);
    SSL* ssl() const { return ssl_; }

    // Messages inside TLS.
    bool send(const Message& message, TransportError& error);
    bool receive(Message& message, TransportError& error);

    // Sends TLS close_notify if TLS is up, then closes the socket; the destructor does it too.
    void close();

private:
    bool flushTls(TransportError& error);
    bool receiveTlsBytes(TransportError& error);
    bool tlsFailure(const char* step, TransportError& error);

    int socket_;
    int timeoutMs_;
    std::string keyLogFile_;
    size_t tpduSize_ = tpduSizeOf(requestedTpduSizeCode);
    SSL* ssl_ = nullptr;
    BIO* network_ = nullptr;   // TLS bytes in from the socket
    BIO* outgoing_ = nullptr;  // TLS bytes out to the socket
    bool tlsUp_ = false;
    Reassembly plain_;
    Reassembly secured_;
};

}  // namespace ludmark::s7plus
