#include "plc/values_read.h"

#include <gtest/gtest.h>

#include <numeric>

#include "fakes/fake_plc_client.h"
#include "values/channel_line.h"

namespace ludmark {
namespace {

using Lines = std::vector<std::string>;

const PlcAnswer connectionTimedOut{PlcStatus::TimedOut, "TCP : Connection timed out"};

std::vector<uint8_t> counting(size_t size, uint8_t first) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// A fake PLC with inputs (byte i = 0x10 + i), flags (0x80 + i) and DB10 (0x30 + i, 100 bytes).
struct ValuesPlc {
    ValuesPlc() {
        plc.memories = {{"I", counting(64, 0x10)},
                        {"M", counting(64, 0x80)},
                        {"DB10", counting(100, 0x30)}};
    }

    ValuesRead read(const Lines& lines) {
        for (const std::string& line : lines) {
            ValueChannel channel;
            std::string failure;
            EXPECT_TRUE(parseChannelLine(line, channel, failure)) << line << ": " << failure;
            channels.push_back(channel);
        }
        ValuesRead read;
        {
            testing::FakePlcClient client(plc);
            plc.calls.clear();
            read = readValueSpans(client, channels, planReads(channels, client.itemCost()));
        }
        plc.calls.pop_back();  // the fake's release
        return read;
    }

    // Each channel's first byte as read, or "refused" and the refusal's text.
    Lines values(const ValuesRead& read) const {
        Lines texts;
        for (const ChannelBytes& found : channelBytes(channels, read)) {
            texts.push_back(found.bytes != nullptr ? std::to_string(*found.bytes)
                                                   : "refused " + answerText(*found.refused));
        }
        return texts;
    }

    testing::FakePlc plc;
    std::vector<ValueChannel> channels;
};

const Lines threeMemories = {"DB10.DBW4:INT 'Setpoint'", "IB3 'Input'", "M1.2 'Flag'",
                             "DB10.DBX8.1 'Bit'"};

TEST(ReadValueSpans, ReadsSeveralMemoriesInOneRequest) {
    ValuesPlc fake;
    const ValuesRead read = fake.read(threeMemories);
    EXPECT_EQ(fake.plc.calls, (Lines{"readItems I 3 1, M 1 1, DB10 4 5"}));
    EXPECT_TRUE(read.failure.done());
    ASSERT_EQ(read.requests.size(), 1U);
    EXPECT_EQ(read.requests[0].items.size(), 3U);
    EXPECT_EQ(fake.values(read), (Lines{"52", "19", "129", "56"}));
}

TEST(ReadValueSpans, ARefusedItemLeavesOutOnlyTheChannelsItHolds) {
    struct Case {
        const char* what;
        Lines lines;
        Lines values;
        Lines calls;
    };
    const Case cases[] = {
        {"a data block that does not exist",
         {"DB99.DBW0:INT 'Gone'", "IB3 'Input'", "DB99.DBB4 'Gone too'"},
         {"refused no such item", "19", "refused no such item"},
         {"readItems I 3 1, DB99 0 5"}},
        {"an address beyond the block's end, merged with one inside: read again alone",
         {"DB10.DBW96:INT 'Last'", "DB10.DBW100:INT 'Beyond'", "IB3 'Input'"},
         {"144", "refused out of range", "19"},
         {"readItems I 3 1, DB10 96 6", "readItems DB10 96 2, DB10 100 2"}},
        {"a byte inside a channel past the end: its own item's byte, whichever line comes first",
         {"DB10.DBB99 'Last byte'", "DB10.DBD97:DINT 'Over end'"},
         {"147", "refused out of range"},
         {"readItems DB10 97 4", "readItems DB10 99 1, DB10 97 4"}},
        {"a word inside a channel past the end, neither there: both refused",
         {"DB10.DBD98:DINT 'A'", "DB10.DBW100:INT 'B'"},
         {"refused out of range", "refused out of range"},
         {"readItems DB10 98 4", "readItems DB10 98 4, DB10 100 2"}},
        {"a span beyond the end holding one channel is not read again",
         {"DB10.DBW200:INT 'Beyond'", "IB3 'Input'"},
         {"refused out of range", "19"},
         {"readItems I 3 1, DB10 200 2"}},
    };
    for (const Case& c : cases) {
        ValuesPlc fake;
        const ValuesRead read = fake.read(c.lines);
        EXPECT_TRUE(read.failure.done()) << c.what;
        EXPECT_EQ(fake.values(read), c.values) << c.what;
        EXPECT_EQ(fake.plc.calls, c.calls) << c.what;
    }
}

TEST(ReadValueSpans, AFailureOfTheListReadEndsTheReadWithoutReadingAgain) {
    ValuesPlc fake;
    fake.plc.answers["readItems"] = connectionTimedOut;
    // one channel past the block's end, merged with one inside: no second read after a failure
    const ValuesRead read = fake.read({"DB10.DBW96:INT 'Last'", "DB10.DBW100:INT 'Beyond'"});
    EXPECT_EQ(read.failure.status, PlcStatus::TimedOut);
    EXPECT_EQ(read.failure.text, "TCP : Connection timed out");
    EXPECT_EQ(fake.plc.calls, (Lines{"readItems DB10 96 6"}));
}

}  // namespace
}  // namespace ludmark
