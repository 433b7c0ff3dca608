#include "values/verdict.h"

#include <optional>

#include "values/own_channels.h"
#include "base/xml_text.h"
#include "values/value_text.h"

namespace ludmark {
namespace {

// Why `value` lies outside `range`, or nothing when it lies inside.
std::optional<std::string> passedLimit(const ValueChannel& channel, std::string_view valueText,
                                       double value, const ValueRange& range) {
    const bool below = range.low && value < *range.low;
    const bool above = range.high && value > *range.high;
    if (!below && !above) return std::nullopt;
    std::string text = channel.name + " " + std::string(valueText);
    if (channel.type == ValueType::Bool) {
        // A BOOL's range holds only the state that is ok.
        return text + ", ok is " + limitText(below ? *range.low : *range.high);
    }
    if (!channel.unit.empty()) text += " " + channel.unit;
    return text + (below ? " below " + limitText(*range.low) : " above " + limitText(*range.high));
}

// The states of the CPU's mode as the lookup shipped for it gives them in PRTG: RUN Ok, STARTUP
// and HOLD Warning, STOP (and any value it does not know) Error.
Verdict judgeCpuState(const Value& value) {
    if (value.number == 1) return {};
    const bool warning = value.number == 2 || value.number == 3;
    return {warning ? ValueState::Warning : ValueState::Critical, cpuStateText(value.number)};
}

}  // namespace

std::string cpuStateText(double value) {
    const char* mode = value == 1 ? "RUN" : value == 2 ? "STARTUP" : value == 3 ? "HOLD" : "STOP";
    return std::string("PLC in ") + mode + ": the values are the last it held";
}

Verdict judgeValue(const ValueChannel& channel, const Value& value) {
    // A channel shown with the CPU's lookup is judged by the lookup's states.
    if (channel.lookup == cpuStateLookup) return judgeCpuState(value);
    if (value.kind == ValueKind::Text) {
        // The profile's text may be saved as ANSI or UTF-8; the value is UTF-8.
        if (!channel.okText || utf8Text(*channel.okText) == value.text) return {};
        return {ValueState::Critical,
                channel.name + ": " + value.text + ", ok is " + *channel.okText};
    }
    if (auto text = passedLimit(channel, value.text, value.number, channel.error)) {
        return {ValueState::Critical, std::move(*text)};
    }
    if (auto text = passedLimit(channel, value.text, value.number, channel.warning)) {
        return {ValueState::Warning, std::move(*text)};
    }
    return {};
}

ValueRange closedRange(const ValueChannel& channel, const ValueRange& range) {
    if (channel.type != ValueType::Bool || range == ValueRange()) return range;
    return {range.low.value_or(0), range.high.value_or(1)};
}

std::string guidelineRange(const ValueChannel& channel, const ValueRange& range) {
    if (range == ValueRange()) return {};
    const ValueRange ends = closedRange(channel, range);
    const auto end = [](double limit) { return compactNumberText(limitText(limit)); };
    return (ends.low ? end(*ends.low) : "~") + ":" + (ends.high ? end(*ends.high) : "");
}

}  // namespace ludmark
