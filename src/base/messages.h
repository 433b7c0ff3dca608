#pragma once
// The sensor's own messages, each worded here once: the errors that end a run before it reads,
// the line that takes the result's place when the trace file cannot be created, and why a
// request reads nothing. The trace's event lines stay with the operations that write them.

#include <cstdint>
#include <string>

namespace ludmark {

// Error 1002: the path file that names the host's base directory is not there.
std::string pathFileMissingError(const std::string& pathFile);
// Error 1003: the path file's last line is no base path.
std::string invalidBasePathError();
// Error 1004: no candidate folder below the base path is a home directory.
std::string invalidStartingPathError(const std::string& homeDir);
// Error 1006: argument 1 names no file in the home directory.
std::string profileMissingError(const std::string& profilePath);
// Error 1007: the profile lacks its address, rack or slot.
std::string profileParametersError();
// Error 1010: the profile's channel line `lineNumber` cannot be understood; `failure` names the
// word that failed.
std::string channelLineError(int64_t lineNumber, const std::string& failure);
// Error 1011: a connection setting of the profile holds a value it cannot have; `allowed` says
// which values it can.
std::string connectionSettingError(const std::string& setting, const std::string& value,
                                   const std::string& allowed);
// Error 1011: the profile's protocol (SPS-Proto..: S7CommPlus) reads values by name, which the
// request `areaName` (Inputs, DB-Reading, ...) does not ask for.
std::string protocolRequestError(const std::string& areaName);
// Error 1011: the program cannot speak the profile's protocol S7CommPlus here, for the reason
// `why` ("on Windows yet: ...").
std::string protocolUnavailableError(const std::string& why);
// Error 1012: the profile's rack or slot (`setting`, e.g. SPS-Rack) is `value`, outside 0 to
// `highest`.
std::string rackSlotRangeError(const std::string& setting, int32_t value, int32_t highest);
// Error 1008: reading the PLC's clock failed inside the library.
std::string plcClockError();
// Error 1009: a profile, Ludmark.Ini or the path file is saved as UTF-16; `fileName` is its name
// as the user knows it.
std::string savedAsUtf16Error(const std::string& fileName);
// Written in place of the result, in every flavour, when the trace file cannot be created.
std::string traceFileFailedLine();
// Why a data-block range request without DBase= reads nothing: `areaArgument` as the parameter
// line gives it, `suggestion` the request written with DBase=.
std::string noDataBlockText(const std::string& areaArgument, const std::string& suggestion);
// Why a request whose area selects none of the four memories reads nothing; `areaArgument` is
// the request as the parameter line gives it.
std::string noAreaText(const std::string& areaArgument);
// Why parameters that name the profile `profileName` alone read nothing.
std::string missingRequestText(const std::string& profileName);

}  // namespace ludmark
