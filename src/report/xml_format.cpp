// PRTG's EXE/XML result: one <Prtg> document, each line written as it is composed. Every
// inserted text is written as xmlText gives it (pure ASCII, &, < and > escaped), so no profile
// text can break or forge the document, and a <Text> holds at most the 2000 characters PRTG
// keeps.

#include <optional>

#include "base/text.h"
#include "base/xml_text.h"
#include "report/output_format.h"
#include "values/own_channels.h"
#include "values/value_text.h"

namespace ludmark {
namespace {

using namespace std::string_view_literals;

// Room for a value channel's result with a short name and unit and all four limits.
constexpr size_t valueChannelResultSize = 384;

std::string textElement(const std::string& message) {
    return "<Text>" + xmlTextUpTo(trimText(message), messageCharacterLimit) + "</Text>";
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

// A value channel's elements after its value, each on a line of its own: the float flag and
// the limits it has, or its lookup.
void appendValueElements(std::string& result, const ValueChannel& channel) {
    if (isFloatValue(channel)) result += "\r\n<Float>1</Float>"sv;
    if (!channel.lookup.empty()) {
        result += "\r\n<ValueLookup>"sv;
        appendXmlText(result, channel.lookup);
        result += "</ValueLookup>"sv;
    }
    if (channel.warning == ValueRange() && channel.error == ValueRange()) return;
    result += "\r\n<LimitMode>1</LimitMode>"sv;
    for (const LimitElement& element : limitElements) {
        const std::optional<double>& limit = channel.*element.range.*element.end;
        if (!limit) continue;
        result.append(element.open).append(limitText(*limit)).append(element.close);
    }
}

// An empty line, then the channel's result; with `warning`, PRTG sets the sensor to warning.
void appendResult(std::string& out, const ReportedChannel& channel, bool warning) {
    out += "\r\n<Result><Channel>"sv;
    appendXmlText(out, channel.name);
    // PRTG shows a lookup only on a channel of the unit Custom.
    const bool lookup = channel.valueChannel != nullptr && !channel.valueChannel->lookup.empty();
    if (channel.unit.empty() && lookup) {
        out += "</Channel>\r\n<Unit>Custom</Unit>\r\n<Value>"sv;
    } else if (channel.unit.empty()) {
        out += "</Channel>\r\n<Value>"sv;
    } else if (channel.valueChannel == nullptr && channel.unit == millisecondsUnit) {
        // A time the run measured itself: PRTG's own unit, which it shows and scales as one.
        out += "</Channel>\r\n<Unit>TimeResponse</Unit>\r\n<Value>"sv;
    } else if (channel.decoded != nullptr && channel.decoded->kind == ValueKind::Age) {
        // The age of a point in time, in seconds: PRTG shows it as a time span.
        out += "</Channel>\r\n<Unit>TimeSeconds</Unit>\r\n<Value>"sv;
    } else {
        out += "</Channel>\r\n<Unit>Custom</Unit>\r\n<CustomUnit>"sv;
        appendXmlText(out, channel.unit);
        out += "</CustomUnit>\r\n<Value>"sv;
    }
    appendXmlText(out, channel.value);
    out += "</Value>"sv;
    if (channel.valueChannel != nullptr) appendValueElements(out, *channel.valueChannel);
    if (warning) out += "\r\n<Warning>1</Warning>"sv;
    out += "</Result>\r\n"sv;
}

class XmlFormat final : public OutputFormat {
public:
    using OutputFormat::OutputFormat;

    void beginDocument() override {
        writeLine();
        writeLine("<Prtg>");
    }

    void channels(std::span<const ReportedChannel> channels) override {
        if (textFailed_) return;
        std::string results;
        results.reserve(channels.size() * valueChannelResultSize);
        for (const ReportedChannel& channel : channels) {
            // A text is no PRTG channel: the closing message tells it.
            if (keepText(channel)) continue;
            appendResult(results, channel, warningDue_);
            warningDue_ = false;
        }
        if (!results.empty()) writeText(results);
    }

    // The first result that follows carries the warning.
    void missingChannels(std::span<const MissingChannel>) override { warningDue_ = true; }

    // PRTG has no limit for a text: a text that is not ok is the result's one error, in place of
    // the channels and the closing message.
    void failedTexts(std::span<const std::string> verdicts) override {
        std::string text;
        for (const std::string& verdict : verdicts) text += (text.empty() ? "" : " / ") + verdict;
        error(text, Fault::Plc);
        textFailed_ = true;
    }

    void error(const std::string& message, Fault) override {
        writeLine("<Error>1</Error>");
        writeLine(textElement(message));
        writeLine();
    }

    void fatalError(const std::string& message, Fault fault) override {
        error(message, fault);
        writeLine("</Prtg>");
    }

    void message(const std::string& message) override {
        if (textFailed_) return;
        writeLine();
        writeLine(textElement(message));
    }

    void endDocument() override {
        writeLine();
        writeLine("</Prtg>");
        writeLine();
    }

    // The name's characters as PRTG reads them: the same in UTF-8 and in Windows-1252, a
    // character XML cannot hold as the blank it is written as. PRTG knows a channel by its name
    // alone.
    std::string channelKey(std::string_view name, std::string_view) const override {
        return xmlText(name);
    }

    void earlyError(const std::string& message, Fault fault) override {
        writeLine("<Prtg>");
        writeLine();
        error(message, fault);
        writeLine("</Prtg>");
    }

private:
    bool warningDue_ = false;
    bool textFailed_ = false;
};

}  // namespace

std::unique_ptr<OutputFormat> makeXmlFormat(std::ostream& out) {
    return std::make_unique<XmlFormat>(out);
}

}  // namespace ludmark
