/*
 * Tests the read planning. channelSpans turns each parsed channel into a byte span of its memory,
 * and mergeSpans joins spans of one memory when the gap between them costs less than another item.
 * planReads runs both steps over a list of channels. Results are compared through show, which
 * renders each span as memory, start and length. Merged spans come out ordered by memory (inputs,
 * outputs, flags, then data blocks by number) and by start, whatever order the input had.
 */
#include "plc/read_plan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/channels.h"
#include "support/spans.h"
#include "values/channel_line.h"

namespace ludmark {
namespace {

// Short aliases keep the span tables readable: each ReadSpan literal below is area, block number
// (0 outside data blocks), start byte and length.
constexpr MemoryArea I = MemoryArea::Inputs;
constexpr MemoryArea Q = MemoryArea::Outputs;
constexpr MemoryArea M = MemoryArea::Flags;
constexpr MemoryArea DB = MemoryArea::DataBlock;

using testing::show;

using testing::channelOf;

// What a further item costs the clients of these tests.
constexpr int32_t itemCost = 16;

// The expected spans show the byte count of each type: REAL 4, INT 2, LREAL 8 and a bit 1. A V
// address such as V2.7 becomes byte 2 of DB1.
TEST(ChannelSpans, EachChannelNeedsTheBytesOfItsTypeABoolItsByte) {
    const std::vector<ValueChannel> channels = {
        channelOf("DB10.DBD4:REAL 'Level'"), channelOf("I0.3 'Pump'"),
        channelOf("QW4:INT 'Valve'"),       channelOf("MB20:LREAL 'Energy'"),
        channelOf("V2.7 'Burner'"),
    };
    EXPECT_EQ(show(channelSpans(channels)),
              (std::vector<std::string>{"DB10 4+4", "I 0+1", "Q 4+2", "M 20+8", "DB1 2+1"}));
}

// Worked: spans 0+4 and 19+2 leave bytes 4 to 18 unread, a 15-byte gap under itemCost 16, so one
// span 0+21 is cheaper. At start 20 the gap is 16, no cheaper than a second item, so both spans
// stay.
TEST(MergeSpans, JoinsSpansOfOneMemoryWhoseGapCostsLessThanASecondItem) {
    struct Case {
        const char* what;
        std::vector<ReadSpan> spans;
        std::vector<std::string> merged;
    };
    const Case cases[] = {
        {"a gap of 15 bytes is read along", {{DB, 10, 0, 4}, {DB, 10, 19, 2}}, {"DB10 0+21"}},
        {"a gap of 16 bytes costs as much as an item", {{DB, 10, 0, 4}, {DB, 10, 20, 2}},
         {"DB10 0+4", "DB10 20+2"}},
        {"adjacent spans", {{M, 0, 0, 2}, {M, 0, 2, 2}}, {"M 0+4"}},
        {"a span inside another", {{M, 0, 0, 8}, {M, 0, 2, 2}}, {"M 0+8"}},
        {"bits of one byte", {{I, 0, 3, 1}, {I, 0, 3, 1}, {I, 0, 3, 1}}, {"I 3+1"}},
        {"another data block is another memory", {{DB, 10, 0, 2}, {DB, 11, 2, 2}},
         {"DB10 0+2", "DB11 2+2"}},
        {"inputs and outputs at the same bytes", {{Q, 0, 0, 2}, {I, 0, 0, 2}}, {"I 0+2", "Q 0+2"}},
        {"in any order of the lines",
         {{DB, 30, 40, 2}, {I, 0, 9, 1}, {DB, 30, 0, 4}, {I, 0, 0, 2}, {DB, 30, 19, 4}},
         {"I 0+10", "DB30 0+23", "DB30 40+2"}},
        {"a chain of short gaps", {{M, 0, 0, 1}, {M, 0, 16, 1}, {M, 0, 32, 1}}, {"M 0+33"}},
        // Values read by name all start at byte 0 of their own member: never one item.
        {"members of one block read by name",
         {{DB, 1, 0, 4, "\"Tank\".Level"}, {DB, 1, 0, 1, "\"Tank\".Running"},
          {DB, 1, 0, 4, "\"Tank\".Level"}},
         {"DB1 \"Tank\".Level 0+4", "DB1 \"Tank\".Running 0+1"}},
        {"no spans", {}, {}},
    };
    // Each case streams its description into a failure, so a broken case names itself.
    for (const Case& c : cases) EXPECT_EQ(show(mergeSpans(c.spans, itemCost)), c.merged) << c.what;
}

TEST(PlanReads, MergesTheChannelsOfSeveralMemories) {
    const std::vector<ValueChannel> channels = {
        channelOf("DB30.DBD0:REAL 'Level'"), channelOf("IW64:INT 'Pressure'"),
        channelOf("Q4.0 'Pump'"),           channelOf("M3.2 'Alarm'"),
        channelOf("DB30.DBD14:DINT 'Batches'"), channelOf("DB10.DBW2:INT 'Setpoint'"),
    };
    // The DB30 spans 0+4 and 14+4 leave a 10-byte gap and merge to 0+18. DB10 stays apart because
    // another block is another memory.
    EXPECT_EQ(show(planReads(channels, itemCost)),
              (std::vector<std::string>{"I 64+2", "Q 4+1", "M 3+1", "DB10 2+2", "DB30 0+18"}));
}

}  // namespace
}  // namespace ludmark
