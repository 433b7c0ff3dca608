#include "plc/connection.h"

#include <istream>

#include "base/text.h"
#include "plc/outcome.h"
#include "report/result_writer.h"
#include "report/trace_log.h"

namespace ludmark {
namespace {

constexpr int retryPauseMilliseconds = 2000;
// The port a PLC is reached at unless the profile names another: the S7 port.
constexpr uint16_t s7Port = 102;
constexpr const char* connectOperation = "Unit Connection";
// How long a run waits for another run that writes the same pin file.
constexpr int pinLockWaitMs = 2000;

// The name the trace gives a connection-type code; codes the profile does not name have none.
std::string connectionTypeName(uint16_t code) {
    switch (code) {
        case 1: return "PG";
        case 2: return "OP";
        case 3: return "S7 Basic";
        default: return "";
    }
}

void tracePduLengths(Reporter& reporter, PlcClient& client) {
    const PduLengths lengths = client.pduLengths();
    traceLine(reporter, "PDU Requested = " + integerToText(lengths.requested));
    traceLine(reporter, "PDU Negotiated = " + integerToText(lengths.negotiated));
}

// True for Done; otherwise traces and reports the failed connection: the library's text, then
// the address and port it was tried at (the library's text names neither), then what to change
// where the PLC refused it.
bool checkConnection(Reporter& reporter, const PlcAnswer& answer, const PlcProfile& profile) {
    if (answer.done()) {
        traceLine(reporter, std::string("SPS ") + connectOperation + ": OK");
        return true;
    }
    const std::string triedAt =
        " (" + profile.address + " port " +
        integerToText(profile.connection.port.value_or(s7Port)) + ")";
    reportOperationError(reporter, connectOperation, plcErrorText(answer) + triedAt,
                         faultOf(answer.status),
                         statusAdvice(answer.status, PlcStep::Connect, 0, profile.connectionType));
    return false;
}

// An S7 controller by address, rack and slot, with one retry after a pause.
bool connectS7(Platform& platform, Reporter& reporter, const PlcProfile& profile,
               PlcClient& client) {
    PlcTarget target;
    target.address = profile.address;
    target.connectionType = profile.connectionType;
    target.rack = profile.rack;
    target.slot = profile.slot;
    target.settings = profile.connection;
    traceLine(reporter, "SPS Connection-Type: " + connectionTypeName(profile.connectionType));

    PlcAnswer answer = client.connect(target);
    // The client's own view decides the retry, not the answer: a connect may report an error
    // and still leave the connection up, or report none and leave it down.
    if (!client.connected()) {
        platform.sleepMilliseconds(retryPauseMilliseconds);
        traceLine(reporter, "SPS Connection failed - Retry");
        answer = client.connect(target);
    }

    if (!checkConnection(reporter, answer, profile)) return false;
    traceLine(reporter, "SPS Connected: " + profile.address + " Rack=" + integerToText(profile.rack) +
                         ", Slot=" + integerToText(profile.slot));
    tracePduLengths(reporter, client);
    return true;
}

// The four hexadecimal digits of a TSAP text such as 10.00, around its separator.
std::string tsapDigits(const std::string& text) {
    return copyText(text, 1, 2) + copyText(text, 4, 2);
}

// A LOGO! by address and transport addresses; it gets no retry.
bool connectLogo(Reporter& reporter, const PlcProfile& profile, PlcClient& client) {
    PlcTarget target;
    target.address = profile.address;
    target.byTsaps = true;
    target.localTsap = parseTsap(tsapDigits(profile.localTsap));
    target.remoteTsap = parseTsap(tsapDigits(profile.remoteTsap));
    target.settings = profile.connection;
    if (!checkConnection(reporter, client.connect(target), profile)) return false;
    traceLine(reporter, "SPS Connected: " + profile.address + ", LTsap=" + profile.localTsap +
                         ", RTsap=" + profile.remoteTsap);
    tracePduLengths(reporter, client);
    return true;
}

// The fingerprint pinned in `path`: its first line; empty when there is none.
std::string pinnedFingerprint(Platform& platform, const std::string& path) {
    const auto input = platform.fileExists(path) ? platform.openForReading(path) : nullptr;
    std::string line;
    if (input == nullptr || !std::getline(*input, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// A CPU read by name over TLS. Its certificate is checked against the profile's CA or
// certificate file, else against the fingerprint pinned beside the profile; a CPU met for the
// first time has its fingerprint pinned there, so that a changed certificate is refused later.
bool connectByName(Platform& platform, Reporter& reporter, const PlcProfile& profile,
                   PlcClient& client) {
    PlcTarget target;
    target.address = profile.address;
    target.settings = profile.connection;
    target.certificateFile = profile.certificateFile;
    target.pinFile = profile.pinFile;
    if (!target.certificateFile) {
        target.pinnedFingerprint = pinnedFingerprint(platform, profile.pinFile);
    }
    traceLine(reporter, "SPS Protocol: S7CommPlus over TLS 1.3" +
                            (target.certificateFile ? ", certificate checked against " +
                                                          *profile.certificateText
                             : target.pinnedFingerprint.empty()
                                 ? std::string(", no certificate pinned yet")
                                 : ", certificate pinned in " + profile.pinFile));
    if (!checkConnection(reporter, client.connect(target), profile)) return false;
    const std::string fingerprint = client.certificateFingerprint();
    traceLine(reporter, "SPS Certificate SHA-256: " + fingerprint);
    if (!target.certificateFile && target.pinnedFingerprint.empty()) {
        const auto output = platform.openExclusiveForWriting(profile.pinFile, pinLockWaitMs);
        if (output != nullptr) *output << fingerprint << "\n";
        traceLine(reporter, output != nullptr && output->flush()
                                ? "SPS Certificate pinned in " + profile.pinFile
                                : "SPS Certificate not pinned: " + profile.pinFile +
                                      " cannot be written");
    }
    traceLine(reporter, "SPS Connected: " + profile.address + " (S7CommPlus)");
    return true;
}

}  // namespace

void traceConnectionSettings(Reporter& reporter, const PlcProfile& profile) {
    const ConnectionSettings& settings = profile.connection;
    if (!settings.any()) return;
    std::string applied;
    const auto add = [&applied](const std::string& part) {
        applied += (applied.empty() ? "" : ", ") + part;
    };
    if (settings.port) add("Port=" + integerToText(*settings.port));
    if (settings.timeoutMs) add("Timeout=" + integerToText(*settings.timeoutMs) + " ms");
    if (settings.ping) add(std::string("Ping=") + (*settings.ping ? "on" : "off"));
    traceLine(reporter, "SNS Connection: " + applied);
}

bool connectPlc(Platform& platform, Reporter& reporter, const PlcProfile& profile,
                PlcSession& session) {
    PlcClient& client = *session.client;
    if (profile.protocol == PlcProtocol::S7CommPlus) {
        return connectByName(platform, reporter, profile, client);
    }
    return familyOf(profile) == PlcFamily::Logo ? connectLogo(reporter, profile, client)
                                                : connectS7(platform, reporter, profile, client);
}

void disconnectPlc(PlcSession& session) { session.client->disconnect(); }

void endPlcRun(Reporter& reporter, PlcSession& session) {
    traceLine(reporter, "SPS Ending Connection...");
    session.client.reset();
    closeTrace(reporter);
}

void abortConnectedRun(Reporter& reporter, PlcSession& session, const std::string& message) {
    traceLine(reporter, "SPS " + message);
    reportFatalError(reporter, message, Fault::Plc);
    disconnectPlc(session);
    endPlcRun(reporter, session);
}

uint16_t parseTsap(const std::string& text) {
    const std::string digits = text.starts_with('$') ? copyText(text, 2, 4) : text;
    if (digits.size() != 4) return 0;
    // Anything that is no hexadecimal digit, "0" included, counts 0.
    unsigned value = 0;
    for (char c : digits) {
        value = value * 16 + static_cast<unsigned>(positionOf(std::string(1, upperCaseAscii(c)),
                                                              "123456789ABCDEF"));
    }
    return static_cast<uint16_t>(value);
}

}  // namespace ludmark
