#pragma once
// The value of a channel, decoded from the bytes that hold it (big-endian, as S7 stores them;
// REAL and LREAL IEEE 754), and the texts every flavour reports for values and limits. The
// texts never hold an exponent, whatever the machine's regional settings.

#include <cstdint>
#include <string>

#include "values/value_channel.h"

namespace ludmark {

struct ValueReading {
    std::string text;     // the value text; empty when the value cannot be reported
    std::string failure;  // why not, e.g. "REAL is not a number"
};

// The value of `channel` from `bytes`, which hold the memory from the channel's first byte on
// (valueSize bytes at least): raw x scale + offset when scaled.
ValueReading readValue(const ValueChannel& channel, const uint8_t* bytes);
// A limit as the channel results write it: fixed notation, 15 significant digits.
std::string limitText(double limit);

}  // namespace ludmark
