#include "plc/connection.h"

#include "base/messages.h"
#include "base/text.h"
#include "report/result_writer.h"
#include "report/trace_log.h"

namespace ludmark {
namespace {

constexpr int retryPauseMilliseconds = 2000;

// The name the trace gives a connection-type code; codes the profile does not name have none.
std::string connectionTypeName(uint16_t code) {
    switch (code) {
        case 1: return "PG";
        case 2: return "OP";
        case 3: return "S7 Basic";
        default: return "";
    }
}

void tracePduLengths(PlcState& state) {
    traceLine(state, "PDU Requested = " + integerToText(state.client->requestedPduLength()));
    traceLine(state, "PDU Negotiated = " + integerToText(state.client->negotiatedPduLength()));
}

// An S7 controller by address, rack and slot, with one retry after a pause.
bool connectS7(PlcState& state) {
    const PlcProfile& profile = state.plcProfile;
    PlcClient& client = *state.client;
    client.setConnectionType(profile.connectionType);
    traceLine(state, "SPS Connection-Type: " + connectionTypeName(profile.connectionType));

    int code = client.connectTo(profile.address, profile.rack, profile.slot);
    // The client's own view decides the retry, not the code: a connect may report an error
    // and still leave the connection up, or report none and leave it down.
    if (!client.connected()) {
        state.platform.sleepMilliseconds(retryPauseMilliseconds);
        state.platform.processMessages();
        traceLine(state, "SPS Connection failed - Retry");
        code = client.connectTo(profile.address, profile.rack, profile.slot);
    }

    if (!checkOutcome(state, code, "Unit Connection")) return false;
    traceLine(state, "SPS Connected: " + profile.address + " Rack=" + integerToText(profile.rack) +
                         ", Slot=" + integerToText(profile.slot));
    tracePduLengths(state);
    return true;
}

// The four hexadecimal digits of a TSAP text such as 10.00, around its separator.
std::string tsapDigits(const std::string& text) {
    return copyText(text, 1, 2) + copyText(text, 4, 2);
}

// A LOGO! by address and transport addresses; it gets no retry.
bool connectLogo(PlcState& state) {
    const PlcProfile& profile = state.plcProfile;
    PlcClient& client = *state.client;
    client.setConnectionParams(profile.address, parseTsap(tsapDigits(profile.localTsap)),
                               parseTsap(tsapDigits(profile.remoteTsap)));
    if (!checkOutcome(state, client.connect(), "Unit Connection")) return false;
    traceLine(state, "SPS Connected: " + profile.address + ", LTsap=" + profile.localTsap +
                         ", RTsap=" + profile.remoteTsap);
    tracePduLengths(state);
    return true;
}

// The profile's connection settings as client parameters, before the first connect; without
// them no parameter is set and Snap7's defaults apply. Cli_SetParam fails only for an unknown
// parameter or a port changed while connected, so its codes are not examined.
void applyConnectionSettings(PlcState& state) {
    const ConnectionSettings& settings = state.plcProfile.connection;
    PlcClient& client = *state.client;
    if (settings.port) client.setParam(ClientParam::RemotePort, *settings.port);
    // Where Snap7 pings first, a ping time-out of 0 skips the ping; where it does not, the same
    // parameter is the connect time-out, and the setting has nothing to switch off.
    if (settings.ping == false && state.platform.pingsBeforeConnecting()) {
        client.setParam(ClientParam::PingTimeout, 0);
    } else if (settings.timeoutMs) {
        client.setParam(ClientParam::PingTimeout, *settings.timeoutMs);
    }
    if (settings.timeoutMs) client.setParam(ClientParam::RecvTimeout, *settings.timeoutMs);
}

}  // namespace

void traceConnectionSettings(PlcState& state) {
    const ConnectionSettings& settings = state.plcProfile.connection;
    if (!settings.any()) return;
    std::string applied;
    const auto add = [&applied](const std::string& part) {
        applied += (applied.empty() ? "" : ", ") + part;
    };
    if (settings.port) add("Port=" + integerToText(*settings.port));
    if (settings.timeoutMs) add("Timeout=" + integerToText(*settings.timeoutMs) + " ms");
    if (settings.ping) add(std::string("Ping=") + (*settings.ping ? "on" : "off"));
    traceLine(state, "SNS Connection: " + applied);
}

bool connectPlc(PlcState& state) {
    applyConnectionSettings(state);
    return state.plcProfile.plcType == "LOGO!" ? connectLogo(state) : connectS7(state);
}

void reportOperationError(PlcState& state, const std::string& operation,
                          const std::string& errorText) {
    const std::string name = trimText(operation);
    traceLine(state, "SPS " + name + " --> " + errorText);
    reportError(state, name + ": " + errorText);
    state.errorReported = true;
}

bool checkOutcome(PlcState& state, int code, const std::string& operation) {
    if (code == 0) {
        traceLine(state, "SPS " + operation + ": OK");
        return true;
    }
    reportOperationError(state, operation,
                         code < 0 ? "SPS Library Error (-1)"
                                  : "SPS " + trimText(state.client->errorText(code)));
    return false;
}

bool readPlcClock(PlcState& state) {
    PlcDateTime clock;  // the zero date/time unless a read delivers one
    try {
        // A failed read leaves the zero date/time, and the run goes on to its read, unless the
        // connection is gone.
        const int code = state.client->getPlcDateTime(clock);
        if (code != 0 && !state.client->connected()) state.lostConnectionCode = code;
    } catch (...) {
        abortConnectedRun(state, plcClockError());
        return false;
    }
    traceLine(state, "PDU Date/Time: " + formatShortDate(clock.year, clock.month, clock.day) + " " +
                         formatLongTime(clock.hour, clock.minute, clock.second).substr(0, 5));
    return true;
}

void disconnectPlc(PlcState& state) { state.client->disconnect(); }

void abortConnectedRun(PlcState& state, const std::string& message) {
    state.errorReported = true;
    traceLine(state, "SPS " + message);
    reportFatalError(state, message);
    state.client->disconnect();
    traceLine(state, "SPS Ending Connection...");
    state.client.reset();
    closeTrace(state);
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
