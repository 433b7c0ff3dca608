// A Checkmk local check: one line "P "<service>" <metrics> <text>" that the Checkmk agent runs and
// reads, and from whose metrics' levels Checkmk computes the state. The service is "Ludmark", the
// profile's label and the request; the metrics name=value;warn;crit are joined by "|". An error
// is a line with the state 2 (the PLC's side) or 3 (the run's input) and "-" for the metrics.
// The exit status is 0: the agent reads the line.

#include <algorithm>
#include <cmath>

#include "base/xml_text.h"
#include "report/plugin_format.h"
#include "values/value_text.h"

namespace ludmark {
namespace {

// A metric's name: letters, digits and "_", each other character one "_".
std::string metricName(std::string_view name) {
    std::string metric;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character
        const bool kept =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        metric += kept ? c : '_';
    }
    return metric;
}

// Checkmk's levels "[LOWER:]UPPER" for a range the value may stay in. Checkmk alerts below a lower
// level but already at an upper one: for a whole number the upper level is the next one above
// the range, so both agree on every value; for a float the two differ only at its very end.
std::string checkmkLevels(const ValueChannel& channel, const ValueRange& range) {
    std::string levels;
    if (range.low) levels = limitText(*range.low) + ":";
    if (range.high) {
        levels += limitText(isFloatValue(channel) ? *range.high : std::floor(*range.high) + 1);
    }
    return levels;
}

std::string metric(const PluginChannel& channel, const std::string& name) {
    std::string text = name + "=" + channel.value;
    if (!channel.valueChannel) return text;
    const ValueChannel& limits = *channel.valueChannel;
    const std::string warn = checkmkLevels(limits, limits.warning);
    const std::string crit = checkmkLevels(limits, limits.error);
    if (!crit.empty()) return text + ";" + warn + ";" + crit;
    return warn.empty() ? text : text + ";" + warn;
}

// The service's name in double quotes, which it may hold neither kind of quote.
std::string serviceName(std::string name) {
    name = oneLine(std::move(name));
    std::erase_if(name, [](char c) { return c == '"' || c == '\''; });
    return "\"" + name + "\"";
}

class CheckmkFormat final : public PluginFormat {
public:
    using PluginFormat::PluginFormat;

    // The profile reader refuses a channel whose metric name another channel has.
    std::string channelKey(std::string_view name, std::string_view) const override {
        return metricName(utf8Text(name));
    }

protected:
    int failureStatus() const override { return 0; }

    void write() override {
        if (errorText()) {
            writeLfLine(std::to_string(static_cast<int>(state())) + " " + serviceName(runName()) +
                        " - " + oneLine(*errorText()));
            return;
        }
        std::string metrics;
        for (const PluginChannel& channel : reported()) {
            if (channel.text) continue;  // told in the text
            metrics += (metrics.empty() ? "" : "|") + metric(channel, metricName(channel.name));
        }
        // Checkmk computes the state from the levels (P), but only ours knows of channels left out,
        // of texts, which have no metric, and of a lookup's states (the CPU's mode), which no
        // level expresses.
        const bool judgedByLookup = std::any_of(
            reported().begin(), reported().end(), [](const PluginChannel& channel) {
                return channel.valueChannel && !channel.valueChannel->lookup.empty() &&
                       channel.verdict.state != ValueState::Ok;
            });
        const std::string stateField = channelsMissing() || textFailed() || judgedByLookup
                                           ? std::to_string(static_cast<int>(state()))
                                           : "P";
        writeLfLine(stateField + " " + serviceName(runName()) + " " +
                    (metrics.empty() ? "-" : metrics) + " " + oneLine(summary()));
    }
};

}  // namespace

std::unique_ptr<OutputFormat> makeCheckmkFormat(std::ostream& out) {
    return std::make_unique<CheckmkFormat>(out);
}

}  // namespace ludmark
