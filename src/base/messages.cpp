#include "base/messages.h"

#include "base/text.h"

namespace ludmark {

std::string pathFileMissingError(const std::string& pathFile) {
    return "Error 1002: File \"" + pathFile + "\" not found";
}

std::string invalidBasePathError() { return "Error 1003: Invalid Path within Prtg_Path.Txt found"; }

std::string invalidStartingPathError(const std::string& homeDir) {
    return "Error 1004: Invalid Starting-Path - " + homeDir;
}

std::string profileMissingError(const std::string& profilePath) {
    return "Error 1006: Profile " + profilePath + " missing...";
}

std::string profileParametersError() { return "Error 1007: Profile Parameters invalid..."; }

std::string channelLineError(int64_t lineNumber, const std::string& failure) {
    return "Error 1010: Profile line " + integerToText(lineNumber) + ": " + failure;
}

std::string protocolRequestError(const std::string& areaName) {
    return "Error 1011: SPS-Proto S7CommPlus reads values by name, not " + areaName +
           ": ask for Values with channel lines that name them (\"Tank\".Level), or Status; "
           "read " + areaName + " with SPS-Proto..: S7";
}

std::string protocolUnavailableError(const std::string& why) {
    return "Error 1011: SPS-Proto S7CommPlus is not available " + why;
}

std::string connectionSettingError(const std::string& setting, const std::string& value,
                                   const std::string& allowed) {
    return "Error 1011: " + setting + " " + value + " invalid, allowed: " + allowed + "...";
}

std::string rackSlotRangeError(const std::string& setting, int32_t value, int32_t highest) {
    return "Error 1012: " + setting + " " + integerToText(value) + " out of range 0.." +
           integerToText(highest);
}

std::string plcClockError() { return "Error 1008: SPS Date/Time failed..."; }

std::string savedAsUtf16Error(const std::string& fileName) {
    return "Error 1009: " + fileName + " is saved as UTF-16: save it as UTF-8 or ANSI";
}

std::string traceFileFailedLine() { return "* Trace-File failed..."; }

std::string noDataBlockText(const std::string& areaArgument, const std::string& suggestion) {
    return areaArgument + " names no data block: write " + suggestion;
}

std::string noAreaText(const std::string& areaArgument) {
    return "SPS Area request \"" + areaArgument +
           "\" selects no memory: use Inputs, Outputs, Markers (flags), DBase=n or DataBase, "
           "followed by a comma, e.g. Inputs,Strt=0,No=8";
}

std::string missingRequestText(const std::string& profileName) {
    return "SPS Area request missing: the parameters name the profile alone; write the request "
           "after its name, e.g. " + profileName + " Inputs,Strt=0,No=8";
}

}  // namespace ludmark
