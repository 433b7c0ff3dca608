/*
 * Moves S7CommPlus messages over one socket in three layers: TPKT/COTP packets read and written in
 * poll-bounded loops, plaintext messages cut into frames and reassembled by plain_, and TLS
 * records produced and consumed by OpenSSL through two memory BIOs. OpenSSL never touches the
 * socket itself. flushTls drains outgoing_ into COTP data packets, and receiveTlsBytes feeds each
 * received TPDU's data into network_, so the handshake, send and receive loops drive both by hand.
 * Each public call derives one deadline from timeoutMs_, and all of that call's waits share it.
 * send and receive use ssl_, so they need startTls to have succeeded first.
 */
#include "plc/s7commplus/tls_channel.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace ludmark::s7plus {

namespace {

using Clock = std::chrono::steady_clock;

// The largest TLS record's plaintext: what one SSL_read can give.
constexpr size_t tlsRecordPlaintext = 16384;

// Waits until `socket` is ready for `events` or the deadline passes.
bool waitFor(int socket, short events, Clock::time_point deadline, TransportError& error) {
    // Loops so that a poll interrupted by a signal (EINTR) is retried with only the time then
    // left. A poll that returns 0 also loops, and the next pass finds the deadline reached.
    while (true) {
        // Rounded up: poll must not wake before the deadline and give up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        // At or past the deadline the rounded count is zero or negative. It is reported here as a
        // time-out, because poll with a negative timeout would block forever.
        if (left.count() <= 0) {
            error = {TransportFault::TimedOut, "no answer from the CPU within the time-out"};
            return false;
        }
        pollfd watched{socket, events, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) {
            error = {TransportFault::Closed,
                     std::string("waiting for the CPU: ") + std::strerror(errno)};
            return false;
        }
    }
}

// Reads exactly size bytes in as many recv calls as needed. Every wait shares the caller's
// deadline, so a slow trickle of bytes cannot stretch the whole read past it. A zero-byte recv is
// the peer's orderly close.
bool readExactly(int socket, uint8_t* bytes, size_t size, Clock::time_point deadline,
                 TransportError& error) {
    for (size_t done = 0; done < size;) {
        if (!waitFor(socket, POLLIN, deadline, error)) return false;
        const ssize_t got = recv(socket, bytes + done, size - done, 0);
        if (got == 0) {
            error = {TransportFault::Closed, "the CPU closed the connection"};
            return false;
        }
        if (got < 0) {
            // On a non-blocking socket, EAGAIN can follow a POLLIN wake, so it loops back to the
            // wait instead of failing.
            if (errno == EINTR || errno == EAGAIN) continue;
            error = {TransportFault::Closed,
                     std::string("the connection broke: ") + std::strerror(errno)};
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// Writes like readExactly reads: partial sends advance done until the whole span is out, all
// within one deadline.
bool writeAll(int socket, std::span<const uint8_t> bytes, Clock::time_point deadline,
              TransportError& error) {
    for (size_t done = 0; done < bytes.size();) {
        if (!waitFor(socket, POLLOUT, deadline, error)) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error here, instead of a
        // SIGPIPE that would end the process.
        const ssize_t sent = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            error = {TransportFault::Closed,
                     std::string("the connection broke: ") + std::strerror(errno)};
            return false;
        }
        done += static_cast<size_t>(sent);
    }
    return true;
}

// Appends each TLS secret to the channel's key log file, as Wireshark reads it.
void logKey(const SSL* ssl, const char* line) {
    // The SSL's app data is the channel's keyLogFile_, set in startTls, and an empty name means no
    // logging. The file is opened and closed for each line, so each secret is written out once the
    // callback returns.
    const auto* file = static_cast<const std::string*>(SSL_get_app_data(ssl));
    if (file == nullptr || file->empty()) return;
    std::ofstream(*file, std::ios::app) << line << '\n';
}

}  // namespace

// Installs the key-log callback on every context it restricts, whether or not a file is set;
// logKey decides for each SSL. The && chain stops at the first setting OpenSSL rejects.
bool restrictToCpuTls(SSL_CTX* context) {
    SSL_CTX_set_keylog_callback(context, logKey);
    return SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION) == 1 &&
           SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) == 1 &&
           SSL_CTX_set_ciphersuites(context, "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256") ==
               1 &&
           SSL_CTX_set1_groups_list(context, "X25519:P-256") == 1;
}

TlsChannel::TlsChannel(int socket, int timeoutMs, std::string keyLogFile)
    : socket_(socket), timeoutMs_(timeoutMs), keyLogFile_(std::move(keyLogFile)) {}

// close releases the SSL and the socket, so a channel dropped on any error path leaves neither
// open.
TlsChannel::~TlsChannel() {
    close();
}

bool TlsChannel::sendPacket(std::span<const uint8_t> packet, TransportError& error) {
    // Each packet gets a full timeout counted from now, not from any deadline the caller computed
    // earlier.
    return writeAll(socket_, packet, Clock::now() + std::chrono::milliseconds(timeoutMs_), error);
}

bool TlsChannel::receiveTpdu(CotpTpdu& tpdu, TransportError& error) {
    // One deadline covers both the header read and the payload read.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    std::array<uint8_t, tpktHeaderSize> header{};
    if (!readExactly(socket_, header.data(), header.size(), deadline, error)) return false;
    // The length counts the header too, since the header's size is subtracted to size the payload.
    // A 0 marks bytes that are not a TPKT header.
    const size_t length = tpktLength(header);
    if (length == 0) {
        error = {TransportFault::Malformed, "a packet that is not TPKT"};
        return false;
    }
    std::vector<uint8_t> payload(length - tpktHeaderSize);
    if (!readExactly(socket_, payload.data(), payload.size(), deadline, error)) return false;
    return parseTpdu(payload, tpdu, error);
}

bool TlsChannel::sendPlain(const Message& message, TransportError& error) {
    // Frames are cut so that one frame fits the negotiated TPDU size, and dataPackets turns each
    // frame into the COTP data packets sent.
    for (const std::vector<uint8_t>& frame :
         messageFrames(message, largestFragmentFor(tpduSize_))) {
        for (const std::vector<uint8_t>& packet : dataPackets(frame, tpduSize_)) {
            if (!sendPacket(packet, error)) return false;
        }
    }
    return true;
}

bool TlsChannel::receivePlain(Message& message, TransportError& error) {
    // Reads TPDUs until plain_ yields a whole message. A message already complete from earlier
    // data is returned without touching the socket.
    while (!plain_.next(message)) {
        CotpTpdu tpdu;
        if (!receiveTpdu(tpdu, error)) return false;
        if (tpdu.kind == CotpKind::DisconnectRequest) {
            error = {TransportFault::Closed, "the CPU disconnected"};
            return false;
        }
        if (tpdu.kind != CotpKind::Data) {
            error = {TransportFault::Malformed, "a COTP connection TPDU on an open connection"};
            return false;
        }
        if (!plain_.add(tpdu.data, error)) return false;
    }
    return true;
}

bool TlsChannel::startTls(SSL* ssl, bool server, TransportError& error) {
    // ssl_ is stored before the handshake, so close frees it even when the handshake fails.
    ssl_ = ssl;
    // network_ becomes the SSL's read BIO and outgoing_ its write BIO, by SSL_set_bio's argument
    // order.
    network_ = BIO_new(BIO_s_mem());
    outgoing_ = BIO_new(BIO_s_mem());
    // The SSL owns both BIOs from here on.
    SSL_set_bio(ssl_, network_, outgoing_);
    // Gives logKey the file name. keyLogFile_ is a member, and close frees ssl_ before the channel
    // goes, so the pointer stays valid while the SSL can log.
    SSL_set_app_data(ssl_, &keyLogFile_);
    if (server) {
        SSL_set_accept_state(ssl_);
    } else {
        SSL_set_connect_state(ssl_);
    }
    // Clears stale errors so that tlsFailure reports one raised by this handshake.
    ERR_clear_error();
    while (true) {
        const int result = SSL_do_handshake(ssl_);
        // An alert the handshake ends with goes out too.
        TransportError sendError;
        // Flushing before looking at the result sends whatever the last handshake step queued,
        // such as the ClientHello on the first pass, before waiting for the peer.
        const bool flushed = flushTls(sendError);
        if (result == 1) {
            // tlsUp_ is set even if the final flush fails, so close still attempts close_notify.
            tlsUp_ = true;
            if (flushed) return true;
            error = sendError;
            return false;
        }
        // Only WANT_READ means the handshake is waiting for peer bytes. Any other outcome is a
        // failure, reported with OpenSSL's queued reason.
        if (SSL_get_error(ssl_, result) != SSL_ERROR_WANT_READ)
            return tlsFailure("handshake", error);
        if (!flushed) {
            error = sendError;
            return false;
        }
        // Feeds one more TPDU's data into network_, and the loop retries the handshake.
        if (!receiveTlsBytes(error)) return false;
    }
}

bool TlsChannel::send(const Message& message, TransportError& error) {
    // One record per frame, each record one TSDU: a fragment and its record fit one TPDU.
    for (const std::vector<uint8_t>& frame :
         messageFrames(message, largestFragmentFor(tpduSize_))) {
        ERR_clear_error();
        if (SSL_write(ssl_, frame.data(), static_cast<int>(frame.size())) <= 0) {
            return tlsFailure("write", error);
        }
        if (!flushTls(error)) return false;
    }
    return true;
}

bool TlsChannel::receive(Message& message, TransportError& error) {
    // The buffer holds one record's plaintext, so the buffer never cuts an SSL_read short.
    std::vector<uint8_t> plaintext(tlsRecordPlaintext);
    // Message bytes already in secured_ are used before more is decrypted, and a message already
    // complete returns at once.
    while (!secured_.next(message)) {
        ERR_clear_error();
        const int got = SSL_read(ssl_, plaintext.data(), static_cast<int>(plaintext.size()));
        if (got > 0) {
            if (!secured_.add(std::span(plaintext.data(), static_cast<size_t>(got)), error))
                return false;
            continue;
        }
        const int reason = SSL_get_error(ssl_, got);
        // ZERO_RETURN is the peer's close_notify.
        if (reason == SSL_ERROR_ZERO_RETURN) {
            error = {TransportFault::Closed, "the CPU ended the TLS session"};
            return false;
        }
        if (reason != SSL_ERROR_WANT_READ) return tlsFailure("read", error);
        // Answers to what arrived (a key update) go out before the wait.
        if (!flushTls(error) || !receiveTlsBytes(error)) return false;
    }
    return true;
}

void TlsChannel::close() {
    if (tlsUp_) {
        tlsUp_ = false;
        SSL_shutdown(ssl_);
        TransportError ignored;
        flushTls(ignored);
    }
    // Freeing the SSL also frees network_ and outgoing_, which it owns after SSL_set_bio.
    if (ssl_ != nullptr) SSL_free(ssl_);
    ssl_ = nullptr;
    // socket_ at -1 marks the channel closed, so a second close, such as the destructor's, leaves
    // the socket alone.
    if (socket_ >= 0) {
        shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
    }
    socket_ = -1;
}

bool TlsChannel::flushTls(TransportError& error) {
    // Takes every byte OpenSSL has queued for the peer; when none is pending there is nothing to
    // send.
    std::vector<uint8_t> bytes(BIO_ctrl_pending(outgoing_));
    if (bytes.empty()) return true;
    BIO_read(outgoing_, bytes.data(), static_cast<int>(bytes.size()));
    for (const std::vector<uint8_t>& packet : dataPackets(bytes, tpduSize_)) {
        if (!sendPacket(packet, error)) return false;
    }
    return true;
}

bool TlsChannel::receiveTlsBytes(TransportError& error) {
    CotpTpdu tpdu;
    if (!receiveTpdu(tpdu, error)) return false;
    if (tpdu.kind == CotpKind::DisconnectRequest) {
        error = {TransportFault::Closed, "the CPU disconnected"};
        return false;
    }
    if (tpdu.kind != CotpKind::Data) {
        error = {TransportFault::Malformed, "a COTP connection TPDU on an open connection"};
        return false;
    }
    // An empty data TPDU is accepted but gives OpenSSL nothing. The caller's next SSL call then
    // asks for more, and another TPDU is read.
    if (!tpdu.data.empty())
        BIO_write(network_, tpdu.data.data(), static_cast<int>(tpdu.data.size()));
    return true;
}

bool TlsChannel::tlsFailure(const char* step, TransportError& error) {
    // Only the oldest queued OpenSSL error is reported. The rest are cleared so the next step
    // starts with an empty queue.
    char reason[256] = "no reason given";
    if (const unsigned long code = ERR_get_error(); code != 0)
        ERR_error_string_n(code, reason, sizeof(reason));
    ERR_clear_error();
    error = {TransportFault::Tls, std::string("TLS ") + step + " failed: " + reason};
    return false;
}

}  // namespace ludmark::s7plus
