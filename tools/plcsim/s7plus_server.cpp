/*
 * Serves one S7CommPlus connection per call. It confirms the COTP connection and answers the
 * plaintext InitSSL request, then runs the TLS server handshake and passes each whole message to
 * the answerer, sending its answers in order. setUp must run first: it builds the SSL_CTX that
 * restrictToCpuTls limits, loads or makes the certificate and records its fingerprint, and
 * serveSession creates each session's SSL from that context. serve, the Forget guard and stopAll
 * share the set of open sockets under the mutex, and stopAll shuts those sockets down to end their
 * sessions.
 */
#include "s7plus_server.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <algorithm>

#include "plc/s7commplus/framing.h"
#include "plc/s7commplus/tls_channel.h"
#include "plc/s7commplus/transport.h"

namespace plcsim {

namespace s7plus = ludmark::s7plus;

namespace {

constexpr uint8_t opcodeRequest = 0x31;
constexpr uint8_t functionInitSslHigh = 0x05;
constexpr uint8_t functionInitSslLow = 0xB3;
// Index of the two-byte sequence number in a plaintext message's data; initSslAnswer copies
// data[7] and data[8].
constexpr size_t sequenceAt = 7;
constexpr long certificateDays = 365;

// The size check (more than 8 bytes) keeps both sequence bytes readable for initSslAnswer; the
// function code is split over bytes 3 and 4.
bool isInitSsl(const s7plus::Message& request) {
    const std::vector<uint8_t>& data = request.data;
    return data.size() > sequenceAt + 1 && data[0] == opcodeRequest &&
           data[3] == functionInitSslHigh && data[4] == functionInitSslLow;
}

// The answers of an S7-1500 (firmware 2.9) that accepts InitSSL, and of an S7-1200 without
// secure communication that refuses it (function 0x05A9, an error return value), as captured
// from real CPUs; the request's sequence number is put in.
s7plus::Message initSslAnswer(const s7plus::Message& request, bool refused) {
    s7plus::Message answer{0x01, {}};
    if (refused) {
        answer.data = {0x32, 0x00, 0x00, 0x05, 0xA9, 0x00, 0x00, 0x00, 0x00, 0x34, 0xD1, 0x80,
                       0xB3, 0xA0, 0x80, 0x86, 0xB9, 0xFF, 0x89, 0x00, 0x00, 0x00, 0x00};
    } else {
        answer.data = {0x32, 0x00, 0x00, 0x05, 0xB3, 0x00, 0x00, 0x00,
                       0x00, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    }
    // Puts in the request's sequence number over the captured one; both captured arrays are longer
    // than 9 bytes, so these writes stay in bounds.
    answer.data[sequenceAt] = request.data[sequenceAt];
    answer.data[sequenceAt + 1] = request.data[sequenceAt + 1];
    return answer;
}

// A self-signed P-256 certificate for "ludmark-plcsim", valid from an hour ago for a year.
bool useFreshCertificate(SSL_CTX* context) {
    // Both are freed at the end on every path, and X509_free and EVP_PKEY_free accept null, so a
    // failed generation needs no separate cleanup.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    bool made = key != nullptr && certificate != nullptr;
    if (made) {
        // Versions count from zero, so 2 makes an X.509 v3 certificate.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), static_cast<long>(time(nullptr)));
        // Backdated by an hour, so a client whose clock runs up to an hour behind still finds it
        // valid.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        // 365 * 24 * 3600 = 31,536,000 seconds from now.
        X509_gmtime_adj(X509_getm_notAfter(certificate), certificateDays * 24 * 3600);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("ludmark-plcsim"), -1, -1,
                                   0);
        // Issuer equals subject, and the signature below uses the certificate's own key, which
        // makes it self-signed.
        X509_set_issuer_name(certificate, name);
        // The && chain stops at the first failing call and leaves made false.
        made = X509_set_pubkey(certificate, key) == 1 &&
               X509_sign(certificate, key, EVP_sha256()) > 0 &&
               SSL_CTX_use_certificate(context, certificate) == 1 &&
               SSL_CTX_use_PrivateKey(context, key) == 1;
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return made;
}

}  // namespace

S7PlusServer::~S7PlusServer() {
    SSL_CTX_free(context_);
}

bool S7PlusServer::setUp(const S7PlusSettings& settings, std::string& error) {
    settings_ = settings;
    // The destructor frees context_ even when setUp fails here, and SSL_CTX_free accepts null.
    context_ = SSL_CTX_new(TLS_server_method());
    if (context_ == nullptr || !s7plus::restrictToCpuTls(context_)) {
        error = "OpenSSL refuses TLS 1.3 with the CPU's cipher suites and groups";
        return false;
    }
    const std::string& file = settings.certificateFile;
    // An empty file name makes a fresh certificate. Otherwise the chain and the key both come from
    // the same PEM file, and the key must match the certificate.
    if (file.empty()
            ? !useFreshCertificate(context_)
            : SSL_CTX_use_certificate_chain_file(context_, file.c_str()) != 1 ||
                  SSL_CTX_use_PrivateKey_file(context_, file.c_str(), SSL_FILETYPE_PEM) != 1 ||
                  SSL_CTX_check_private_key(context_) != 1) {
        error = file.empty()
                    ? "cannot make a certificate"
                    : "cannot use " + file + " (PEM with a certificate and its private key)";
        return false;
    }
    unsigned char* der = nullptr;
    // A negative size from a failed encoding is clamped to 0, so an empty vector is fingerprinted
    // rather than reading from a null pointer.
    const int size = i2d_X509(SSL_CTX_get0_certificate(context_), &der);
    fingerprint_ = s7plus::fingerprintOf(std::vector<uint8_t>(der, der + std::max(size, 0)));
    OPENSSL_free(der);
    return true;
}

void S7PlusServer::serve(int connection, const Answerer& answer, const LogLine& log) {
    {
        // Registered before serveSession, so stopAll can reach the session even while it waits in
        // the COTP or TLS handshake.
        std::lock_guard lock(mutex_);
        open_.insert(connection);
    }
    serveSession(connection, answer, log);
}

void S7PlusServer::stopAll() {
    std::lock_guard lock(mutex_);
    // Shutdown, not close: the descriptor stays with its channel, and each blocked session fails
    // its next receive or send and ends.
    for (const int connection : open_) shutdown(connection, SHUT_RDWR);
}

void S7PlusServer::serveSession(int connection, const Answerer& answer, const LogLine& log) {
    s7plus::TlsChannel channel(connection, settings_.timeoutMs);
    // Forgets the connection before the channel closes it, so stopAll never meets a reused one.
    struct Forget {
        S7PlusServer& server;
        int connection;
        ~Forget() {
            std::lock_guard lock(server.mutex_);
            server.open_.erase(connection);
        }
    } forget{*this, connection};

    s7plus::TransportError error;
    s7plus::CotpTpdu request;
    if (!channel.receiveTpdu(request, error) ||
        request.kind != s7plus::CotpKind::ConnectionRequest) {
        log("no COTP connection request" + (error.text.empty() ? "" : ": " + error.text));
        return;
    }
    // A request without a size code gets 0x07; otherwise the smaller of the client's code and
    // requestedTpduSizeCode is confirmed.
    const uint8_t sizeCode = request.tpduSizeCode == 0
                                 ? 0x07
                                 : std::min(request.tpduSizeCode, s7plus::requestedTpduSizeCode);
    if (!channel.sendPacket(s7plus::connectionConfirm(request, sizeCode), error)) {
        log("cannot confirm the COTP connection: " + error.text);
        return;
    }
    // Packets after the confirm are split by the negotiated TPDU size.
    channel.setTpduSize(s7plus::tpduSizeOf(sizeCode));

    s7plus::Message message;
    if (!channel.receivePlain(message, error) || !isInitSsl(message)) {
        log("no InitSSL request" + (error.text.empty() ? "" : ": " + error.text));
        return;
    }
    if (!channel.sendPlain(initSslAnswer(message, settings_.legacyOnly), error)) {
        log("cannot answer InitSSL: " + error.text);
        return;
    }
    if (settings_.legacyOnly) {
        log("refused InitSSL: only the legacy protocol is offered");
        // The client ends the connection.
        channel.receivePlain(message, error);
        return;
    }
    if (!channel.startTls(SSL_new(context_), true, error)) {
        log("TLS handshake failed: " + error.text);
        return;
    }
    log(std::string("TLS session with ") + SSL_get_cipher_name(channel.ssl()));
    // Every answer is sent before goOn is checked, so the answer to a final request still reaches
    // the client.
    while (channel.receive(message, error)) {
        std::vector<s7plus::Message> answers;
        const bool goOn = answer(message, answers);
        for (const s7plus::Message& each : answers) {
            if (!channel.send(each, error)) {
                log("cannot send an answer: " + error.text);
                return;
            }
        }
        if (!goOn) {
            log("ended the session");
            return;
        }
    }
    // A plain close by the client is logged apart from every other transport fault.
    log(error.fault == s7plus::TransportFault::Closed ? "session ended by the client"
                                                      : "session ended: " + error.text);
}

}  // namespace plcsim
