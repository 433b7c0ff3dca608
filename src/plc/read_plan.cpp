#include "plc/read_plan.h"

#include <algorithm>
#include <tuple>

namespace ludmark {
namespace {

bool sameMemory(const ReadSpan& left, const ReadSpan& right) {
    return left.memory == right.memory && left.dbNumber == right.dbNumber &&
           left.symbol == right.symbol;
}

int64_t endOf(const ReadSpan& span) { return int64_t{span.start} + span.count; }

}  // namespace

std::vector<ReadSpan> channelSpans(const std::vector<ValueChannel>& channels) {
    std::vector<ReadSpan> spans;
    spans.reserve(channels.size());
    for (const ValueChannel& channel : channels) {
        const int32_t dbNumber = channel.memory == MemoryArea::DataBlock ? channel.dbNumber : 0;
        spans.push_back({channel.memory, dbNumber, channel.byte, channel.size, channel.symbol});
    }
    return spans;
}

std::vector<ReadSpan> mergeSpans(std::vector<ReadSpan> spans, int32_t itemCost) {
    std::sort(spans.begin(), spans.end(), [](const ReadSpan& left, const ReadSpan& right) {
        return std::tie(left.memory, left.dbNumber, left.symbol, left.start) <
               std::tie(right.memory, right.dbNumber, right.symbol, right.start);
    });
    std::vector<ReadSpan> merged;
    for (const ReadSpan& span : spans) {
        if (!merged.empty() && sameMemory(merged.back(), span) &&
            span.start - endOf(merged.back()) < itemCost) {
            ReadSpan& last = merged.back();
            last.count = static_cast<int32_t>(std::max(endOf(last), endOf(span)) - last.start);
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

std::vector<ReadSpan> planReads(const std::vector<ValueChannel>& channels, int32_t itemCost) {
    return mergeSpans(channelSpans(channels), itemCost);
}

}  // namespace ludmark
