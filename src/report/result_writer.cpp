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

using namespace std::string_view_literals;

// Statistic hosts take at most this many channels; later ones are counted but not written.
constexpr int32_t statisticChannelLimit = 10;

// Written and flushed at once, so the host sees every line even if the run dies after it.
void writeText(ReportState& state, std::string_view text) {
    std::ostream& out = state.platform.standardOutput();
    out << text;
    out.flush();
    if (!out) throw IoError("Standard output could not be written.");
}

void writeLine(ReportState& state, std::string_view text = {}) {
    writeText(state, std::string(text) + "\r\n");
}

bool isXml(const ReportState& state) { return state.outputFlavour == OutputFlavour::Xml; }

// PRTG keeps at most this many characters of a <Text> element.
constexpr size_t textElementLimit = 2000;
// Room for a value channel's Xml result with a short name and unit and all four limits.
constexpr size_t valueChannelResultSize = 384;

std::string textElement(const std::string& message) {
    return "<Text>" + xmlTextUpTo(trimText(message), textElementLimit) + "</Text>";
}

// A limit's element: its opening tag on a line of its own, its closing tag, and its end of range.
struct LimitElement {
    std::string_view open;
    std::string_view close;
    const ValueRange ValueChannel::*range;
    std::optional<double> ValueRange::*end;
};

constexpr LimitElement limitElements[] = {
    {"\r\n<LimitMinWarning>", "</LimitMinWarning>", &ValueChannel::warning, &ValueRange::low},
    {"\r\n<LimitMaxWarning>", "</LimitMaxWarning>", &ValueChannel::warning, &ValueRange::high},
    {"\r\n<LimitMinError>", "</LimitMinError>", &ValueChannel::error, &ValueRange::low},
    {"\r\n<LimitMaxError>", "</LimitMaxError>", &ValueChannel::error, &ValueRange::high},
};

// A value channel's Xml elements after its value, each on a line of its own: the float flag
// and the limits it has.
void appendValueElements(std::string& result, const ValueChannel& channel) {
    if (isFloatValue(channel)) result += "\r\n<Float>1</Float>"sv;
    if (channel.warning == ValueRange() && channel.error == ValueRange()) return;
    result += "\r\n<LimitMode>1</LimitMode>"sv;
    for (const LimitElement& element : limitElements) {
        const std::optional<double>& limit = channel.*element.range.*element.end;
        if (!limit) continue;
        result.append(element.open).append(limitText(*limit)).append(element.close);
    }
}

void writeXmlError(ReportState& state, const std::string& message) {
    writeLine(state, "<Error>1</Error>");
    writeLine(state, textElement(message));
    writeLine(state);
}

// Appends one channel's lines in the run's flavour, each ended by CR LF; a value channel's Xml
// result adds its float flag and limits. Counts every call in channelCount.
void appendChannel(ReportState& state, std::string& out, const std::string& name,
                   const std::string& value, const std::string& unit,
                   const ValueChannel* valueChannel) {
    ++state.channelCount;
    const std::string_view shownUnit = unit.empty() ? "#"sv : std::string_view(unit);
    switch (state.outputFlavour) {
        case OutputFlavour::Xml:
            // An empty line, then the result.
            out += "\r\n<Result><Channel>"sv;
            appendXmlText(out, name);
            if (unit.empty()) {
                out += "</Channel>\r\n<Value>"sv;
            } else {
                out += "</Channel>\r\n<Unit>Custom</Unit>\r\n<CustomUnit>"sv;
                appendXmlText(out, unit);
                out += "</CustomUnit>\r\n<Value>"sv;
            }
            appendXmlText(out, value);
            out += "</Value>"sv;
            if (valueChannel != nullptr) appendValueElements(out, *valueChannel);
            out += "</Result>\r\n"sv;
            break;
        case OutputFlavour::Statistic: {
            if (state.channelCount > statisticChannelLimit) return;
            const std::string lineName = channelLineName(name);
            out.append("Message."sv).append(lineName).append(": "sv).append(name);
            out.append(" ("sv).append(shownUnit).append(")\r\n"sv);
            out.append("Statistic."sv).append(lineName).append(": "sv).append(value);
            out += "\r\n\r\n"sv;
            break;
        }
        case OutputFlavour::Context:
            out.append("ConText."sv).append(channelLineName(name)).append(" "sv).append(value);
            out.append(", <"sv).append(name).append(" ("sv).append(shownUnit).append(")>\r\n"sv);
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
    std::string lines;
    appendChannel(state, lines, name, value, unit, nullptr);
    if (!lines.empty()) writeText(state, lines);
}

void reportValueChannels(ReportState& state, const std::vector<ChannelValue>& values) {
    std::string lines;
    lines.reserve(values.size() * valueChannelResultSize);
    for (const ChannelValue& value : values) {
        appendChannel(state, lines, value.channel->name, value.text, value.channel->unit,
                      value.channel);
    }
    if (!lines.empty()) writeText(state, lines);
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
