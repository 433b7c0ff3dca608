// A Nagios and Icinga plug-in's output, as the Monitoring Plugins development guidelines have it:
// the status line "LUDMARK <STATE> - <text> | <perfdata>", then a line for each channel for a
// person; the exit status 0 to 3 is the state. Perfdata for every channel:
// 'label'=value[UOM];[warn];[crit];[min];[max], the thresholds in the guidelines' range syntax.

#include <algorithm>

#include "base/xml_text.h"
#include "report/plugin_format.h"
#include "values/verdict.h"

namespace ludmark {
namespace {

constexpr std::string_view stateNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// Units as hosts know them: the guidelines' own, and those Icinga 2 documents besides (it
// normalizes them for its metric writers). "m" is left out: Icinga reads minutes, a PLC means
// metres.
constexpr std::string_view knownUnits[] = {
    "s", "ms", "us", "ns", "h", "d", "%", "c", "B", "KB", "MB", "GB", "TB",
    "A", "mA", "kA", "V", "mV", "kV", "W", "kW", "MW", "Wh", "kWh", "MWh", "Ah", "As",
    "lm", "dBm", "mg", "g", "kg", "t", "ml", "l", "hl", "C", "F", "K",
};

// Units written otherwise in a profile, and as the run names its own byte counts.
struct UnitAlias {
    std::string_view written;
    std::string_view unit;
};
constexpr UnitAlias unitAliases[] = {
    {"\xC2\xB0" "C", "C"}, {"\xE2\x84\x83", "C"}, {"\xC2\xB0" "F", "F"}, {"\xE2\x84\x89", "F"},
    {"Bytes", "B"},
};

// The unit of measurement for `unit`; empty when hosts know none for it.
std::string_view perfdataUnit(std::string_view unit) {
    for (const UnitAlias& alias : unitAliases) {
        if (alias.written == unit) return alias.unit;
    }
    const auto* known = std::find(std::begin(knownUnits), std::end(knownUnits), unit);
    return known == std::end(knownUnits) ? std::string_view() : *known;
}

// A text on the status or a long text line: on one line, and a "|" there would begin perfdata.
std::string plainText(std::string text) {
    text = oneLine(std::move(text));
    std::replace(text.begin(), text.end(), '|', '/');
    return text;
}

// A label's text: on one line, and without "=", which would end it.
std::string labelText(std::string text) {
    text = plainText(std::move(text));
    std::replace(text.begin(), text.end(), '=', '_');
    return text;
}

// The label in single quotes, a quote inside written twice.
std::string quotedLabel(const PluginChannel& channel, bool unitInLabel) {
    std::string label = channel.name;
    if (unitInLabel) label += " [" + channel.unit + "]";
    std::string quoted = "'";
    for (const char c : labelText(label)) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

std::string perfdatum(const PluginChannel& channel) {
    const std::string_view unit = perfdataUnit(channel.unit);
    const bool unitInLabel = unit.empty() && !channel.unit.empty();
    std::string fields[4];  // warn, crit, min, max
    if (channel.valueChannel) {
        const ValueChannel& limits = *channel.valueChannel;
        fields[0] = guidelineRange(limits, limits.warning);
        fields[1] = guidelineRange(limits, limits.error);
        if (limits.type == ValueType::Bool) {
            fields[2] = "0";
            fields[3] = "1";
        }
    }
    std::string datum = quotedLabel(channel, unitInLabel) + "=" + channel.value + std::string(unit);
    // Trailing empty fields are left out.
    const auto used = std::find_if(std::rbegin(fields), std::rend(fields),
                                   [](const std::string& field) { return !field.empty(); });
    for (auto field = std::begin(fields); field != used.base(); ++field) datum += ";" + *field;
    return datum;
}

class NagiosFormat final : public PluginFormat {
public:
    using PluginFormat::PluginFormat;

    int exitStatus(RunOutcome) const override { return static_cast<int>(state()); }
    std::string channelKey(std::string_view name) const override {
        return labelText(utf8Text(name));
    }

protected:
    int failureStatus() const override { return static_cast<int>(PluginState::Unknown); }

    void write() override {
        const std::string_view stateName = stateNames[static_cast<int>(state())];
        std::string output = "LUDMARK " + std::string(stateName) + " - " + plainText(summary());
        std::string perfdata;
        for (const PluginChannel& channel : reported()) {
            perfdata += (perfdata.empty() ? "" : " ") + perfdatum(channel);
        }
        if (!perfdata.empty()) output += " | " + perfdata;
        output += "\n";
        for (const PluginChannel& channel : reported()) {
            output += plainText(channel.name) + ": " + channel.value;
            if (!channel.unit.empty()) output += " " + plainText(channel.unit);
            if (channel.verdict.state == ValueState::Warning) output += " (WARNING)";
            if (channel.verdict.state == ValueState::Critical) output += " (CRITICAL)";
            output += "\n";
        }
        writeText(output);
    }
};

}  // namespace

std::unique_ptr<OutputFormat> makeNagiosFormat(std::ostream& out) {
    return std::make_unique<NagiosFormat>(out);
}

}  // namespace ludmark
