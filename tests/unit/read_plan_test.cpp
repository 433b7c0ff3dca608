#include "plc/read_plan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/channels.h"
#include "values/channel_line.h"

namespace ludmark {
namespace {

constexpr MemoryArea I = MemoryArea::Inputs;
constexpr MemoryArea Q = MemoryArea::Outputs;
constexpr MemoryArea M = MemoryArea::Flags;
constexpr MemoryArea DB = MemoryArea::DataBlock;

std::string show(const ReadSpan& span) {
    const char* names[] = {"I", "Q", "M", "DB"};
    std::string text = names[static_cast<int>(span.memory)];
    if (span.memory == DB) text += std::to_string(span.dbNumber);
    return text + " " + std::to_string(span.start) + "+" + std::to_string(span.count);
}

std::vector<std::string> show(const std::vector<ReadSpan>& spans) {
    std::vector<std::string> texts;
    for (const ReadSpan& span : spans) texts.push_back(show(span));
    return texts;
}

std::vector<std::vector<std::string>> show(const std::vector<ReadCall>& calls) {
    std::vector<std::vector<std::string>> texts;
    for (const ReadCall& call : calls) texts.push_back(show(call.items));
    return texts;
}

using testing::channelOf;

TEST(ChannelSpans, EachChannelNeedsTheBytesOfItsTypeABoolItsByte) {
    const std::vector<ValueChannel> channels = {
        channelOf("DB10.DBD4:REAL 'Level'"), channelOf("I0.3 'Pump'"),
        channelOf("QW4:INT 'Valve'"),       channelOf("MB20:LREAL 'Energy'"),
        channelOf("V2.7 'Burner'"),
    };
    EXPECT_EQ(show(channelSpans(channels)),
              (std::vector<std::string>{"DB10 4+4", "I 0+1", "Q 4+2", "M 20+8", "DB1 2+1"}));
}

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
        {"no spans", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(mergeSpans(c.spans)), c.merged) << c.what;
}

TEST(PackSpans, FillsEachAnswerToThePduEdge) {
    // PDU 480: an answer holds 14 bytes of head, then 4 and the padded bytes of each item.
    struct Case {
        const char* what;
        int32_t pdu;
        std::vector<ReadSpan> spans;
        std::vector<std::vector<std::string>> calls;
    };
    const Case cases[] = {
        {"an answer that just fits", 480, {{DB, 20, 0, 462}}, {{"DB20 0+462"}}},
        {"one byte more goes on in a second answer", 480, {{DB, 20, 0, 463}},
         {{"DB20 0+462"}, {"DB20 462+1"}}},
        {"an odd item is padded: 14 + 4 + 460 + 4 + 2 = 484", 480,
         {{DB, 20, 0, 459}, {M, 0, 0, 1}}, {{"DB20 0+459"}, {"M 0+1"}}},
        {"padding of the last fitting item", 480, {{DB, 20, 0, 455}, {M, 0, 0, 1}},
         {{"DB20 0+455", "M 0+1"}}},
        {"a span split over three answers", 480, {{I, 0, 0, 1000}},
         {{"I 0+462"}, {"I 462+462"}, {"I 924+76"}}},
        {"a span fills the rest of an answer, cut at an even byte", 480,
         {{M, 0, 0, 301}, {DB, 20, 0, 301}},
         {{"M 0+301", "DB20 0+156"}, {"DB20 156+145"}}},
        {"PDU 240", 240, {{DB, 20, 0, 223}}, {{"DB20 0+222"}, {"DB20 222+1"}}},
        {"no spans, no call", 480, {}, {}},
        {"a PDU too small for an item", 18, {{I, 0, 0, 1}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(packSpans(c.spans, c.pdu)), c.calls) << c.what;
}

TEST(PackSpans, TakesAtMostTwentyItemsAndNoMoreThanTheRequestHolds) {
    std::vector<ReadSpan> spans;
    for (int32_t i = 0; i < 41; ++i) spans.push_back({DB, 10, i * 100, 2});
    struct Case {
        int32_t pdu;
        std::vector<size_t> itemsPerCall;
    };
    // A request of n items is 12 + 12 n bytes: 19 items at PDU 240, Snap7's 20 above.
    const Case cases[] = {{480, {20, 20, 1}}, {240, {19, 19, 3}}, {960, {20, 20, 1}}};
    for (const Case& c : cases) {
        std::vector<size_t> sizes;
        for (const ReadCall& call : packSpans(spans, c.pdu)) sizes.push_back(call.items.size());
        EXPECT_EQ(sizes, c.itemsPerCall) << "PDU " << c.pdu;
    }
}

// Whatever the spans, the pieces cover each span exactly, in order, and every call's request
// and answer fit the PDU; a call is only opened when the one before has no room left.
TEST(PackSpans, EveryPieceFitsAndNothingIsLostOrReadTwice) {
    std::mt19937 random(20);
    for (int round = 0; round < 300; ++round) {
        const int32_t pdu = std::uniform_int_distribution<int32_t>(240, 960)(random);
        std::vector<ReadSpan> spans;
        const int count = std::uniform_int_distribution<int>(1, 60)(random);
        for (int i = 0; i < count; ++i) {
            const int32_t size = std::uniform_int_distribution<int32_t>(1, 700)(random);
            spans.push_back({DB, i, std::uniform_int_distribution<int32_t>(0, 1000)(random), size});
        }
        const std::vector<ReadCall> calls = packSpans(spans, pdu);

        std::vector<ReadSpan> joined;
        for (const ReadCall& call : calls) {
            ASSERT_FALSE(call.items.empty());
            ASSERT_LE(call.items.size(), 20U);
            ASSERT_LE(requestBytes(call), pdu);
            ASSERT_LE(answerBytes(call), pdu);
            ASSERT_EQ(call.spans.size(), call.items.size());
            for (size_t k = 0; k < call.items.size(); ++k) {
                const ReadSpan& item = call.items[k];
                ASSERT_GT(item.count, 0);
                // Each piece names the span it was cut from, which holds it.
                const ReadSpan& from = spans.at(call.spans[k]);
                ASSERT_EQ(from.dbNumber, item.dbNumber);
                ASSERT_GE(item.start, from.start);
                ASSERT_LE(item.start + item.count, from.start + from.count);
                if (!joined.empty() && joined.back().dbNumber == item.dbNumber &&
                    joined.back().start + joined.back().count == item.start) {
                    joined.back().count += item.count;
                } else {
                    joined.push_back(item);
                }
            }
        }
        ASSERT_EQ(show(joined), show(spans)) << "PDU " << pdu;
        for (size_t i = 1; i < calls.size(); ++i) {
            const ReadCall& before = calls[i - 1];
            const bool itemsFull = before.items.size() == 20U || requestBytes(before) + 12 > pdu;
            // The smallest piece, even a single byte, takes 4 + 2 bytes of answer.
            ASSERT_TRUE(itemsFull || answerBytes(before) + 4 + 2 > pdu)
                << "call " << i << " at PDU " << pdu << " could have taken more";
        }
    }
}

TEST(PlanReads, MergesThenPacksTheChannelsOfSeveralMemories) {
    const std::vector<ValueChannel> channels = {
        channelOf("DB30.DBD0:REAL 'Level'"), channelOf("IW64:INT 'Pressure'"),
        channelOf("Q4.0 'Pump'"),           channelOf("M3.2 'Alarm'"),
        channelOf("DB30.DBD14:DINT 'Batches'"), channelOf("DB10.DBW2:INT 'Setpoint'"),
    };
    const ReadPlan plan = planReads(channels, 480);
    EXPECT_EQ(show(plan.spans), (std::vector<std::string>{"I 64+2", "Q 4+1", "M 3+1",
                                                          "DB10 2+2", "DB30 0+18"}));
    EXPECT_EQ(show(plan.calls), (std::vector<std::vector<std::string>>{show(plan.spans)}));
}

}  // namespace
}  // namespace ludmark
