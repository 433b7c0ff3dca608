#include "report/line_format.h"

#include "base/text.h"

namespace ludmark {

void LineFormat::channels(std::span<const ReportedChannel> channels) {
    std::string lines;
    for (const ReportedChannel& channel : channels) {
        // A text is told in the closing message, as a line of its own would be no number.
        if (!keepText(channel)) appendChannel(lines, channel);
    }
    if (!lines.empty()) writeText(lines);
}

void LineFormat::failedTexts(std::span<const std::string> verdicts) {
    for (const std::string& verdict : verdicts) error(verdict, Fault::Plc);
}

void LineFormat::error(const std::string& message, Fault) {
    writeLine("# Error: " + trimText(message));
}

void LineFormat::fatalError(const std::string& message, Fault fault) { error(message, fault); }

void LineFormat::message(const std::string& message) { writeLine("# " + trimText(message)); }

void LineFormat::endDocument() { writeLine(); }

void LineFormat::earlyError(const std::string& message, Fault) { writeLine(message); }

std::string channelLineName(std::string_view name) {
    // Each replacement keeps at most valueLengthLimit characters behind the replaced one; the
    // channel names in use are far shorter.
    std::string lineName(name);
    for (const char listed : std::string_view(" /\\[]*():")) {
        for (size_t at = lineName.find(listed); at != std::string::npos;
             at = lineName.find(listed)) {
            lineName = lineName.substr(0, at) + "_" + lineName.substr(at + 1, valueLengthLimit);
        }
    }
    return lineName;
}

}  // namespace ludmark
