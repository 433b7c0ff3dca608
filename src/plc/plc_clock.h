#pragma once
// The PLC's clock, read after connecting.

#include "plc/plc_session.h"
#include "report/reporter.h"

namespace ludmark {

// Traces the PLC clock and keeps it in the session as the clock of ages; false only after a
// failure during the read aborted the run. A read that fails and leaves the connection closed (a
// client closes it after a receive time-out, when the late answer would otherwise answer the next
// request) sets lostConnection.
bool readPlcClock(Reporter& reporter, PlcSession& session);
}  // namespace ludmark
