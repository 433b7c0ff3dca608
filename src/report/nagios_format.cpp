// A Nagios and Icinga plug-in's output, as the Monitoring Plugins development guidelines have it:
// the status line "LUDMARK <STATE> - <text> | <perfdata>", then a line for each channel for a
// person; the exit status 0 to 3 is the state. Perfdata for every channel:
// 'label'=value[UOM];[warn];[crit];[min];[max], the thresholds in the guidelines' range syntax.
// Numbers whose fixed notation is long have an exponent, and the whole output stays within the
// 8 KB Nagios 3 keeps.

#include <algorithm>
#include <vector>

#include "base/xml_text.h"
#include "report/plugin_format.h"
#include "values/value_text.h"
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

// The label of a channel named `name` with `unit` (both UTF-8): a unit hosts do not know follows
// the name in brackets, since the perfdata cannot carry it.
std::string labelOf(const std::string& name, const std::string& unit) {
    const bool unitInLabel = perfdataUnit(unit).empty() && !unit.empty();
    return labelText(unitInLabel ? name + " [" + unit + "]" : name);
}

// The label in single quotes, a quote inside written twice.
std::string quotedLabel(const PluginChannel& channel) {
    std::string quoted = "'";
    for (const char c : labelOf(channel.name, channel.unit)) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

std::string perfdatum(const PluginChannel& channel) {
    const std::string_view unit = perfdataUnit(channel.unit);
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
    std::string datum = quotedLabel(channel) + "=" + channel.value + std::string(unit);
    // Trailing empty fields are left out.
    const auto used = std::find_if(std::rbegin(fields), std::rend(fields),
                                   [](const std::string& field) { return !field.empty(); });
    for (auto field = std::begin(fields); field != used.base(); ++field) datum += ";" + *field;
    return datum;
}

// Nagios 3 keeps this many bytes of a plug-in's output (its buffer of 8 KB ends in a NUL) and
// drops the rest, perfdata included.
constexpr size_t outputLimit = 8191;
// The status line's text takes at most half of them, so that perfdata has room.
constexpr size_t statusLimit = outputLimit / 2;
// Room kept for the line that says what was left out.
constexpr size_t leftOutNoteRoom = 100;

// `text` cut to at most `limit` bytes, "..." at its end, never inside a UTF-8 character.
std::string cutText(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    constexpr std::string_view ellipsis = "...";
    size_t end = limit - ellipsis.size();
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text + std::string(ellipsis);
}

// The status line "<status> | <perfdata>" and the long text's lines, within outputLimit: beyond
// it, the long text's lines go first (the perfdata shows the same values), from the last on,
// then the perfdata's items, and a last line says how many of each.
std::string fittedOutput(const std::string& status, const std::vector<std::string>& perfdata,
                         const std::vector<std::string>& lines) {
    const auto join = [&](const std::string& first, size_t items, size_t shown) {
        std::string output = first;
        for (size_t i = 0; i < items; ++i) output += (i == 0 ? " | " : " ") + perfdata[i];
        output += "\n";
        for (size_t i = 0; i < shown; ++i) output += lines[i] + "\n";
        return output;
    };
    std::string whole = join(status, perfdata.size(), lines.size());
    if (whole.size() <= outputLimit) return whole;

    const std::string first = cutText(status, statusLimit);
    size_t used = first.size() + 1 + leftOutNoteRoom;
    size_t items = 0;
    for (; items < perfdata.size(); ++items) {
        const size_t room = (items == 0 ? 3 : 1) + perfdata[items].size();  // " | " or " "
        if (used + room > outputLimit) break;
        used += room;
    }
    size_t shown = 0;
    while (shown < lines.size() && used + lines[shown].size() + 1 <= outputLimit) {
        used += lines[shown].size() + 1;
        ++shown;
    }
    const auto channels = [](size_t count) {
        return std::to_string(count) + (count == 1 ? " channel" : " channels");
    };
    std::string leftOut;
    if (shown < lines.size()) leftOut = "the lines of " + channels(lines.size() - shown);
    if (items < perfdata.size()) {
        leftOut += ", the perfdata of " + channels(perfdata.size() - items);
    }
    if (leftOut.empty()) return join(first, items, shown);
    return join(first, items, shown) + "Left out to stay within 8 KB: " + leftOut + "\n";
}

class NagiosFormat final : public PluginFormat {
public:
    using PluginFormat::PluginFormat;

    int exitStatus(RunOutcome) const override { return static_cast<int>(state()); }
    // The label, its unit included where the label carries it.
    std::string channelKey(std::string_view name, std::string_view unit) const override {
        return labelOf(utf8Text(name), utf8Text(unit));
    }

protected:
    int failureStatus() const override { return static_cast<int>(PluginState::Unknown); }

    // Perfdata has no room for a number of 309 digits, which an LREAL can be.
    std::string valueText(std::string_view value) const override {
        return compactNumberText(value);
    }

    void write() override {
        const std::string_view stateName = stateNames[static_cast<int>(state())];
        std::vector<std::string> perfdata;
        std::vector<std::string> lines;
        for (const PluginChannel& channel : reported()) {
            if (channel.text) continue;  // told in the status line
            perfdata.push_back(perfdatum(channel));
            std::string line = plainText(channel.name) + ": " + channel.value;
            if (!channel.unit.empty()) line += " " + plainText(channel.unit);
            if (channel.verdict.state == ValueState::Warning) line += " (WARNING)";
            if (channel.verdict.state == ValueState::Critical) line += " (CRITICAL)";
            lines.push_back(std::move(line));
        }
        writeText(fittedOutput("LUDMARK " + std::string(stateName) + " - " + plainText(summary()),
                               perfdata, lines));
    }
};

}  // namespace

std::unique_ptr<OutputFormat> makeNagiosFormat(std::ostream& out) {
    return std::make_unique<NagiosFormat>(out);
}

}  // namespace ludmark
