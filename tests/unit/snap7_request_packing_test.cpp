#include "plc/snap7/request_packing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/spans.h"

namespace ludmark {
namespace {

constexpr MemoryArea I = MemoryArea::Inputs;
constexpr MemoryArea M = MemoryArea::Flags;
constexpr MemoryArea DB = MemoryArea::DataBlock;

using testing::show;

std::vector<std::vector<std::string>> show(const std::vector<ReadCall>& calls) {
    std::vector<std::vector<std::string>> texts;
    for (const ReadCall& call : calls) texts.push_back(show(call.items));
    return texts;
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
        {"spans of several memories in one call", 480,
         {{I, 0, 64, 2}, {MemoryArea::Outputs, 0, 4, 1}, {M, 0, 3, 1}, {DB, 10, 2, 2}},
         {{"I 64+2", "Q 4+1", "M 3+1", "DB10 2+2"}}},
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

}  // namespace
}  // namespace ludmark
