#pragma once
// The simulated CPU's S7CommPlus service on the client's framing: confirms the ISO connection,
// answers the plaintext InitSSL request (or refuses it as a CPU without secure communication
// does), runs the TLS 1.3 server side with its certificate, then hands each whole message to an
// answerer and sends what it answers.

#include <openssl/ssl.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plc/s7commplus/message_pipe.h"

namespace plcsim {

// Answers one request; false ends the session after the answers are sent.
using Answerer = std::function<bool(const ludmark::s7plus::Message& request,
                                    std::vector<ludmark::s7plus::Message>& answers)>;
using LogLine = std::function<void(const std::string& line)>;

struct S7PlusSettings {
    std::string certificateFile;  // PEM with certificate and key; empty: a fresh self-signed one
    bool legacyOnly = false;      // refuse InitSSL as a CPU that offers only the legacy protocol
    int timeoutMs = 30000;        // how long a client may stay silent
};

class S7PlusServer {
public:
    S7PlusServer() = default;
    ~S7PlusServer();
    S7PlusServer(const S7PlusServer&) = delete;
    S7PlusServer& operator=(const S7PlusServer&) = delete;

    // Reads the certificate file, or makes a self-signed P-256 certificate; false with `error`
    // when the file cannot be used.
    bool setUp(const S7PlusSettings& settings, std::string& error);
    // The served certificate's SHA-256 fingerprint, "AB:CD:...".
    const std::string& fingerprint() const { return fingerprint_; }

    // Serves the accepted `connection` (taken over) until the session ends; one log line for
    // each step and each way it can end. Runs on several threads at once.
    void serve(int connection, const Answerer& answer, const LogLine& log);
    // Ends every session being served: their sockets are shut down.
    void stopAll();

private:
    void serveSession(int connection, const Answerer& answer, const LogLine& log);

    S7PlusSettings settings_;
    SSL_CTX* context_ = nullptr;
    std::string fingerprint_;
    std::mutex mutex_;
    std::set<int> open_;
};

}  // namespace plcsim
