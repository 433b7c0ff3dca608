#include "run/sensor_run.h"

#include "base/messages.h"
#include "base/parameter_line.h"
#include "base/text.h"
#include "files/home_dir.h"
#include "files/profile.h"
#include "files/profile_path.h"
#include "plc/area_read.h"
#include "plc/connection.h"
#include "plc/cpu_state.h"
#include "plc/named_values.h"
#include "plc/plc_clock.h"
#include "plc/values_read.h"
#include "report/missing_channels.h"
#include "report/result_writer.h"
#include "report/trace_log.h"
#include "symbols/profile_symbols.h"
#include "values/texts_and_times.h"

namespace ludmark {
namespace {

void traceIdentity(Reporter& reporter, const AreaRequest& request, const PlcProfile& profile) {
    traceLine(reporter, std::string("SNS ") + programName + " Ver " + programVersion + " / " +
                            programDate);
    traceLine(reporter, "SNS Params: " + paramsForTrace(request, profile.profileLabel));
    traceLine(reporter, "SNS IP=" + profile.address + ",SPS=" + profile.plcType);
    traceConnectionSettings(reporter, profile);
    traceLine(reporter, "SPS Starting Connection...");
}

// The message of a run that read, naming each value channel it left out.
MessageParts closingMessage(const AreaRequest& request, const PlcProfile& profile,
                            const std::vector<MissingChannel>& missing, std::string cpuMode) {
    MessageParts parts{profile.description, request.areaName + "-Reading: " + request.argument,
                       std::nullopt, {}, std::move(cpuMode)};
    if (request.selection == AreaSelection::WholeDataBlock) {
        parts.reading = "DB-Reading: " + request.argument;
        parts.blockDescription = profile.dbDescription;
    }
    // The channels left out take the room the longest form of the rest leaves.
    const size_t head = 6 + parts.description.size() + 2 + parts.reading.size() + 3 +
                        parts.blockDescription.value_or("").size() + parts.cpuMode.size() + 3;
    parts.missing = missingChannelsText(missing, head < messageCharacterLimit
                                                     ? messageCharacterLimit - head : 0);
    return parts;
}

// The name hosts list the run by: the profile's label, else its description, else (before the
// profile is read) the profile's name without its extension.
std::string runLabel(const AreaRequest& request, const PlcProfile* profile) {
    if (profile != nullptr && !profile->profileLabel.empty()) return profile->profileLabel;
    if (profile != nullptr && !profile->description.empty()) return profile->description;
    const std::string& name = request.profileName;
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The PLC work of a connected run; false when the clock read aborted the run.
bool readConnectedPlc(Platform& platform, Reporter& reporter, PlcSession& session,
                      const AreaRequest& request, PlcProfile& profile,
                      int64_t connectStart) {
    // A LOGO! has no clock to read, nor a CPU read by name here: the ages of their points in
    // time are measured by the host's. A Values run reads the PLC's only for the trace or an
    // age: its round trip goes to the CPU's mode instead.
    const bool values = request.selection == AreaSelection::Values;
    const bool byName = profile.protocol == PlcProtocol::S7CommPlus;
    if (values && byName && !resolveNamedChannels(reporter, session, request, profile)) {
        disconnectPlc(session);
        return true;
    }
    const bool clockNeeded =
        std::any_of(profile.valueChannels.begin(), profile.valueChannels.end(),
                    [](const ValueChannel& channel) { return needsPlcClock(channel); });
    if (familyOf(profile) == PlcFamily::Logo || byName) {
        const LocalDateTime now = platform.localDateTime();
        session.ageClock = calendarMilliseconds(now.year, now.month, now.day, now.hour, now.minute,
                                                now.second, now.millisecond);
    } else if (!values || reporter.trace.on() || clockNeeded) {
        if (!readPlcClock(reporter, session)) return false;
    }
    if (request.selection == AreaSelection::Status) {
        reportCpuStatus(reporter, session,
                        MessageParts{profile.description, {}, std::nullopt, {}, {}});
        disconnectPlc(session);
        return true;
    }

    ModeReading mode;
    if (checksCpuMode(request.selection, profile)) {
        const bool room = profile.valueChannels.size() < maxValueChannels;
        mode = readCpuMode(reporter, session, profile, room);
    }
    std::vector<MissingChannel> missing;
    if (values) {
        missing = readAllValues(platform, reporter, session, profile.valueChannels, mode,
                                connectStart);
    } else if (request.selection == AreaSelection::WholeDataBlock) {
        missing = getDataBlock(reporter, session, request, profile.valueChannels, mode);
    } else {
        missing = readArea(reporter, session, request, profile.valueChannels, mode);
    }
    if (!reporter.errorReported) {
        reportMessage(reporter, closingMessage(request, profile, missing, cpuModeMessage(mode)));
    }
    disconnectPlc(session);
    return true;
}

}  // namespace

RunOutcome runSensor(Platform& platform, Reporter& reporter, PlcSession& session,
                     const std::vector<std::string>& arguments) {
    SensorPaths paths;
    paths.startDirectory = platform.currentDirectory();
    AreaRequest request = parseArguments(arguments);
    PlcProfile profile;

    if (!findHomeDir(platform, reporter, paths)) return reporter.outcome;
    describeRun(reporter, runLabel(request, nullptr), request.argument);
    if (!findProfile(platform, reporter, request, paths)) return reporter.outcome;
    if (!openTrace(reporter, request, paths.homeDir)) return reporter.outcome;
    const SymbolLoader loadSymbols = [&](const SymbolLines& lines, std::string& error) {
        return loadProfileSymbols(platform, paths.homeDir, lines, error);
    };
    if (!readProfile(platform, reporter, request, paths.profilePath, profile, loadSymbols)) {
        return reporter.outcome;
    }
    describeRun(reporter, runLabel(request, &profile), request.argument);
    if (!convertProfileNumbers(reporter, profile)) return reporter.outcome;
    traceIdentity(reporter, request, profile);

    if (profile.protocol == PlcProtocol::S7CommPlus &&
        !findTrustFiles(platform, reporter, paths, profile)) {
        return reporter.outcome;
    }
    std::string unavailable;
    session.client = session.makeClient(profile.protocol, unavailable);
    if (!session.client) {
        reportEarlyError(reporter, protocolUnavailableError(unavailable));
        return reporter.outcome;
    }
    convertAreaNumbers(request);
    openResultDocument(reporter);
    // A Values request that cannot be read is told before the PLC is contacted.
    if (request.selection != AreaSelection::Values ||
        checkValuesRequest(reporter, profile.valueChannels.size() +
                                         profile.namedChannelLines.size())) {
        const int64_t connectStart = platform.steadyMilliseconds();
        if (connectPlc(platform, reporter, profile, session) &&
            !readConnectedPlc(platform, reporter, session, request, profile, connectStart)) {
            return reporter.outcome;
        }
    }

    closeResultDocument(reporter);
    endPlcRun(reporter, session);
    return reporter.outcome;
}

}  // namespace ludmark
