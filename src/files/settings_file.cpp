#include "files/settings_file.h"

#include "base/messages.h"
#include "base/text.h"
#include "files/line_reader.h"
#include "report/result_writer.h"

namespace ludmark {
namespace {

constexpr const char* settingsFileName = "Ludmark.Ini";
constexpr std::string_view outputFormPrefix = "Output-Form: ";

}  // namespace

bool readInstallationFormat(Platform& platform, Reporter& reporter, const std::string& homeDir) {
    const std::string path = pathIn(platform, homeDir, settingsFileName);
    std::string formatName = "Xml";
    bool savedAsUtf16 = false;
    if (platform.fileExists(path)) {
        const auto input = platform.openForReading(path);
        LineReader reader(input.get(), path);
        std::string line;
        while (reader.nextLine(line)) {
            if (line.starts_with(outputFormPrefix)) {
                formatName = withoutTrailingBlanks(line.substr(outputFormPrefix.size()));
            }
        }
        savedAsUtf16 = reader.savedAsUtf16();
    }
    reporter.format =
        outputFormatNamed(savedAsUtf16 ? "Xml" : formatName, platform.standardOutput());
    if (savedAsUtf16) {
        reportEarlyError(reporter, savedAsUtf16Error(settingsFileName));
        return false;
    }
    return true;
}

}  // namespace ludmark
