#pragma once
// The channel lines of a profile whose PLC is read by name (S7CommPlus): their symbols found
// among the members the CPU describes, no exported source needed.

#include "base/parameter_line.h"
#include "files/profile.h"
#include "plc/plc_session.h"
#include "report/reporter.h"

namespace ludmark {

// Asks the connected PLC for the members of the data blocks the channel lines name and
// understands the lines with them into profile.valueChannels. False after the run's one error
// entry: the PLC's answer with what to change, or Error 1010 for the first line whose symbol
// the CPU does not hold (with the closest names it does), whose member has no type a channel
// reads, or that gives an address instead of a name.
bool resolveNamedChannels(Reporter& reporter, PlcSession& session, const AreaRequest& request,
                          PlcProfile& profile);

}  // namespace ludmark
