#pragma once
// How a value channel's value stands against its limits, for the monitoring plug-in formats that
// compute a state of their own, and its limits in the range syntax of the Monitoring Plugins
// guidelines. The value is judged by its number, which is the very number its reported text
// shows, so a host that compares the reported number with the reported limits comes to the same
// verdict.

#include <string>
#include <string_view>

#include "values/value_text.h"

namespace ludmark {

// In the order of severity.
enum class ValueState { Ok, Warning, Critical };

struct Verdict {
    ValueState state = ValueState::Ok;
    // Which limit the value passes, for a person: "Tank level 9.8 m3 above 9.5",
    // "Door open 1, ok is 0"; empty when the value lies in its ranges.
    std::string text;
};

// What a CPU state channel's value says for a person where the mode is not RUN: "PLC in STOP:
// the values are the last it held".
std::string cpuStateText(double value);

// A channel with the CPU's lookup (own_channels.h) by the lookup's states: Critical for STOP,
// Warning for STARTUP and HOLD. A text is Critical when it differs from its ok= ("Mode: STOP,
// ok is RUN"). Every other channel: Critical outside the error range, otherwise Warning outside
// the warning range; a value on a limit lies inside. `value` is the channel's value as
// decodeValue gives it.
Verdict judgeValue(const ValueChannel& channel, const Value& value);

// `range` with a BOOL's open ends closed at its 0 and 1, so ok=1 is the range 1 to 1 and ok=0 the
// range 0 to 0; other types' ranges as they are.
ValueRange closedRange(const ValueChannel& channel, const ValueRange& range);

// `range` as the guidelines write a range that alerts outside it: "1:8.5", "~:85" (no lower
// end), "1:" (no upper end), each end as compactNumberText writes it; empty for a range without
// ends. A BOOL's open ends are its 0 and 1, so ok=1 gives "1:1" and ok=0 "0:0".
std::string guidelineRange(const ValueChannel& channel, const ValueRange& range);

}  // namespace ludmark
