#include "report/output_format.h"

#include "base/failures.h"
#include "base/text.h"
#include "values/verdict.h"

namespace ludmark {

using FormatMaker = std::unique_ptr<OutputFormat>(std::ostream& out);

// Each format's file defines its maker.
FormatMaker makeXmlFormat;
FormatMaker makeStatisticFormat;
FormatMaker makeContextFormat;
FormatMaker makeNagiosFormat;
FormatMaker makeCheckmkFormat;
FormatMaker makeJsonFormat;
FormatMaker makePrtgScriptFormat;

namespace {

struct FormatChoice {
    std::string_view name;
    FormatMaker* make;
};

// The formats by the names Ludmark.Ini gives them.
constexpr FormatChoice formatChoices[] = {
    {"Xml", makeXmlFormat},
    {"Statistic", makeStatisticFormat},
    {"Context", makeContextFormat},
    {"Nagios", makeNagiosFormat},
    {"Checkmk", makeCheckmkFormat},
    {"Json", makeJsonFormat},
    {"PrtgScript", makePrtgScriptFormat},
};

}  // namespace

bool OutputFormat::keepText(const ReportedChannel& channel) {
    if (channel.decoded == nullptr || channel.decoded->kind != ValueKind::Text) return false;
    if (judgeValue(*channel.valueChannel, *channel.decoded).state == ValueState::Ok) {
        texts_.push_back(std::string(channel.name) + ": " + channel.decoded->text);
    }
    return true;
}

std::string OutputFormat::textsBeforeMessage() const {
    std::string text;
    for (const std::string& each : texts_) text += each + " / ";
    return text;
}

std::string OutputFormat::messageText(const MessageParts& parts) const {
    std::string text = textsBeforeMessage() + "(SPS) " + parts.description + ": " + parts.reading;
    if (!parts.cpuMode.empty()) text = parts.cpuMode + " / " + text;
    if (parts.blockDescription) text += " / " + *parts.blockDescription;
    // A block without a description leaves the text ending in blanks, which the hosts trim.
    return parts.missing.empty() ? text : trimText(text) + parts.missing;
}

void OutputFormat::writeText(std::string_view text) {
    out_ << text;
    out_.flush();
    if (!out_) throw IoError("Standard output could not be written.");
}

void OutputFormat::writeLine(std::string_view text) {
    writeText(std::string(text) + "\r\n");
}

std::unique_ptr<OutputFormat> outputFormatNamed(std::string_view name, std::ostream& out) {
    for (const FormatChoice& choice : formatChoices) {
        if (choice.name == name) return choice.make(out);
    }
    return makeXmlFormat(out);
}

}  // namespace ludmark
