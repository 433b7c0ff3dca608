#include "plc/values_read.h"

#include <gtest/gtest.h>

#include <numeric>

#include "fakes/fake_plc_client.h"
#include "values/channel_line.h"

namespace ludmark {
namespace {

using Lines = std::vector<std::string>;

constexpr int itemNotAvailable = 0x00C00000;
constexpr int connectionTimedOut = 0x0002274C;  // a TCP error, as Snap7 gives it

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

    ValuesRead read(const Lines& lines, int32_t pdu = 480) {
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
            read = readValueSpans(client, channels, planReads(channels, pdu), pdu);
        }
        plc.calls.pop_back();  // the fake's release
        return read;
    }

    // Each channel's first byte as read, or "refused <code>".
    Lines values(const ValuesRead& read) const {
        Lines texts;
        for (const ChannelBytes& found : channelBytes(channels, read)) {
            texts.push_back(found.bytes != nullptr ? std::to_string(*found.bytes)
                                                   : "refused " + std::to_string(found.code));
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
    EXPECT_EQ(fake.plc.calls, (Lines{"Cli_ReadMultiVars I 3 1, M 1 1, DB10 4 5"}));
    EXPECT_EQ(read.code, 0);
    EXPECT_FALSE(read.singleReads);
    EXPECT_EQ(fake.values(read), (Lines{"52", "19", "129", "56"}));
}

TEST(ReadValueSpans, ReadsItemByItemWhenThePlcRefusesMultiItemReads) {
    ValuesPlc fake;
    fake.plc.codes["Cli_ReadMultiVars"] = functionNotAvailableCode;
    const ValuesRead read = fake.read(threeMemories);
    EXPECT_EQ(fake.plc.calls, (Lines{"Cli_ReadMultiVars I 3 1, M 1 1, DB10 4 5",
                                     "Cli_EBRead 3 1", "Cli_MBRead 1 1", "Cli_DBRead 10 4 5"}));
    EXPECT_TRUE(read.singleReads);
    EXPECT_EQ(read.code, 0);
    EXPECT_EQ(fake.values(read), (Lines{"52", "19", "129", "56"}));
    ASSERT_EQ(read.requests.size(), 4U);
    EXPECT_EQ(read.requests[0].code, functionNotAvailableCode);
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
         {"refused 12582912", "19", "refused 12582912"},
         {"Cli_ReadMultiVars I 3 1, DB99 0 5"}},
        {"an address beyond the block's end, merged with one inside: read again alone",
         {"DB10.DBW96:INT 'Last'", "DB10.DBW100:INT 'Beyond'", "IB3 'Input'"},
         {"144", "refused 9437184", "19"},
         {"Cli_ReadMultiVars I 3 1, DB10 96 6", "Cli_ReadMultiVars DB10 96 2, DB10 100 2"}},
        {"a byte inside a channel past the end: its own item's byte, whichever line comes first",
         {"DB10.DBB99 'Last byte'", "DB10.DBD97:DINT 'Over end'"},
         {"147", "refused 9437184"},
         {"Cli_ReadMultiVars DB10 97 4", "Cli_ReadMultiVars DB10 99 1, DB10 97 4"}},
        {"a word inside a channel past the end, neither there: both refused",
         {"DB10.DBD98:DINT 'A'", "DB10.DBW100:INT 'B'"},
         {"refused 9437184", "refused 9437184"},
         {"Cli_ReadMultiVars DB10 98 4", "Cli_ReadMultiVars DB10 98 4, DB10 100 2"}},
        {"a span beyond the end holding one channel is not read again",
         {"DB10.DBW200:INT 'Beyond'", "IB3 'Input'"},
         {"refused 9437184", "19"},
         {"Cli_ReadMultiVars I 3 1, DB10 200 2"}},
    };
    for (const Case& c : cases) {
        ValuesPlc fake;
        const ValuesRead read = fake.read(c.lines);
        EXPECT_EQ(read.code, 0) << c.what;
        EXPECT_EQ(fake.values(read), c.values) << c.what;
        EXPECT_EQ(fake.plc.calls, c.calls) << c.what;
    }
}

TEST(ReadValueSpans, StopsAtARequestThatFailsAsAWhole) {
    ValuesPlc fake;
    fake.plc.codes["Cli_ReadMultiVars"] = connectionTimedOut;
    Lines lines;  // 21 flag bytes too far apart to merge: two requests
    for (int i = 0; i < 21; ++i) lines.push_back("MB" + std::to_string(20 * i) + " 'M" +
                                                 std::to_string(i) + "'");
    const ValuesRead read = fake.read(lines);
    EXPECT_EQ(read.code, connectionTimedOut);
    EXPECT_EQ(fake.plc.calls.size(), 1U) << "no request after the one that failed";
}

TEST(ReadValueSpans, AFailedSingleReadThatIsNoRefusalStopsTheRead) {
    ValuesPlc fake;
    fake.plc.codes["Cli_ReadMultiVars"] = functionNotAvailableCode;
    fake.plc.codes["Cli_MBRead"] = connectionTimedOut;
    const ValuesRead read = fake.read(threeMemories);
    EXPECT_EQ(read.code, connectionTimedOut);
    EXPECT_EQ(fake.plc.calls, (Lines{"Cli_ReadMultiVars I 3 1, M 1 1, DB10 4 5",
                                     "Cli_EBRead 3 1", "Cli_MBRead 1 1"}));
}

TEST(ReadValueSpans, ASpanSplitOverRequestsIsWholeAgain) {
    ValuesPlc fake;
    fake.plc.memories["DB20"] = std::vector<uint8_t>(1000);
    for (size_t i = 0; i < 1000; ++i) fake.plc.memories["DB20"][i] = static_cast<uint8_t>(i % 251);
    Lines lines;
    for (int i = 0; i < 48; ++i) lines.push_back("DB20.DBB" + std::to_string(14 * i) + " 'B" +
                                                 std::to_string(i) + "'");
    const ValuesRead read = fake.read(lines, 240);
    EXPECT_EQ(fake.plc.calls, (Lines{"Cli_ReadMultiVars DB20 0 222", "Cli_ReadMultiVars DB20 222 222",
                                     "Cli_ReadMultiVars DB20 444 215"}));
    Lines expected;
    for (int i = 0; i < 48; ++i) expected.push_back(std::to_string(14 * i % 251));
    EXPECT_EQ(fake.values(read), expected);
}

}  // namespace
}  // namespace ludmark
