#pragma once
// Opens and closes the run's connection to the PLC, and winds up a run that made a client.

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
void disconnectPlc(PlcSession& session);
// The end of every run that made a client: traced, the client destroyed, the trace closed.
void endPlcRun(Reporter& reporter, PlcSession& session);
// Reports a fatal error of a connected run and winds up its PLC side, client and trace.
void abortConnectedRun(Reporter& reporter, PlcSession& session, const std::string& message);
// The value of four hexadecimal digits ("$" prefix allowed); 0 when not four characters long.
uint16_t parseTsap(const std::string& text);

}  // namespace ludmark
