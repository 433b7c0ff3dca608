// One JSON object (RFC 8259) on one line, for Zabbix (an external check, or a dependent item
// with JSONPath) and Telegraf's exec input: the state, the message, the error text or null, and
// the channels, each with its name, its value as a number (a text's as a string), its unit or
// null, a point in time's moment beside its age ("time"), its limits or null and its own state. The exit status is 0 after every ending the run foresees.

#include "base/xml_text.h"
#include "report/plugin_format.h"
#include "values/value_text.h"

namespace ludmark {
namespace {

std::string jsonLimit(const std::optional<double>& limit) {
    return limit ? limitText(*limit) : "null";
}

// {"low":..,"high":..} of a range, an open end null; null for a range without ends.
std::string jsonRange(const ValueChannel& channel, const ValueRange& range) {
    if (range == ValueRange()) return "null";
    const ValueRange closed = closedRange(channel, range);
    return "{\"low\":" + jsonLimit(closed.low) + ",\"high\":" + jsonLimit(closed.high) + "}";
}

std::string jsonLimits(const PluginChannel& channel) {
    if (!channel.valueChannel) return "null";
    const ValueChannel& limits = *channel.valueChannel;
    if (limits.warning == ValueRange() && limits.error == ValueRange()) return "null";
    return "{\"warning\":" + jsonRange(limits, limits.warning) + ",\"error\":" +
           jsonRange(limits, limits.error) + "}";
}

std::string_view channelState(ValueState state) {
    switch (state) {
        case ValueState::Warning: return stateWord(PluginState::Warning);
        case ValueState::Critical: return stateWord(PluginState::Critical);
        case ValueState::Ok: break;
    }
    return stateWord(PluginState::Ok);
}

class JsonFormat final : public PluginFormat {
public:
    using PluginFormat::PluginFormat;

    // Hosts select a channel by its name, as a JSONPath on "name" does.
    std::string channelKey(std::string_view name, std::string_view) const override {
        return utf8Text(name);
    }

protected:
    // A failure no stage caught still ends the run with status 1, after its object.
    int failureStatus() const override { return 1; }

    void write() override {
        std::string json = "{\"state\":" + jsonString(stateWord(state())) +
                           ",\"message\":" + jsonString(summary()) + ",\"error\":" +
                           (errorText() ? jsonString(*errorText()) : "null") + ",\"channels\":[";
        bool first = true;
        for (const PluginChannel& channel : reported()) {
            if (!first) json += ",";
            first = false;
            json += "{\"name\":" + jsonString(channel.name) + ",\"value\":" +
                    (channel.text ? jsonString(channel.value) : channel.value) +
                    ",\"unit\":" + (channel.unit.empty() ? "null" : jsonString(channel.unit)) +
                    (channel.time.empty() ? "" : ",\"time\":" + jsonString(channel.time)) +
                    ",\"limits\":" + jsonLimits(channel) +
                    ",\"state\":" + jsonString(channelState(channel.verdict.state)) + "}";
        }
        writeLfLine(json + "]}");
    }
};

}  // namespace

std::unique_ptr<OutputFormat> makeJsonFormat(std::ostream& out) {
    return std::make_unique<JsonFormat>(out);
}

}  // namespace ludmark
