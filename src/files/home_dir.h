#pragma once
// Finds the home directory, where profiles and the trace file lie; the output format comes from
// the Ludmark.Ini of a home directory found where the run started or in the program's folder.

#include <string>
#include <string_view>
#include <vector>

#include "report/reporter.h"

namespace ludmark {

// How the monitoring host's installation is found on one operating system.
struct HostRules {
    std::string_view pathFile;  // its last line names the host's base directory
    bool rootedBasePath;        // a base path may also begin with "/", besides holding a ":"
    // The running program's folder is the home directory when the start directory is not: the
    // monitoring hosts of Linux start a plug-in by its full path from a directory of their own.
    bool programFolderIsHome;
};
inline constexpr HostRules windowsHostRules{"C:\\Prtg_Path.Txt", false, false};
inline constexpr HostRules linuxHostRules{"/etc/Prtg_Path.Txt", true, true};

// The rules of the system the program runs on.
const HostRules& hostRulesFor(SystemKind system);
// Whether a line of the path file can name a base directory at all.
bool isBasePath(const HostRules& rules, const std::string& text);
// The six folders below `basePath` where the host keeps its EXE/XML custom sensors, in the order
// they are tried, composed with `pathSeparator`.
std::vector<std::string> candidateHomeDirs(std::string basePath, char pathSeparator);

// Where a run's files lie.
struct SensorPaths {
    std::string startDirectory;  // the working directory the run was started in
    std::string homeDir;
    std::string profilePath;
};

// Sets paths.homeDir from paths.startDirectory and the reporter's format; false after it has
// reported Error 1002, 1003 or 1004, or Error 1009 for a Ludmark.Ini or path file saved as UTF-16.
bool findHomeDir(Platform& platform, Reporter& reporter, SensorPaths& paths);
// Whether `directory` holds a regular file with the program's own file name.
bool isHomeDir(Platform& platform, const std::string& directory);

}  // namespace ludmark
