#include "files/home_dir.h"

#include <algorithm>

#include "base/messages.h"
#include "base/text.h"
#include "files/line_reader.h"
#include "files/settings_file.h"
#include "report/result_writer.h"

namespace ludmark {
namespace {

// Where PRTG Network Monitor keeps its EXE/XML custom sensors below its installation's base
// directory, in the order they are tried.
constexpr const char* candidateSubPaths[] = {
    "PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Custom Sensors\\ExeXml",
    "Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
};

// The path file's last line into `last`, without the blanks, tabs and double quotes around it
// (Windows Explorer copies a path in quotes); empty when the file holds no line. False when the
// file is saved as UTF-16. A file that exists but cannot be opened is not caught here: the first
// read throws IoError.
bool readLastLine(Platform& platform, const std::string& path, std::string& last) {
    const auto input = platform.openForReading(path);
    LineReader reader(input.get(), path);
    std::string line;
    last.clear();
    while (reader.nextLine(line)) last = line;
    // No folder name holds a double quote, and Windows leaves out the blanks that end one.
    constexpr std::string_view around = " \t\"";
    const size_t first = last.find_first_not_of(around);
    last = first == std::string::npos
               ? std::string()
               : last.substr(first, last.find_last_not_of(around) - first + 1);
    return !reader.savedAsUtf16();
}

}  // namespace

const HostRules& hostRulesFor(SystemKind system) {
    return system == SystemKind::Windows ? windowsHostRules : linuxHostRules;
}

bool isBasePath(const HostRules& rules, const std::string& text) {
    return text.find(':') != std::string::npos || (rules.rootedBasePath && text.starts_with("/"));
}

std::vector<std::string> candidateHomeDirs(std::string basePath, char pathSeparator) {
    if (!basePath.ends_with(pathSeparator)) basePath += pathSeparator;
    std::vector<std::string> candidates;
    for (std::string subPath : candidateSubPaths) {
        std::replace(subPath.begin(), subPath.end(), '\\', pathSeparator);
        candidates.push_back(basePath + subPath);
    }
    return candidates;
}

bool isHomeDir(Platform& platform, const std::string& directory) {
    return platform.fileExists(pathIn(platform, directory, platform.programFileName()));
}

bool findHomeDir(Platform& platform, Reporter& reporter, SensorPaths& paths) {
    if (isHomeDir(platform, paths.startDirectory)) {
        paths.homeDir = paths.startDirectory;
        return readInstallationFormat(platform, reporter, paths.homeDir);
    }
    const HostRules& rules = hostRulesFor(platform.systemKind());
    if (rules.programFolderIsHome) {
        // A program file that is gone (replaced while it runs) leaves its folder unqualified.
        const std::string programFolder = platform.programDirectory();
        if (!programFolder.empty() && isHomeDir(platform, programFolder)) {
            paths.homeDir = programFolder;
            return readInstallationFormat(platform, reporter, paths.homeDir);
        }
    }

    // Ludmark.Ini counts only in a home directory found so far: one found through the path file,
    // and every error on the way there, is written as XML.
    reporter.format = outputFormatNamed("Xml", platform.standardOutput());
    paths.homeDir.clear();

    const std::string pathFile(rules.pathFile);
    if (!platform.fileExists(pathFile)) {
        reportEarlyError(reporter, pathFileMissingError(pathFile));
        return false;
    }
    std::string basePath;
    if (!readLastLine(platform, pathFile, basePath)) {
        reportEarlyError(reporter, savedAsUtf16Error(pathFile));
        return false;
    }
    if (!isBasePath(rules, basePath)) {
        reportEarlyError(reporter, invalidBasePathError());
        return false;
    }

    for (const std::string& candidate : candidateHomeDirs(basePath, platform.pathSeparator())) {
        if (isHomeDir(platform, candidate)) {
            paths.homeDir = candidate;
            return true;
        }
    }
    reportEarlyError(reporter, invalidStartingPathError(paths.homeDir));
    return false;
}

}  // namespace ludmark
