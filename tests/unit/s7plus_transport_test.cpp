// The S7CommPlus client transport against the simulated CPU's service and against peers that are
// no CPU, over loopback.

#include "plc/s7commplus/transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plc/s7commplus/framing.h"
#include "s7plus_server.h"

namespace ludmark::s7plus {
namespace {

// This file's loopback addresses, from the one list of them: the simulated CPU and the other
// peers take the first, nothing listens on the second.
std::vector<std::string> loopbackAddresses() {
    // Each whitespace-separated word of the build-time definition
    // LUDMARK_S7PLUS_TRANSPORT_ADDRESSES becomes one address, in the order given.
    std::istringstream words(LUDMARK_S7PLUS_TRANSPORT_ADDRESSES);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}
// These are built during static initialization. at() throws if the list holds fewer than two
// addresses, so such a build fails before any test runs.
const std::vector<std::string> addresses = loopbackAddresses();
const std::string peerAddress = addresses.at(0);
const std::string nobodyListens = addresses.at(1);

// This is the default wait, in milliseconds, that each Endpoint built here carries unless a test
// passes a shorter one.
constexpr int timeoutMs = 3000;
// For the waits that are meant to run out.
constexpr int shortTimeoutMs = 300;
using Clock = std::chrono::steady_clock;

// Certificates as a plant has them: a CA, the CPU's certificate signed by it, and another CA.
class Certificates {
public:
    // Each process gets its own folder, named by its id, so test processes running side by side do
    // not overwrite each other's files. The CA key is made before the CPU certificate because that
    // certificate is signed with it. The other CA signs itself with its own key.
    Certificates()
        : folder_(std::filesystem::temp_directory_path() / ("s7plus-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
        EVP_PKEY* caKey = EVP_EC_gen("P-256");
        X509* ca = make("Plant CA", caKey, nullptr, caKey, true);
        EVP_PKEY* cpuKey = EVP_EC_gen("P-256");
        X509* cpu = make("PLC_1", cpuKey, ca, caKey, false);
        EVP_PKEY* otherKey = EVP_EC_gen("P-256");
        X509* other = make("Another CA", otherKey, nullptr, otherKey, true);
        // Only cpuServerFile carries a private key. It is the file the simulated CPU is given when
        // it must present PLC_1's certificate.
        write(caFile(), {ca}, nullptr);
        write(cpuCertificateFile(), {cpu}, nullptr);
        write(cpuServerFile(), {cpu}, cpuKey);
        write(otherCaFile(), {other}, nullptr);
        // With der set to null, i2d_X509 allocates the buffer itself. It is released with
        // OPENSSL_free once the fingerprint has been taken from the DER bytes.
        unsigned char* der = nullptr;
        const int size = i2d_X509(cpu, &der);
        cpuFingerprint_ = fingerprintOf(std::vector<uint8_t>(der, der + size));
        OPENSSL_free(der);
        // The PEM files now hold everything the tests need, so the in-memory certificates and keys
        // are freed here.
        for (X509* certificate : {ca, cpu, other}) X509_free(certificate);
        for (EVP_PKEY* key : {caKey, cpuKey, otherKey}) EVP_PKEY_free(key);
    }
    // Removing the folder also removes the key log that the transport writes into it.
    ~Certificates() { std::filesystem::remove_all(folder_); }

    std::string caFile() const { return folder_ / "ca.pem"; }
    std::string cpuCertificateFile() const { return folder_ / "cpu.pem"; }
    std::string cpuServerFile() const { return folder_ / "cpu-with-key.pem"; }
    std::string otherCaFile() const { return folder_ / "other-ca.pem"; }
    std::string keyLogFile() const { return folder_ / "keys.log"; }
    const std::string& cpuFingerprint() const { return cpuFingerprint_; }

private:
    // A null issuer makes a self-signed certificate: its issuer name is its own subject, and the
    // extension context uses the certificate itself as issuer. Version value 2 is X.509 v3. CAs
    // get serial 1 and the CPU gets 2. Validity runs from one hour before now to one hour after.
    static X509* make(const char* name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), ca ? 1 : 2);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
        X509_set_issuer_name(certificate, X509_get_subject_name(issuer ? issuer : certificate));
        X509_set_pubkey(certificate, key);
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
        // The constraint is critical CA:TRUE for the two anchors and plain CA:FALSE for the CPU's
        // leaf certificate.
        X509_EXTENSION* constraints = X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints,
                                                          ca ? "critical,CA:TRUE" : "CA:FALSE");
        X509_add_ext(certificate, constraints, -1);
        X509_EXTENSION_free(constraints);
        // Self-signed CAs are called with their own key as issuerKey. The CPU's certificate is
        // called with the CA's key.
        X509_sign(certificate, issuerKey, EVP_sha256());
        return certificate;
    }
    // Certificates are written as PEM first. When a key is given, it follows unencrypted, because
    // no cipher is passed.
    static void write(const std::string& file, std::vector<X509*> certificates, EVP_PKEY* key) {
        FILE* out = std::fopen(file.c_str(), "w");
        for (X509* certificate : certificates) PEM_write_X509(out, certificate);
        if (key) PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(out);
    }

    std::filesystem::path folder_;
    std::string cpuFingerprint_;
};

// The function-local static is made once, on first use, and shared by every test. It is destroyed
// at program exit, which removes the folder.
const Certificates& certificates() {
    static const Certificates made;
    return made;
}

// Listens on the peer address and hands each accepted connection to `handle`, one after the
// other, until destroyed.
class Peer {
public:
    // sin_port stays zero, so the system picks a free port, and getsockname reads it back into
    // port_. A failure is recorded without stopping the test. With a null handle no thread starts,
    // but the socket still listens with a backlog of 8. The system then completes TCP connections
    // that nobody ever reads.
    explicit Peer(std::function<void(int)> handle) : handle_(std::move(handle)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, peerAddress.c_str(), &local.sin_addr);
        socklen_t size = sizeof(local);
        const int reuse = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        if (bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
            ADD_FAILURE() << "cannot listen on " << peerAddress;
        }
        port_ = ntohs(local.sin_port);
        if (handle_) thread_ = std::thread([this] { run(); });
    }
    // stop_ is seen by run() within one 50 ms poll. The thread is joined before the listener is
    // closed, so run() never polls a closed descriptor.
    ~Peer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    // The endpoint's key log file is left empty here.
    Endpoint endpoint(int timeout = timeoutMs) const { return {peerAddress, port_, timeout, {}}; }

private:
    // Connections are handled one at a time on this thread, so a handler that blocks holds back
    // the next accept. The 50 ms poll bound is what lets the loop notice stop_.
    void run() {
        while (!stop_) {
            pollfd watched{listener_, POLLIN, 0};
            if (poll(&watched, 1, 50) <= 0) continue;
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) handle_(connection);
        }
    }

    std::function<void(int)> handle_;
    int listener_ = -1;
    uint16_t port_ = 0;
    // This is atomic because the destructor writes it on one thread while run() reads it on the
    // peer thread.
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// The simulated CPU's service on a Peer, its log lines kept.
class SimulatedCpu {
public:
    // A failed setUp is recorded, and construction goes on. The log callback runs on the peer
    // thread, so each line is appended under mutex_.
    explicit SimulatedCpu(plcsim::S7PlusSettings settings = {}, plcsim::Answerer answer = echo)
        : answer_(std::move(answer)) {
        std::string error;
        EXPECT_TRUE(server_.setUp(settings, error)) << error;
        peer_ = std::make_unique<Peer>([this](int connection) {
            server_.serve(connection, answer_, [this](const std::string& line) {
                std::lock_guard lock(mutex_);
                log_.push_back(line);
            });
        });
    }
    // stopAll comes before the peer thread is joined. That thread calls server_ and writes log_,
    // so it must end before those members are destroyed.
    ~SimulatedCpu() {
        server_.stopAll();
        peer_.reset();
    }
    Endpoint endpoint(int timeout = timeoutMs) const { return peer_->endpoint(timeout); }
    const std::string& fingerprint() const { return server_.fingerprint(); }
    // This returns a copy taken under the lock, so callers can read it while the peer thread keeps
    // logging.
    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

    // Returning true keeps the session open for the next request. Returning false, as in
    // AnAnswererEndsTheSessionAfterItsAnswers, ends it after the answers have been sent.
    static bool echo(const Message& request, std::vector<Message>& answers) {
        answers.push_back(request);
        return true;
    }

private:
    plcsim::S7PlusServer server_;
    plcsim::Answerer answer_;
    std::mutex mutex_;
    std::vector<std::string> log_;
    std::unique_ptr<Peer> peer_;
};

// The first byte is always 0x31. The rest count up modulo 251, so byte 251 is 0 again, and a
// shifted or dropped byte in an echoed answer changes the comparison.
std::vector<uint8_t> requestOf(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i % 251);
    data[0] = 0x31;
    return data;
}

// A missing file gives an empty string.
std::string readFile(const std::string& name) {
    std::ifstream file(name);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Waits, bounded, until `cpu` has logged a line holding `text`.
bool logged(SimulatedCpu& cpu, const std::string& text) {
    // The server logs on its own thread after the client acts, so the log is polled every 10 ms
    // for up to five seconds instead of being read once.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        for (const std::string& line : cpu.log()) {
            if (line.find(text) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(S7PlusTransport, CarriesMessagesBothWaysInsideTls13) {
    SimulatedCpu cpu;
    // An old key log is removed first, so the labels found below come from this session's
    // handshake only.
    std::filesystem::remove(certificates().keyLogFile());
    Endpoint endpoint = cpu.endpoint();
    endpoint.keyLogFile = certificates().keyLogFile();
    PeerCertificate certificate;
    TransportError error;
    // The default trust, with no CA file and no pin, accepts the CPU and reports its certificate,
    // as the "nothing pinned yet" case below also shows.
    std::unique_ptr<MessagePipe> pipe = openPipe(endpoint, {}, certificate, error);
    ASSERT_TRUE(pipe) << error.text;
    EXPECT_EQ(certificate.fingerprint, cpu.fingerprint());
    EXPECT_EQ(certificate.subject, "CN=ludmark-plcsim");

    // One fragment, the largest in one TPDU, one byte more, and a browse answer's size.
    for (const size_t size : {size_t{18}, size_t{987}, size_t{988}, size_t{400'000}}) {
        SCOPED_TRACE("message of " + std::to_string(size) + " bytes");
        const Message request{0x03, requestOf(size)};
        Message answer;
        ASSERT_TRUE(pipe->send(request, error)) << error.text;
        ASSERT_TRUE(pipe->receive(answer, error)) << error.text;
        EXPECT_EQ(answer.version, request.version);
        EXPECT_EQ(answer.data, request.data);
    }
    // Destroying the pipe closes the session, which the server logs as ended by the client.
    pipe.reset();
    EXPECT_TRUE(logged(cpu, "session ended by the client"));
    EXPECT_TRUE(logged(cpu, "TLS session with TLS_AES_256_GCM_SHA384"));
    // TLS 1.3's secrets, one line each for Wireshark.
    const std::string keys = readFile(certificates().keyLogFile());
    // Each label ends with a space, so only the exact label followed by its value is found.
    for (const char* label :
         {"CLIENT_HANDSHAKE_TRAFFIC_SECRET ", "SERVER_HANDSHAKE_TRAFFIC_SECRET ",
          "CLIENT_TRAFFIC_SECRET_0 ", "SERVER_TRAFFIC_SECRET_0 "}) {
        EXPECT_NE(keys.find(label), std::string::npos) << label;
    }
}

TEST(S7PlusTransport, AnAnswererEndsTheSessionAfterItsAnswers) {
    // This answerer gives two answers and returns false, so the session ends after both have been
    // sent.
    SimulatedCpu cpu({}, [](const Message& request, std::vector<Message>& answers) {
        answers = {request, {0x03, {0x32, 0x01}}};
        return false;
    });
    PeerCertificate certificate;
    TransportError error;
    std::unique_ptr<MessagePipe> pipe = openPipe(cpu.endpoint(), {}, certificate, error);
    ASSERT_TRUE(pipe) << error.text;
    Message answer;
    ASSERT_TRUE(pipe->send({0x03, {0x31, 0x05}}, error)) << error.text;
    ASSERT_TRUE(pipe->receive(answer, error)) << error.text;
    EXPECT_EQ(answer.data, (std::vector<uint8_t>{0x31, 0x05}));
    ASSERT_TRUE(pipe->receive(answer, error)) << error.text;
    EXPECT_EQ(answer.data, (std::vector<uint8_t>{0x32, 0x01}));
    // The third receive finds the session closed by the CPU, not timed out.
    EXPECT_FALSE(pipe->receive(answer, error));
    EXPECT_EQ(error.fault, TransportFault::Closed);
}

TEST(S7PlusTransport, TrustsTheCpuByCaFileOrByItsPinnedFingerprint) {
    const Certificates& files = certificates();
    // With this certificate file, the simulated CPU presents PLC_1's certificate signed by the
    // plant CA, not a certificate of its own.
    SimulatedCpu cpu({files.cpuServerFile()});
    // This fingerprint has the same form as a real one, 32 colon-separated byte pairs, and matches
    // no certificate made here.
    const std::string stranger =
        "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:"
        "EE:FF";
    std::string lowerCase = files.cpuFingerprint();
    // The lower-case copy checks that pinned fingerprints are compared without regard to case.
    std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(), ::tolower);
    struct Case {
        const char* what;
        TlsTrust trust;
        TransportFault fault;
    };
    // A CA file that verifies the CPU wins over a pin that no longer matches. A pin alone must
    // match exactly. With neither set, any certificate is accepted.
    const std::vector<Case> cases = {
        {"the CA that signed it", {files.caFile(), ""}, TransportFault::None},
        {"the CPU's certificate as its own anchor",
         {files.cpuCertificateFile(), ""},
         TransportFault::None},
        {"another CA", {files.otherCaFile(), ""}, TransportFault::CertificateUntrusted},
        {"a CA file over a stale pin", {files.caFile(), stranger}, TransportFault::None},
        {"its pinned fingerprint", {"", files.cpuFingerprint()}, TransportFault::None},
        {"its fingerprint pinned in lower case", {"", lowerCase}, TransportFault::None},
        {"another pinned fingerprint", {"", stranger}, TransportFault::CertificateChanged},
        {"nothing pinned yet", {"", ""}, TransportFault::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeerCertificate certificate;
        TransportError error;
        const std::unique_ptr<MessagePipe> pipe =
            openPipe(cpu.endpoint(), c.trust, certificate, error);
        EXPECT_EQ(error.fault, c.fault) << error.text;
        // A pipe is returned exactly when there is no fault.
        EXPECT_EQ(pipe != nullptr, c.fault == TransportFault::None);
        // The certificate is told whether or not it is trusted.
        EXPECT_EQ(certificate.fingerprint, files.cpuFingerprint());
        EXPECT_EQ(certificate.subject, "CN=PLC_1");
        // A changed certificate's error names both the pinned fingerprint and the presented one.
        if (c.fault == TransportFault::CertificateChanged) {
            EXPECT_NE(error.text.find(stranger), std::string::npos) << error.text;
            EXPECT_NE(error.text.find(files.cpuFingerprint()), std::string::npos) << error.text;
        }
        // An accepted session must also carry a message both ways, not only finish its handshake.
        if (pipe) {
            Message answer;
            ASSERT_TRUE(pipe->send({0x03, {0x31}}, error) && pipe->receive(answer, error))
                << error.text;
        }
    }
}

TEST(S7PlusTransport, ACpuWithoutSecureCommunicationRefusesInitSsl) {
    // With no certificate file and true as its second setting, the simulated CPU refuses InitSSL.
    // The test name and the fault checked below show this.
    SimulatedCpu cpu({"", true});
    PeerCertificate certificate;
    TransportError error;
    EXPECT_FALSE(openPipe(cpu.endpoint(), {}, certificate, error));
    EXPECT_EQ(error.fault, TransportFault::NoSecureCommunication);
    EXPECT_NE(error.text.find("0x05A9"), std::string::npos) << error.text;
    EXPECT_NE(error.text.find("legacy"), std::string::npos) << error.text;
    // The fingerprint stays empty because no TLS handshake has begun.
    EXPECT_TRUE(certificate.fingerprint.empty());
}

TEST(S7PlusTransport, EveryWaitEndsAtTheTimeOut) {
    PeerCertificate certificate;
    TransportError error;
    {
        // TCP is accepted by the system, but nobody answers the connection request.
        const Peer silent(nullptr);
        const auto started = Clock::now();
        EXPECT_FALSE(openPipe(silent.endpoint(shortTimeoutMs), {}, certificate, error));
        EXPECT_EQ(error.fault, TransportFault::TimedOut) << error.text;
        // The limit lies between the 300 ms wait and the 3000 ms default, so passing proves the
        // endpoint's own timeout was used.
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    }
    // A session whose CPU answers a request with nothing.
    SimulatedCpu cpu({}, [](const Message&, std::vector<Message>&) { return true; });
    std::unique_ptr<MessagePipe> pipe =
        openPipe(cpu.endpoint(shortTimeoutMs), {}, certificate, error);
    ASSERT_TRUE(pipe) << error.text;
    ASSERT_TRUE(pipe->send({0x03, {0x31}}, error)) << error.text;
    const auto started = Clock::now();
    Message answer;
    EXPECT_FALSE(pipe->receive(answer, error));
    EXPECT_EQ(error.fault, TransportFault::TimedOut) << error.text;
    // The lower bound shows that receive waits out the whole timeout instead of failing early.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(shortTimeoutMs));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
}

// Reads one TPKT packet, or nothing when the client has gone.
std::vector<uint8_t> readPacket(int connection) {
    // The TPKT header's bytes 2 and 3 give the packet's total length, header included, big-endian.
    // For 00 0b that is 11 bytes, so 7 more are read. A short read or a closed client gives an
    // empty result.
    std::vector<uint8_t> packet(4);
    if (recv(connection, packet.data(), 4, MSG_WAITALL) != 4) return {};
    packet.resize(packet[2] << 8 | packet[3]);
    if (recv(connection, packet.data() + 4, packet.size() - 4, MSG_WAITALL) !=
        static_cast<ssize_t>(packet.size() - 4)) {
        return {};
    }
    return packet;
}

// MSG_NOSIGNAL keeps a write to a client that has already gone from raising SIGPIPE. The result is
// not checked.
void sendBytes(int connection, const std::vector<uint8_t>& bytes) {
    ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// The first four bytes are the TPKT header, so parsing starts after them. The confirm answers with
// requestedTpduSizeCode.
std::vector<uint8_t> confirmOf(const std::vector<uint8_t>& requestPacket) {
    CotpTpdu request;
    TransportError error;
    parseTpdu(std::span(requestPacket).subspan(4), request, error);
    return connectionConfirm(request, requestedTpduSizeCode);
}

TEST(S7PlusTransport, PeersThatAreNoCpuEndInOneErrorEach) {
    // This is one whole TPKT packet. Its length field, 0x1f, matches its 31 bytes. It is sent as
    // the acceptance of the client's InitSSL request.
    const std::vector<uint8_t> initSslAccepted = {0x03, 0x00, 0x00, 0x1f, 0x02, 0xf0, 0x80, 0x72,
                                                  0x01, 0x00, 0x10, 0x32, 0x00, 0x00, 0x05, 0xb3,
                                                  0x00, 0x00, 0x00, 0x01, 0x70, 0x00, 0x00, 0x00,
                                                  0x00, 0x00, 0x00, 0x72, 0x01, 0x00, 0x00};
    struct Case {
        const char* what;
        std::function<void(int)> peer;  // nullptr: nobody listens
        TransportFault fault;
    };
    // Every peer's handler below ends with its connection closed by the wrapper further down.
    // Closing is their last act, so each case fails in just one phase.
    const std::vector<Case> cases = {
        {"nobody listens", nullptr, TransportFault::Unreachable},
        {"closes on the connection request", [](int) {}, TransportFault::Unreachable},
        {"answers the connection request with a disconnect",
         [](int connection) {
             readPacket(connection);
             // This 11-byte packet is sent in place of a connection confirm.
             sendBytes(connection,
                       {0x03, 0x00, 0x00, 0x0b, 0x06, 0x80, 0x00, 0x01, 0x00, 0x01, 0x00});
         },
         TransportFault::Unreachable},
        {"speaks another protocol",
         [](int connection) {
             readPacket(connection);
             // Text arrives where a TPKT header is expected, which gives Malformed rather than
             // Closed.
             const std::string text = "HTTP/1.0 400 Bad Request\r\n\r\n";
             sendBytes(connection, std::vector<uint8_t>(text.begin(), text.end()));
         },
         TransportFault::Malformed},
        {"closes on the InitSSL request",
         [](int connection) {
             // The connection confirm is sent, then the InitSSL request is read and the connection
             // is closed without an answer.
             sendBytes(connection, confirmOf(readPacket(connection)));
             readPacket(connection);
         },
         TransportFault::Closed},
        {"answers the TLS hello with something else",
         [&initSslAccepted](int connection) {
             sendBytes(connection, confirmOf(readPacket(connection)));
             readPacket(connection);
             // InitSSL is accepted, the client's TLS hello is read, and then the record below is
             // sent.
             sendBytes(connection, initSslAccepted);
             readPacket(connection);
             // A handshake record of a message type TLS does not know.
             sendBytes(connection, {0x03, 0x00, 0x00, 0x10, 0x02, 0xf0, 0x80, 0x16, 0x03, 0x03,
                                    0x00, 0x04, 0xde, 0xad, 0xbe, 0xef});
         },
         TransportFault::Tls},
        {"never answers the TLS hello",
         [&initSslAccepted](int connection) {
             sendBytes(connection, confirmOf(readPacket(connection)));
             readPacket(connection);
             sendBytes(connection, initSslAccepted);
             readPacket(connection);
             // With MSG_WAITALL this read blocks until the client closes the connection after its
             // timeout. The peer thread stays in this handler for that long.
             readPacket(connection);  // until the client gives up
         },
         TransportFault::TimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeerCertificate certificate;
        TransportError error;
        // Port 102 on the address where nothing listens is used by the one case that has no peer.
        Endpoint endpoint{nobodyListens, 102, timeoutMs, {}};
        std::unique_ptr<Peer> peer;
        if (c.peer) {
            // c is captured by reference. That holds because peer is destroyed, and its thread
            // joined, at the end of each iteration.
            peer = std::make_unique<Peer>([&c](int connection) {
                c.peer(connection);
                close(connection);
            });
            // The short timeout keeps the TimedOut case to about 300 ms.
            endpoint = peer->endpoint(shortTimeoutMs);
        }
        EXPECT_FALSE(openPipe(endpoint, {}, certificate, error));
        EXPECT_EQ(error.fault, c.fault) << error.text;
        EXPECT_FALSE(error.text.empty());
        if (c.fault == TransportFault::TimedOut) {
            // The error must name the phase in which the wait ran out.
            EXPECT_NE(error.text.find("during the TLS handshake"), std::string::npos) << error.text;
        }
    }
}

}  // namespace
}  // namespace ludmark::s7plus
