#pragma once
// The value of a channel, decoded from the bytes that hold it (big-endian, as S7 stores them;
// REAL and LREAL IEEE 754), and the texts every flavour reports for values and limits. The
// texts never hold an exponent, whatever the machine's regional settings; a host that keeps only
// so much of a result can have one where fixed notation is long (compactNumberText).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "values/value_channel.h"

namespace ludmark {

// The kind of a channel's value, by which each format writes it: a number, a text (no number:
// the formats write it into the message, or as a string), or the age of a point in time in whole
// seconds, with the moment itself beside it.
enum class ValueKind { Integer, Real, Text, Age };

// A channel's value: its number, which its limits judge, and its text, which every format
// reports. The number is the very number the text shows, so a host that compares the reported
// text with the reported limits comes to the same verdict. A text's number is 0, and its text
// in UTF-8.
struct Value {
    Value() = default;
    Value(ValueKind kind, double number, std::string text, std::string time = {})
        : kind(kind), number(number), text(std::move(text)), time(std::move(time)) {}

    ValueKind kind = ValueKind::Integer;
    double number = 0;
    std::string text;
    std::string time;  // an Age's moment as the PLC keeps it: "2026-12-16T10:15:02.854"
};

struct ValueReading {
    Value value;
    std::string failure;  // why the value cannot be reported, e.g. "REAL is not a number"
};

// The clock a point in time's age is measured against, as calendarMilliseconds gives it (the
// PLC's own, or the host's for a PLC whose clock is not read); none when no clock could be read.
using AgeClock = std::optional<int64_t>;

// The value of `channel` decoded from `bytes`, which hold the memory from the channel's first
// byte on (its size at least): raw x scale + offset when scaled. A REAL, LREAL, duration or
// scaled value is Real, a text Text, a point in time its Age against `clock` in whole seconds
// (negative for a moment after it), every other Integer.
ValueReading decodeValue(const ValueChannel& channel, const uint8_t* bytes, const AgeClock& clock = {});
// A read shows at most this many value channels beside its own two: PRTG takes 50 channels.
constexpr size_t maxValueChannels = 48;
// The error of a read with more value channels than that.
std::string tooManyValueChannelsText(size_t count);

struct ChannelValue {
    const ValueChannel* channel;
    Value value;
};

// A value channel the run cannot report, and why: the PLC refused the bytes that hold it
// ("SPS CPU : Item not available"), or its value cannot be reported ("REAL is not a number").
struct MissingChannel {
    const ValueChannel* channel = nullptr;
    std::string reason;
};

// Where a channel's value comes from: the bytes of its value, or why the PLC gave none.
struct ChannelSource {
    const ValueChannel* channel = nullptr;
    const uint8_t* bytes = nullptr;  // none: the PLC did not answer them
    std::string refusal;
};

// The values of the channels of one read, in the order of the channels, and the channels left
// out with their reasons; or, when there are more than maxValueChannels, the text of the run's
// one error entry.
struct DecodedValues {
    std::vector<ChannelValue> values;
    std::vector<MissingChannel> missing;
    std::string failure;
};

// The one path from the bytes read to the channels reported: each source decoded to its value,
// or left out with the PLC's refusal or the reason its value cannot be reported (a NaN, an
// S5TIME that is no BCD), so that one bad value never blanks the others.
DecodedValues decodeValues(const std::vector<ChannelSource>& sources, const AgeClock& clock = {});
// Decodes every channel that lies wholly inside `span`, whose bytes `bytes` holds from its start.
DecodedValues decodeValuesInside(const std::vector<ValueChannel>& channels, const ReadSpan& span,
                                 const uint8_t* bytes, const AgeClock& clock = {});
// The trace text of `channel` in `decoded`: its value and unit (an age with its moment in
// brackets), "missing, ADDRESS: reason", or "not in this read".
std::string valueTraceText(const ValueChannel& channel, const DecodedValues& decoded);
// A limit as the channel results write it: fixed notation, 15 significant digits.
std::string limitText(double limit);
// `decimal`, a value or limit text as readValue and limitText write it, with an exponent where
// fixed notation is long, as for a magnitude from 1e21 on or below 1e-6: the significant digits
// with a point after the first, "e" and the exponent ("1.7976931348623157e308", "-2.5e-7");
// every other text as it is.
std::string compactNumberText(std::string_view decimal);

}  // namespace ludmark
