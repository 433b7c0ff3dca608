#pragma once
// Value channels for tests, from channel lines as a profile holds them.

#include <gtest/gtest.h>

#include <string>

#include "values/channel_line.h"

namespace ludmark::testing {

// The channel of `line`, the text after "Channel....: "; fails the test when it is no channel.
inline ValueChannel channelOf(const std::string& line) {
    ValueChannel channel;
    std::string failure;
    EXPECT_TRUE(parseChannelLine(line, channel, failure)) << line << ": " << failure;
    return channel;
}

}  // namespace ludmark::testing
