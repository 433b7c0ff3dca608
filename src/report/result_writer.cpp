#include "report/result_writer.h"

#include <optional>
#include <string_view>
#include <utility>

#include "base/failures.h"
#include "base/messages.h"
#include "base/text.h"
#include "base/xml_text.h"
#include "values/value_text.h"

namespace ludmark {
namespace {

// Statistic hosts take at most this many channels; later ones are counted but not written.
constexpr int32_t statisticChannelLimit = 10;

// Written and flushed at once, so the host sees every line even if the run dies after it.
void writeLine(ReportState& state, std::string_view text = {}) {
    std::ostream& out = state.platform.standardOutput();
    out << text << "\r\n";
    out.flush();
    if (!out) throw IoError("Standard output could not be written.");
}

bool isXml(const ReportState& state) { return state.outputFlavour == OutputFlavour::Xml; }

// PRTG keeps at most this many characters of a <Text> element.
constexpr size_t textElementLimit = 2000;

std::string textElement(const std::string& message) {
    return "<Text>" + xmlTextUpTo(trimText(message), textElementLimit) + "</Text>";
}

// A value channel's Xml elements after its value, each on a line of its own: the float flag
// and the limits it has.
void appendValueElements(std::string& result, const ValueChannel& channel) {
    if (isFloatValue(channel)) result += "\r\n<Float>1</Float>";
    if (channel.warning == ValueRange() && channel.error == ValueRange()) return;
    result += "\r\n<LimitMode>1</LimitMode>";
    const std::pair<std::string_view, const std::optional<double>*> limits[] = {
        {"LimitMinWarning", &channel.warning.low}, {"LimitMaxWarning", &channel.warning.high},
        {"LimitMinError", &channel.error.low},     {"LimitMaxError", &channel.error.high}};
    for (const auto& [element, limit] : limits) {
        if (!*limit) continue;
        result.append("\r\n<").append(element).append(">").append(limitText(**limit));
        result.append("</").append(element).append(">");
    }
}

void writeXmlError(ReportState& state, const std::string& message) {
    writeLine(state, "<Error>1</Error>");
    writeLine(state, textElement(message));
    writeLine(state);
}

// One channel in the run's flavour; a value channel's Xml result adds its float flag and
// limits. Counts every call in channelCount.
void writeChannel(ReportState& state, const std::string& name, const std::string& value,
                  const std::string& unit, const ValueChannel* valueChannel) {
    ++state.channelCount;
    switch (state.outputFlavour) {
        case OutputFlavour::Xml: {
            // The result's lines, after an empty one, are written and flushed as one: a run
            // may report fifty results.
            std::string result = "\r\n<Result><Channel>" + xmlText(name) + "</Channel>";
            if (!unit.empty()) {
                result +=
                    "\r\n<Unit>Custom</Unit>\r\n<CustomUnit>" + xmlText(unit) + "</CustomUnit>";
            }
            result += "\r\n<Value>" + xmlText(value) + "</Value>";
            if (valueChannel != nullptr) appendValueElements(result, *valueChannel);
            writeLine(state, result + "</Result>");
            break;
        }
        case OutputFlavour::Statistic: {
            if (state.channelCount > statisticChannelLimit) return;
            const std::string lineName = channelLineName(name);
            writeLine(state, "Message." + lineName + ": " + name + " (" +
                                 (unit.empty() ? "#" : unit) + ")");
            writeLine(state, "Statistic." + lineName + ": " + value);
            writeLine(state);
            break;
        }
        case OutputFlavour::Context:
            writeLine(state, "ConText." + channelLineName(name) + " " + value + ", <" + name +
                                 " (" + (unit.empty() ? "#" : unit) + ")>");
            break;
    }
}

}  // namespace

void openResultDocument(ReportState& state) {
    if (!isXml(state)) return;
    writeLine(state);
    writeLine(state, "<Prtg>");
}

void closeResultDocument(ReportState& state) {
    if (isXml(state)) {
        writeLine(state);
        writeLine(state, "</Prtg>");
    }
    writeLine(state);
}

void reportEarlyError(ReportState& state, const std::string& message) {
    if (!isXml(state)) {
        writeLine(state, message);
        return;
    }
    writeLine(state, "<Prtg>");
    writeLine(state);
    writeXmlError(state, message);
    writeLine(state, "</Prtg>");
}

void reportError(ReportState& state, const std::string& message) {
    state.errorReported = true;
    if (isXml(state)) {
        writeXmlError(state, message);
    } else {
        writeLine(state, "# Error: " + trimText(message));
    }
}

void reportFatalError(ReportState& state, const std::string& message) {
    reportError(state, message);
    if (isXml(state)) writeLine(state, "</Prtg>");
}

void reportChannel(ReportState& state, const std::string& name, const std::string& value,
                   const std::string& unit) {
    writeChannel(state, name, value, unit, nullptr);
}

void reportValueChannel(ReportState& state, const ValueChannel& channel, const std::string& value) {
    writeChannel(state, channel.name, value, channel.unit, &channel);
}

void reportMessage(ReportState& state, const std::string& message) {
    if (isXml(state)) {
        writeLine(state);
        writeLine(state, textElement(message));
    } else {
        writeLine(state, "# " + trimText(message));
    }
}

void reportTraceFailure(ReportState& state) { writeLine(state, traceFileFailedLine()); }

std::string channelLineName(const std::string& name) {
    // Each replacement keeps at most 99 characters behind the replaced one; the channel names
    // in use are far shorter.
    constexpr size_t tailLimit = 99;
    std::string lineName = name;
    for (const char listed : std::string_view(" /\\[]*():")) {
        for (size_t at = lineName.find(listed); at != std::string::npos;
             at = lineName.find(listed)) {
            lineName = lineName.substr(0, at) + "_" + lineName.substr(at + 1, tailLimit);
        }
    }
    return lineName;
}

}  // namespace ludmark
