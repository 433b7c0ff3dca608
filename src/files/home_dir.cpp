#include "files/home_dir.h"

#include <algorithm>

#include "base/messages.h"
#include "files/line_reader.h"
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

constexpr const char* settingsFileName = "Ludmark.Ini";
constexpr std::string_view outputFormPrefix = "Output-Form: ";

// The flavour an installation selects in the optional Ludmark.Ini of its home directory. Every
// "Output-Form: " line decides anew, so with several such lines the last one counts, and a value
// other than Statistic or Context there means Xml.
OutputFlavour installationFlavour(Platform& platform, const std::string& homeDir) {
    const std::string path = homeDir + platform.pathSeparator() + settingsFileName;
    OutputFlavour flavour = OutputFlavour::Xml;
    if (!platform.fileExists(path)) return flavour;

    const auto input = platform.openForReading(path);
    LineReader reader(input.get(), path);
    std::string line;
    while (reader.nextLine(line)) {
        if (!line.starts_with(outputFormPrefix)) continue;
        const std::string_view value = std::string_view(line).substr(outputFormPrefix.size());
        if (value == "Statistic") {
            flavour = OutputFlavour::Statistic;
        } else if (value == "Context") {
            flavour = OutputFlavour::Context;
        } else {
            flavour = OutputFlavour::Xml;
        }
    }
    return flavour;
}


// The path file's last line, exactly as read; empty when the file holds no line. A file that
// exists but cannot be opened is not caught here: the first read throws IoError.
std::string lastLineOf(Platform& platform, const std::string& path) {
    const auto input = platform.openForReading(path);
    LineReader reader(input.get(), path);
    std::string line;
    std::string last;
    while (reader.nextLine(line)) last = line;
    return last;
}

}  // namespace

const HostRules& hostRulesFor(char pathSeparator) {
    return pathSeparator == '/' ? linuxHostRules : windowsHostRules;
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
    return platform.fileExists(directory + platform.pathSeparator() + platform.programFileName());
}

bool findHomeDir(ReportState& state) {
    Platform& platform = state.platform;
    if (isHomeDir(platform, state.startDirectory)) {
        state.homeDir = state.startDirectory;
        state.outputFlavour = installationFlavour(platform, state.homeDir);
        return true;
    }

    // Ludmark.Ini counts only in a start directory that qualifies: a home directory found through
    // the path file, and every error on the way there, is written as XML.
    state.outputFlavour = OutputFlavour::Xml;
    state.homeDir.clear();

    const HostRules& rules = hostRulesFor(platform.pathSeparator());
    const std::string pathFile(rules.pathFile);
    if (!platform.fileExists(pathFile)) {
        reportEarlyError(state, pathFileMissingError(pathFile));
        return false;
    }
    const std::string basePath = lastLineOf(platform, pathFile);
    if (!isBasePath(rules, basePath)) {
        reportEarlyError(state, invalidBasePathError());
        return false;
    }

    for (const std::string& candidate : candidateHomeDirs(basePath, platform.pathSeparator())) {
        if (isHomeDir(platform, candidate)) {
            state.homeDir = candidate;
            return true;
        }
    }
    reportEarlyError(state, invalidStartingPathError(state.homeDir));
    return false;
}

}  // namespace ludmark
