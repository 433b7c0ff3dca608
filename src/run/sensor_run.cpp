#include "run/sensor_run.h"

#include "base/parameter_line.h"
#include "files/home_dir.h"
#include "files/profile.h"
#include "plc/area_read.h"
#include "plc/connection.h"
#include "report/result_writer.h"
#include "report/trace_log.h"

namespace ludmark {
namespace {

void startUp(RunState& state, const std::vector<std::string>& arguments) {
    state.startDirectory = state.platform.currentDirectory();
    state.paramLine.clear();
    state.traceLog.enabled = false;
    state.errorReported = false;
    state.plcProfile.connectionType = 1;
    state.profileName = arguments.empty() ? std::string() : arguments.front();
    state.paramLine = joinArguments(arguments);
}

void traceIdentity(RunState& state) {
    traceLine(state, std::string("SNS ") + programName + " Ver " + programVersion + " / " + programDate);
    traceLine(state, "SNS Params: " + paramsForTrace(state.paramLine, state.plcProfile.profileLabel));
    traceLine(state, "SNS IP=" + state.plcProfile.address + ",SPS=" + state.plcProfile.plcType);
    traceConnectionSettings(state);
    traceLine(state, "SPS Starting Connection...");
}

std::string closingMessage(const RunState& state) {
    const std::string argument = areaArgument(state.paramLine);
    const PlcProfile& profile = state.plcProfile;
    if (state.areaRequest.selection == AreaSelection::WholeDataBlock) {
        return "(SPS) " + profile.description + ": DB-Reading: " + argument + " / " +
               profile.dbDescription;
    }
    return "(SPS) " + profile.description + ": " + state.areaRequest.areaName + "-Reading: " + argument;
}

// The PLC work of a connected run; false when the clock read aborted the run.
bool readConnectedPlc(RunState& state) {
    if (state.plcProfile.plcType != "LOGO!" && !readPlcClock(state)) return false;

    const AreaRequest& request = state.areaRequest;
    if (request.selection == AreaSelection::WholeDataBlock) {
        getDataBlock(state, request.dbNumber);
    } else {
        readArea(state, request.startByte, request.byteCount, request.dbNumber);
    }
    if (!state.errorReported) reportMessage(state, closingMessage(state));
    disconnectPlc(state);
    return true;
}

}  // namespace

void runSensor(RunState& state, const std::vector<std::string>& arguments) {
    startUp(state, arguments);

    if (!findHomeDir(state)) return;
    if (!findProfile(state)) return;
    parseAreaRequest(state.paramLine, state.areaRequest);
    if (!openTrace(state)) return;
    if (!readProfile(state)) return;
    if (!convertProfileNumbers(state)) return;
    traceIdentity(state);

    state.client = state.makeClient();
    parseAreaNumbers(state.paramLine, state.areaRequest);
    openResultDocument(state);
    if (connectPlc(state) && !readConnectedPlc(state)) return;

    closeResultDocument(state);
    traceLine(state, "SPS Ending Connection...");
    state.client.reset();
    closeTrace(state);
}

}  // namespace ludmark
