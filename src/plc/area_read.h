#pragma once
// Reads the requested memory of the connected PLC, reports its two channels and the value
// channels inside it, and dumps it. A value channel whose value cannot be reported is left out
// with its reason, the others reported; each read returns the channels it left out, for the
// closing message.

#include <cstdint>
#include <vector>

#include "base/parameter_line.h"
#include "plc/cpu_state.h"
#include "plc/plc_session.h"
#include "report/reporter.h"
#include "values/value_text.h"

namespace ludmark {

// The request's byte range of the inputs, outputs, flags or a data block, at most 255 bytes;
// the CPU's mode, where the run checked it, before the value channels.
std::vector<MissingChannel> readArea(Reporter& reporter, PlcSession& session,
                                     const AreaRequest& request,
                                     const std::vector<ValueChannel>& channels,
                                     const ModeReading& mode);
// The request's whole data block into the session's data-block buffer.
std::vector<MissingChannel> getDataBlock(Reporter& reporter, PlcSession& session,
                                         const AreaRequest& request,
                                         const std::vector<ValueChannel>& channels,
                                         const ModeReading& mode);

}  // namespace ludmark
