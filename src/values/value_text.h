#pragma once
// The value of a channel, decoded from the bytes that hold it (big-endian, as S7 stores them;
// REAL and LREAL IEEE 754), and the texts every flavour reports for values and limits. The
// texts never hold an exponent, whatever the machine's regional settings; a host that keeps only
// so much of a result can have one where fixed notation is long (compactNumberText).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "values/value_channel.h"

namespace ludmark {

struct ValueReading {
    std::string text;     // the value text; empty when the value cannot be reported
    std::string failure;  // why not, e.g. "REAL is not a number"
};

// The value of `channel` from `bytes`, which hold the memory from the channel's first byte on
// (valueSize bytes at least): raw x scale + offset when scaled.
ValueReading readValue(const ValueChannel& channel, const uint8_t* bytes);
// A read shows at most this many value channels beside its own two: PRTG takes 50 channels.
constexpr size_t maxValueChannels = 48;
// The error of a read with more value channels than that.
std::string tooManyValueChannelsText(size_t count);

struct ChannelValue {
    const ValueChannel* channel;
    std::string text;
};

// The values of the channels inside one read, in the order of the channels, or why the read
// cannot report them: a value that cannot be reported, or more than maxValueChannels inside.
struct ReadValues {
    std::vector<ChannelValue> values;
    std::string failure;  // the text of the run's one error entry; empty when all are read
};

// Decodes every channel that lies wholly inside `span`, whose bytes `bytes` holds from its start.
ReadValues readValues(const std::vector<ValueChannel>& channels, const ReadSpan& span,
                      const uint8_t* bytes);
// A limit as the channel results write it: fixed notation, 15 significant digits.
std::string limitText(double limit);
// `decimal`, a value or limit text as readValue and limitText write it, with an exponent where
// fixed notation is long, as for a magnitude from 1e21 on or below 1e-6: the significant digits
// with a point after the first, "e" and the exponent ("1.7976931348623157e308", "-2.5e-7");
// every other text as it is.
std::string compactNumberText(std::string_view decimal);

}  // namespace ludmark
