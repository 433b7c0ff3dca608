#pragma once
// Opens and closes the run's connection to the PLC, reads its clock, and turns library result
// codes into reported outcomes.

#include <cstdint>
#include <string>

#include "plc/plc_state.h"

namespace ludmark {

// The trace line of the profile's connection settings; none when the profile gives none.
void traceConnectionSettings(PlcState& state);
// Connects as the profile says (the S7 way with one retry, or the LOGO! way); true when
// connected, otherwise the error has been reported.
bool connectPlc(PlcState& state);
// True for code 0; otherwise traces and reports the error and sets errorReported.
bool checkOutcome(PlcState& state, int code, const std::string& operation);
// The error entry of a failed operation: traced, reported, errorReported set.
void reportOperationError(PlcState& state, const std::string& operation,
                          const std::string& errorText);
// Traces the PLC clock; false only after a failure during the read aborted the run. A read that
// fails and leaves the connection closed (Snap7 closes it after a receive time-out, when the
// late answer would otherwise answer the next request) sets lostConnectionCode.
bool readPlcClock(PlcState& state);
void disconnectPlc(PlcState& state);
// Reports a fatal error of a connected run and winds up its PLC side, client and trace.
void abortConnectedRun(PlcState& state, const std::string& message);
// The value of four hexadecimal digits ("$" prefix allowed); 0 when not four characters long.
uint16_t parseTsap(const std::string& text);

}  // namespace ludmark
