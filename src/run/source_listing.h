#pragma once
// The command `--list`: a channel line for every member of the exported sources of a PLC
// program, or of the data blocks of a CPU read by name, for the administrator to copy into a
// profile.

#include <ostream>
#include <string>
#include <vector>

#include "plc/plc_session.h"
#include "platform/platform.h"

namespace ludmark {

// Whether the arguments ask for the listing: "--list" first.
bool isListCommand(const std::vector<std::string>& arguments);
// Writes a profile's channel line for every elementary member of the data blocks and every
// symbol of the symbol tables in the sources the arguments after "--list" name (paths as given,
// from the working directory), a number last giving the number of a block the sources name by
// name alone. One argument that names no source is a profile with SPS-Proto..: S7CommPlus,
// found as a run finds it: its CPU is asked for the members of all its data blocks. The exit
// status: 0, or 1 after the reason on `errors`.
int listSources(Platform& platform, PlcSession& session, const std::vector<std::string>& arguments,
                std::ostream& errors);

}  // namespace ludmark
