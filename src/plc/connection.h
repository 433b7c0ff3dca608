#pragma once
// Opens and closes the run's connection to the PLC, reads its clock, and turns the client's
// answers into reported outcomes.

#include <cstdint>
#include <string>

#include "files/profile.h"
#include "plc/plc_session.h"
#include "report/reporter.h"

namespace ludmark {

// The trace line of the profile's connection settings; none when the profile gives none.
void traceConnectionSettings(Reporter& reporter, const PlcProfile& profile);
// Connects as the profile says (the S7 way with one retry, or the LOGO! way); true when
// connected, otherwise the error has been reported with the address and port it was tried at.
bool connectPlc(Platform& platform, Reporter& reporter, const PlcProfile& profile,
                PlcSession& session);
// The text a failed answer is reported with: "SPS " and the library's text.
std::string plcErrorText(const PlcAnswer& answer);
// True for Done; otherwise traces the PLC's error and reports it, followed by what to change
// where the PLC refused the step; `dbNumber` is the data block a whole-block upload asked for.
bool checkOutcome(Reporter& reporter, const PlcAnswer& answer, const std::string& operation,
                  PlcStep step, int32_t dbNumber = 0);
// The error entry of a failed operation: traced, and reported followed by the advice, if any.
void reportOperationError(Reporter& reporter, const std::string& operation,
                          const std::string& errorText, Fault fault,
                          const std::string& advice = "");
// Traces the PLC clock; false only after a failure during the read aborted the run. A read that
// fails and leaves the connection closed (a client closes it after a receive time-out, when the
// late answer would otherwise answer the next request) sets lostConnection.
bool readPlcClock(Reporter& reporter, PlcSession& session);
void disconnectPlc(PlcSession& session);
// The end of every run that made a client: traced, the client destroyed, the trace closed.
void endPlcRun(Reporter& reporter, PlcSession& session);
// Reports a fatal error of a connected run and winds up its PLC side, client and trace.
void abortConnectedRun(Reporter& reporter, PlcSession& session, const std::string& message);
// The value of four hexadecimal digits ("$" prefix allowed); 0 when not four characters long.
uint16_t parseTsap(const std::string& text);

}  // namespace ludmark
