#include "plc/connection.h"

#include "base/messages.h"
#include "base/text.h"
#include "plc/refusal_advice.h"
#include "report/result_writer.h"
#include "report/trace_log.h"

namespace ludmark {
namespace {

constexpr int retryPauseMilliseconds = 2000;
// The port Snap7 connects to unless the profile names another: the S7 port.
constexpr uint16_t s7Port = 102;
constexpr const char* connectOperation = "Unit Connection";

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
    traceLine(reporter, "PDU Requested = " + integerToText(client.requestedPduLength()));
    traceLine(reporter, "PDU Negotiated = " + integerToText(client.negotiatedPduLength()));
}

// True for code 0; otherwise traces and reports the failed connection: the library's text, then
// the address and port it was tried at (the library's text names neither), then what to change
// where the PLC refused it.
bool checkConnection(Reporter& reporter, PlcClient& client, int code, const PlcProfile& profile) {
    if (code == 0) {
        traceLine(reporter, std::string("SPS ") + connectOperation + ": OK");
        return true;
    }
    const std::string triedAt =
        " (" + profile.address + " port " +
        integerToText(profile.connection.port.value_or(s7Port)) + ")";
    if (code < 0) {
        reportOperationError(reporter, connectOperation, "SPS Library Error (-1)" + triedAt,
                             Fault::Plc);
        return false;
    }
    const std::string libraryText = trimText(client.errorText(code));
    reportOperationError(reporter, connectOperation, "SPS " + libraryText + triedAt, Fault::Plc,
                         connectionRefusalAdvice(libraryText, profile.connectionType));
    return false;
}

// An S7 controller by address, rack and slot, with one retry after a pause.
bool connectS7(Platform& platform, Reporter& reporter, const PlcProfile& profile,
               PlcClient& client) {
    client.setConnectionType(profile.connectionType);
    traceLine(reporter, "SPS Connection-Type: " + connectionTypeName(profile.connectionType));

    int code = client.connectTo(profile.address, profile.rack, profile.slot);
    // The client's own view decides the retry, not the code: a connect may report an error
    // and still leave the connection up, or report none and leave it down.
    if (!client.connected()) {
        platform.sleepMilliseconds(retryPauseMilliseconds);
        traceLine(reporter, "SPS Connection failed - Retry");
        code = client.connectTo(profile.address, profile.rack, profile.slot);
    }

    if (!checkConnection(reporter, client, code, profile)) return false;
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
    client.setConnectionParams(profile.address, parseTsap(tsapDigits(profile.localTsap)),
                               parseTsap(tsapDigits(profile.remoteTsap)));
    if (!checkConnection(reporter, client, client.connect(), profile)) return false;
    traceLine(reporter, "SPS Connected: " + profile.address + ", LTsap=" + profile.localTsap +
                         ", RTsap=" + profile.remoteTsap);
    tracePduLengths(reporter, client);
    return true;
}

// The profile's connection settings as client parameters, before the first connect; without
// them no parameter is set and Snap7's defaults apply. Cli_SetParam fails only for an unknown
// parameter or a port changed while connected, so its codes are not examined.
void applyConnectionSettings(Platform& platform, const ConnectionSettings& settings,
                             PlcClient& client) {
    if (settings.port) client.setParam(ClientParam::RemotePort, *settings.port);
    // Where Snap7 pings first, a ping time-out of 0 skips the ping; where it does not, the same
    // parameter is the connect time-out, and the setting has nothing to switch off.
    if (settings.ping == false && platform.pingsBeforeConnecting()) {
        client.setParam(ClientParam::PingTimeout, 0);
    } else if (settings.timeoutMs) {
        client.setParam(ClientParam::PingTimeout, *settings.timeoutMs);
    }
    if (settings.timeoutMs) client.setParam(ClientParam::RecvTimeout, *settings.timeoutMs);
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
    applyConnectionSettings(platform, profile.connection, client);
    return familyOf(profile) == PlcFamily::Logo ? connectLogo(reporter, profile, client)
                                                : connectS7(platform, reporter, profile, client);
}

void reportOperationError(Reporter& reporter, const std::string& operation,
                          const std::string& errorText, Fault fault, const std::string& advice) {
    const std::string name = trimText(operation);
    traceLine(reporter, "SPS " + name + " --> " + errorText);
    reportError(reporter, name + ": " + errorText + (advice.empty() ? "" : ": " + advice), fault);
}

std::string plcErrorText(PlcClient& client, int code) {
    return code < 0 ? "SPS Library Error (-1)" : "SPS " + trimText(client.errorText(code));
}

bool checkOutcome(Reporter& reporter, PlcClient& client, int code, const std::string& operation,
                  int32_t dbNumber) {
    if (code == 0) {
        traceLine(reporter, "SPS " + operation + ": OK");
        return true;
    }
    if (code < 0) {
        reportOperationError(reporter, operation, "SPS Library Error (-1)", Fault::Plc);
        return false;
    }
    // The reported error names what to change after the library's own text; the trace keeps
    // the text alone.
    const std::string libraryText = trimText(client.errorText(code));
    const std::string advice = refusalAdvice(trimText(operation), libraryText, dbNumber);
    reportOperationError(reporter, operation, "SPS " + libraryText, Fault::Plc, advice);
    return false;
}

bool readPlcClock(Reporter& reporter, PlcSession& session) {
    PlcDateTime clock;  // the zero date/time unless a read delivers one
    try {
        // A failed read leaves the zero date/time, and the run goes on to its read, unless the
        // connection is gone.
        const int code = session.client->getPlcDateTime(clock);
        if (code != 0 && !session.client->connected()) session.lostConnectionCode = code;
    } catch (...) {
        abortConnectedRun(reporter, session, plcClockError());
        return false;
    }
    traceLine(reporter, "PDU Date/Time: " + formatShortDate(clock.year, clock.month, clock.day) + " " +
                         formatLongTime(clock.hour, clock.minute, clock.second).substr(0, 5));
    return true;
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
