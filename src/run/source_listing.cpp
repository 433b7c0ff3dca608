#include "run/source_listing.h"

#include "base/messages.h"
#include "base/text.h"
#include "files/home_dir.h"
#include "files/profile.h"
#include "files/profile_path.h"
#include "plc/connection.h"
#include "report/output_format.h"
#include "report/reporter.h"
#include "symbols/symbol_sources.h"

namespace ludmark {
namespace {

constexpr std::string_view channelLinePrefix = "Channel....: ";

// Pasted into a profile, which Notepad keeps with CR LF on Windows.
void writeChannelLines(Platform& platform, const std::vector<std::string>& lines) {
    const std::string_view lineEnd = platform.systemKind() == SystemKind::Windows ? "\r\n" : "\n";
    std::ostream& out = platform.standardOutput();
    for (const std::string& line : lines) out << channelLinePrefix << line << lineEnd;
    out.flush();
}

// The channel's name for a member: its symbol without the quotes.
std::string memberChannelName(const std::string& symbol) {
    std::string name;
    for (const char c : symbol) {
        if (c != '"') name += c;
    }
    return name;
}

// The members of every data block of the CPU the profile `profileName` reads by name. Errors
// come as the line formats write them, on `errors`.
int listPlcMembers(Platform& platform, PlcSession& session, const std::string& profileName,
                   std::ostream& errors) {
    Reporter reporter(platform);
    SensorPaths paths;
    paths.startDirectory = platform.currentDirectory();
    const AreaRequest request = parseArguments({profileName, "Status"});
    const bool homeFound = findHomeDir(platform, reporter, paths);
    reporter.format = outputFormatNamed("Statistic", errors);
    PlcProfile profile;
    if (!homeFound || !findProfile(platform, reporter, request, paths) ||
        !readProfile(platform, reporter, request, paths.profilePath, profile)) {
        return 1;
    }
    if (profile.protocol != PlcProtocol::S7CommPlus) {
        errors << "the profile " << profileName << " reads its PLC by address: --list names the "
               << "members of a CPU that SPS-Proto..: S7CommPlus reads by name; for this PLC, "
               << "list its program's exported sources\n";
        return 1;
    }
    if (!findTrustFiles(platform, reporter, paths, profile)) return 1;
    std::string unavailable;
    session.client = session.makeClient(profile.protocol, unavailable);
    if (!session.client) {
        errors << protocolUnavailableError(unavailable) << "\n";
        return 1;
    }
    if (!connectPlc(platform, reporter, profile, session)) return 1;
    std::vector<NamedMember> members;
    const PlcAnswer answer = session.client->browseMembers({}, members);
    disconnectPlc(session);
    if (!answer.done()) {
        errors << "the CPU did not name its members: " << answerText(answer) << "\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (const NamedMember& member : members) {
        if (member.type.empty()) {
            errors << "not listed: " << member.symbol << ": " << member.reason << "\n";
        } else {
            lines.push_back(member.symbol + " '" + memberChannelName(member.symbol) + "'");
        }
    }
    if (lines.empty()) {
        errors << "the CPU holds no data block with a member a channel reads\n";
        return 1;
    }
    writeChannelLines(platform, lines);
    return 0;
}

}  // namespace

bool isListCommand(const std::vector<std::string>& arguments) {
    return !arguments.empty() && arguments.front() == "--list";
}

int listSources(Platform& platform, PlcSession& session, const std::vector<std::string>& arguments,
                std::ostream& errors) {
    std::vector<std::string> files(arguments.begin() + 1, arguments.end());
    if (files.size() == 1 && !isSourceName(files.front())) {
        return listPlcMembers(platform, session, files.front(), errors);
    }
    std::optional<int32_t> number;
    if (!files.empty()) {
        number = numberWithin(files.back(), 1, 65535);
        if (number) files.pop_back();
    }
    if (files.empty()) {
        errors << "Usage: " << platform.programFileName()
               << " --list SOURCE... [BLOCK NUMBER]\n";
        return 1;
    }
    SymbolSources sources;
    std::string failure;
    for (const std::string& file : files) {
        if (!platform.fileExists(file)) failure = "the source " + file + " is not there";
        if (failure.empty()) sources.addFile(platform, file, file, failure);
        if (!failure.empty()) break;
    }
    std::vector<std::string> lines;
    if (failure.empty()) sources.listChannels(number, lines, failure);
    if (!failure.empty()) {
        errors << failure << "\n";
        return 1;
    }
    writeChannelLines(platform, lines);
    return 0;
}

}  // namespace ludmark
