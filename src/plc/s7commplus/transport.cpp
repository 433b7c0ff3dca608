/*
 * Builds a secured MessagePipe step by step: a non-blocking TCP connect bounded by the endpoint's
 * time-out, then a COTP connection that fixes the TPDU size. Next comes the plaintext InitSSL
 * request, whose answer must accept it, and then a TLS 1.3 client handshake run by TlsChannel.
 * TlsTrust chooses one of two trust modes. With a CA file, OpenSSL verifies the chain and a verify
 * callback records the certificate even when verification fails; without one, verification is off
 * and the fingerprint is compared with any pin after the handshake. A failure at any step returns
 * nullptr with that step's error, and destroying the channel closes the socket.
 */
#include "plc/s7commplus/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "plc/s7commplus/framing.h"
#include "plc/s7commplus/tls_channel.h"

namespace ludmark::s7plus {

namespace {

// The InitSSL request as clients send it, protocol version 1: opcode request (0x31), function
// InitSsl (0x05B3), sequence number 1, session 0, transport flags 0x30, four zero bytes.
constexpr uint8_t initSslVersion = 0x01;
constexpr uint16_t functionInitSsl = 0x05B3;
constexpr uint8_t opcodeResponse = 0x32;
// Where an answer holds its function code and, after sequence number and transport flags, the
// first byte of its return value.
constexpr size_t functionAt = 3;
constexpr size_t returnValueAt = 10;

Message initSslRequest() {
    return {initSslVersion,
            {0x31, 0x00, 0x00, 0x05, 0xB3, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x30,
             0x00, 0x00, 0x00, 0x00}};
}

// Always gives four upper-case hex digits after 0x. The mask keeps a wider value to its low 16
// bits, so the six characters and terminator fit the 8-byte buffer.
std::string hex16(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%04X", value & 0xFFFF);
    return text;
}

// A CPU with secure communication answers InitSsl with return value 0. One without it (an older
// firmware, or "secure PG/PC and HMI communication" off) answers with another function code
// (0x05A9) and an error.
bool acceptedInitSsl(const Message& answer, TransportError& error) {
    const std::vector<uint8_t>& data = answer.data;
    // The function code is big-endian in bytes 3 and 4, and an answer too short to hold both
    // reports 0x0000. For example, bytes 0x05 and 0xB3 there give 0x05B3.
    const unsigned function =
        data.size() > functionAt + 1 ? data[functionAt] << 8 | data[functionAt + 1] : 0;
    // All four checks must hold: the answer reaches the return value, has the response opcode and
    // the InitSsl function, and returns zero. Anything else is treated as a CPU without secure
    // communication.
    if (data.size() > returnValueAt && data[0] == opcodeResponse && function == functionInitSsl &&
        data[returnValueAt] == 0) {
        return true;
    }
    error = {TransportFault::NoSecureCommunication,
             "the CPU refused the InitSSL request (answer with function " + hex16(function) +
                 "): it offers only the legacy S7CommPlus protocol, or its secure PG/PC and HMI "
                 "communication is off"};
    return false;
}

// A TCP connection to the endpoint, set up within its time-out; -1 with `error` set otherwise.
int connectTo(const Endpoint& endpoint, TransportError& error) {
    // Only IPv4 literal addresses are accepted; no host name is resolved.
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(endpoint.port);
    if (inet_pton(AF_INET, endpoint.address.c_str(), &peer.sin_addr) != 1) {
        error = {TransportFault::Unreachable, "'" + endpoint.address + "' is not an IPv4 address"};
        return -1;
    }
    // The socket is non-blocking so the connect below can be bounded by poll, and TlsChannel's
    // later reads and writes also wait with poll.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) {
        error = {TransportFault::Unreachable, std::string("no socket: ") + std::strerror(errno)};
        return -1;
    }
    const std::string where = endpoint.address + ":" + std::to_string(endpoint.port);
    int result = connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
    // EINPROGRESS is the normal start of a non-blocking connect. The socket becoming writable ends
    // the attempt, whether it succeeded or not, and SO_ERROR then tells which.
    if (result != 0 && errno == EINPROGRESS) {
        pollfd watched{socket, POLLOUT, 0};
        do {
            // Each retry after EINTR waits the full timeoutMs again.
            result = poll(&watched, 1, endpoint.timeoutMs);
        } while (result < 0 && errno == EINTR);
        if (result == 0) {
            ::close(socket);
            error = {TransportFault::TimedOut,
                     "no TCP connection to " + where + " within the time-out"};
            return -1;
        }
        socklen_t size = sizeof(result);
        getsockopt(socket, SOL_SOCKET, SO_ERROR, &result, &size);
        // errno takes the connect outcome, so the strerror below describes the real failure.
        errno = result;
    }
    if (result != 0) {
        error = {TransportFault::Unreachable,
                 "no TCP connection to " + where + ": " + std::strerror(errno)};
        ::close(socket);
        return -1;
    }
    const int noDelay = 1;
    // TCP_NODELAY sends each small COTP packet at once, instead of holding it back to coalesce
    // with later data.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    return socket;
}

// COTP connection to the CPU's S7CommPlus TSAP; agrees on the TPDU size.
bool connectIso(TlsChannel& channel, TransportError& error) {
    CotpTpdu confirm;
    // A Closed fault at this stage is reworded as Unreachable, since the CPU dropped the
    // connection before any ISO session existed. TimedOut and other faults pass through unchanged.
    if (!channel.sendPacket(connectionRequest(), error) || !channel.receiveTpdu(confirm, error)) {
        if (error.fault == TransportFault::Closed) {
            error = {TransportFault::Unreachable,
                     "the CPU closed the connection instead of confirming "
                     "the ISO connection to TSAP SIMATIC-ROOT-HMI"};
        }
        return false;
    }
    if (confirm.kind != CotpKind::ConnectionConfirm) {
        error = {TransportFault::Unreachable,
                 "the CPU refused the ISO connection to TSAP SIMATIC-ROOT-HMI"};
        return false;
    }
    // The smaller of the requested and confirmed sizes is used. A CPU that confirms a smaller TPDU
    // limits every later packet, and one that confirms a larger size cannot raise it.
    channel.setTpduSize(
        std::min(tpduSizeOf(requestedTpduSizeCode), tpduSizeOf(confirm.tpduSizeCode)));
    return true;
}

// Fills fingerprint from the DER encoding and subject as RFC 2253 text. A certificate that fails
// to encode leaves fingerprint as it was.
void describeCertificate(X509* certificate, PeerCertificate& described) {
    unsigned char* der = nullptr;
    const int size = i2d_X509(certificate, &der);
    if (size > 0) described.fingerprint = fingerprintOf(std::vector<uint8_t>(der, der + size));
    OPENSSL_free(der);
    BIO* text = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(text, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253);
    char* bytes = nullptr;
    // The memory BIO's data is not NUL-terminated, so its length is passed along and the bytes are
    // never treated as a C string.
    const long length = BIO_get_mem_data(text, &bytes);
    described.subject.assign(bytes, static_cast<size_t>(length));
    BIO_free(text);
}

// Where the verification below tells the certificate it verifies, which OpenSSL forgets when
// the verification fails.
int presentedIndex() {
    // A function-local static allocates the SSL ex-data slot once, on first use, and its
    // initialization is thread-safe.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// X509_STORE_CTX_get0_cert is the certificate under verification, not the chain member at the
// current depth, so whichever call comes first records the CPU's own certificate. The
// empty-fingerprint check keeps later calls from describing it again. Returning verified unchanged
// leaves OpenSSL's verdict intact.
int keepPresented(int verified, X509_STORE_CTX* store) {
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    // The slot is null outside openPipe's handshake, because openPipe clears it right after.
    auto* presented = static_cast<PeerCertificate*>(SSL_get_ex_data(ssl, presentedIndex()));
    if (presented != nullptr && presented->fingerprint.empty()) {
        describeCertificate(X509_STORE_CTX_get0_cert(store), *presented);
    }
    return verified;
}

// A TLS 1.3 client context that verifies against `trust.caFile` if there is one.
SSL_CTX* clientContext(const TlsTrust& trust, TransportError& error) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // SSL_CTX_free accepts nullptr, so one branch covers both a failed allocation and a refused
    // restriction.
    if (context == nullptr || !restrictToCpuTls(context)) {
        SSL_CTX_free(context);
        error = {TransportFault::Tls,
                 "OpenSSL refuses TLS 1.3 with the CPU's cipher suites and groups"};
        return nullptr;
    }
    if (!trust.caFile.empty()) {
        if (SSL_CTX_load_verify_locations(context, trust.caFile.c_str(), nullptr) != 1) {
            SSL_CTX_free(context);
            error = {TransportFault::CertificateUntrusted,
                     "cannot read the CA file " + trust.caFile};
            return nullptr;
        }
        // The CPU's own certificate, or an intermediate CA, is a trust anchor of its own.
        X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context), X509_V_FLAG_PARTIAL_CHAIN);
        // SSL_VERIFY_PEER makes a failed verification abort the handshake, and keepPresented still
        // sees the certificate as verification runs.
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, keepPresented);
    } else {
        // Checked after the handshake, against the pinned fingerprint.
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    }
    return context;
}

class SecuredPipe : public MessagePipe {
public:
    // The pipe owns the channel, so destroying the pipe shuts down TLS and closes the socket.
    explicit SecuredPipe(std::unique_ptr<TlsChannel> channel) : channel_(std::move(channel)) {}
    bool send(const Message& message, TransportError& error) override {
        return channel_->send(message, error);
    }
    bool receive(Message& message, TransportError& error) override {
        return channel_->receive(message, error);
    }

private:
    std::unique_ptr<TlsChannel> channel_;
};

}  // namespace

// For example, a 32-byte SHA-256 digest becomes 32 upper-case pairs joined by colons, 95
// characters, matching the pin once openPipe upper-cases it.
std::string fingerprintOf(const std::vector<uint8_t>& der) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha256(), nullptr);
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof(pair), i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

std::unique_ptr<MessagePipe> openPipe(const Endpoint& endpoint, const TlsTrust& trust,
                                      PeerCertificate& certificate, TransportError& error) {
    // Cleared first, so a fingerprint left from an earlier call cannot pass for this CPU's, and
    // keepPresented sees it empty.
    certificate = {};
    const int socket = connectTo(endpoint, error);
    if (socket < 0) return nullptr;
    // From here the channel owns the socket, and every early return destroys the channel and
    // closes the connection.
    auto channel = std::make_unique<TlsChannel>(socket, endpoint.timeoutMs, endpoint.keyLogFile);
    if (!connectIso(*channel, error)) return nullptr;

    Message answer;
    if (!channel->sendPlain(initSslRequest(), error) || !channel->receivePlain(answer, error)) {
        // Only a Closed fault gets the step appended; a time-out keeps its own text.
        if (error.fault == TransportFault::Closed) error.text += " after the InitSSL request";
        return nullptr;
    }
    if (!acceptedInitSsl(answer, error)) return nullptr;

    SSL_CTX* context = clientContext(trust, error);
    if (context == nullptr) return nullptr;
    SSL* ssl = SSL_new(context);
    // Dropping the local reference here means no path below has to free the context.
    SSL_CTX_free(context);  // the SSL holds its own reference
    // The slot points at the caller's certificate only during the handshake and is cleared right
    // after, so the callback never writes through it once openPipe returns.
    SSL_set_ex_data(ssl, presentedIndex(), &certificate);
    // startTls takes over ssl, so on failure the channel still frees it when the return below
    // destroys the channel.
    const bool up = channel->startTls(ssl, false, error);
    SSL_set_ex_data(ssl, presentedIndex(), nullptr);
    // Asked after the handshake whatever its outcome. A connection without a CA file runs no
    // verify callback and still reports the certificate this way; with a CA file, this overwrites
    // whatever keepPresented recorded.
    if (X509* presented = SSL_get0_peer_certificate(ssl))
        describeCertificate(presented, certificate);
    if (!up) {
        if (error.fault == TransportFault::TimedOut || error.fault == TransportFault::Closed) {
            error.text += " during the TLS handshake";
        }
        // With a CA file, a verify result other than X509_V_OK replaces the TLS fault with
        // CertificateUntrusted; otherwise the handshake error stands.
        const long verified = SSL_get_verify_result(ssl);
        if (!trust.caFile.empty() && verified != X509_V_OK) {
            error = {TransportFault::CertificateUntrusted,
                     "the CPU's certificate does not verify against " + trust.caFile + ": " +
                         X509_verify_cert_error_string(verified)};
        }
        return nullptr;
    }
    std::string pinned = trust.pinnedFingerprint;
    // Upper-casing the pin lets a pin written in lower case match the upper-case fingerprint.
    std::transform(pinned.begin(), pinned.end(), pinned.begin(), ::toupper);
    // The pin is checked only without a CA file; with one, chain verification alone decides.
    if (trust.caFile.empty() && !pinned.empty() && pinned != certificate.fingerprint) {
        error = {TransportFault::CertificateChanged, "the CPU's certificate has changed: pinned " +
                                                         trust.pinnedFingerprint + ", presented " +
                                                         certificate.fingerprint};
        return nullptr;
    }
    return std::make_unique<SecuredPipe>(std::move(channel));
}

}  // namespace ludmark::s7plus
