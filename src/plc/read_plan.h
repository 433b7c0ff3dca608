#pragma once
// Which spans the value channels of a profile are read in: the bytes each channel needs, merged
// into spans per memory where the gap between them costs less than a further item. The client
// packs the spans into its requests.

#include <cstdint>
#include <vector>

#include "values/value_channel.h"

namespace ludmark {

// The bytes of each channel's value; a BOOL's span is its byte.
std::vector<ReadSpan> channelSpans(const std::vector<ValueChannel>& channels);
// The spans grouped by memory (area and data block), ordered by start, with overlapping and
// adjacent spans joined and two spans merged when fewer than `itemCost` bytes lie between them.
std::vector<ReadSpan> mergeSpans(std::vector<ReadSpan> spans, int32_t itemCost);
// The spans of the channels, merged for a client whose further item costs `itemCost` bytes.
std::vector<ReadSpan> planReads(const std::vector<ValueChannel>& channels, int32_t itemCost);

}  // namespace ludmark
