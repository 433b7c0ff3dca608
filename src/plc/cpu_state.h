#pragma once
// What the CPU tells about itself, read from its system status lists: its mode, checked beside
// the values of a run (a stopped CPU still answers reads, with the values it last held), and the
// whole picture a Status run reports. Each list read is traced with its result and the facts
// decoded from it; a list the CPU refuses leaves out only what it would have told.

#include <optional>
#include <string>

#include "files/profile.h"
#include "plc/plc_session.h"
#include "plc/system_lists.h"
#include "report/reporter.h"
#include "values/value_text.h"

namespace ludmark {

// The CPU's mode as a run reports it: the channel "CPU state" with its value, or left out with
// its reason.
struct ModeReading {
    std::optional<CpuMode> mode;
    std::optional<ChannelValue> value;
    std::optional<MissingChannel> missing;
};

// Whether the run checks the mode: a Values run of the classic protocol unless the profile says
// SPS-State..: off, a range or whole-block read, or a run by name, only where it says on.
bool checksCpuMode(AreaSelection selection, const PlcProfile& profile);
// Reads and traces the mode; a LOGO!, which keeps no such list, is not asked. A read that fails
// and leaves the connection closed sets session.lostConnection, which the next step reports.
// `channelRoom` false: the result holds as many value channels as PRTG shows, and gets no
// channel of the mode; only a CPU not in RUN is told, as a channel left out.
ModeReading readCpuMode(Reporter& reporter, PlcSession& session, const PlcProfile& profile,
                        bool channelRoom);
// The mode's channel before the other value channels of `decoded`, or among the channels left
// out.
void addCpuMode(const ModeReading& reading, DecodedValues& decoded);
// The first words of the closing message of a run whose CPU is not in RUN; empty in RUN or when
// the mode is not known.
std::string cpuModeMessage(const ModeReading& reading);

// The Status request of a connected run: reads the mode, the identification, the protection,
// the connections and the diagnostic buffer; reports the channels "Lists read" (of the seven),
// "CPU state", "Connections free" and "Last event age" (each the CPU does not tell left out
// with why) and a message that
// sums up what the CPU told. A lost connection is the run's one error entry.
void reportCpuStatus(Reporter& reporter, PlcSession& session, const MessageParts& head);

}  // namespace ludmark
