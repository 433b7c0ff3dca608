#include "run/source_listing.h"

#include "base/text.h"
#include "symbols/symbol_sources.h"

namespace ludmark {
namespace {

constexpr std::string_view channelLinePrefix = "Channel....: ";

}  // namespace

bool isListCommand(const std::vector<std::string>& arguments) {
    return !arguments.empty() && arguments.front() == "--list";
}

int listSources(Platform& platform, const std::vector<std::string>& arguments,
                std::ostream& errors) {
    std::vector<std::string> files(arguments.begin() + 1, arguments.end());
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
    // Pasted into a profile, which Notepad keeps with CR LF on Windows.
    const std::string_view lineEnd = platform.systemKind() == SystemKind::Windows ? "\r\n" : "\n";
    std::ostream& out = platform.standardOutput();
    for (const std::string& line : lines) out << channelLinePrefix << line << lineEnd;
    out.flush();
    return 0;
}

}  // namespace ludmark
