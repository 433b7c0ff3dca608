#pragma once
// How the value channels of a profile are read in the fewest multi-item requests: the bytes
// each channel needs, merged into spans per memory, then packed into Cli_ReadMultiVars calls
// whose request and answer both fit the negotiated PDU.

#include <cstdint>
#include <vector>

#include "values/value_channel.h"

namespace ludmark {

// Snap7 sends at most this many items in one Cli_ReadMultiVars call.
constexpr int32_t maxItemsPerRequest = 20;
// A second item costs 12 bytes in the request and 4 in the answer; a gap between two spans of
// fewer bytes than that is cheaper read along than asked for separately.
constexpr int32_t itemCost = 12 + 4;

// One Cli_ReadMultiVars call: its items, each a piece of one span.
struct ReadCall {
    std::vector<ReadSpan> items;
    std::vector<size_t> spans;  // for each item, the index of the span it is cut from
};

struct ReadPlan {
    std::vector<ReadSpan> spans;  // merged, by memory and start; what the trace dumps
    std::vector<ReadCall> calls;  // the spans packed, each piece inside its span
};

// The bytes of each channel's value; a BOOL's span is its byte.
std::vector<ReadSpan> channelSpans(const std::vector<ValueChannel>& channels);
// The spans grouped by memory (area and data block), ordered by start, with overlapping and
// adjacent spans joined and two spans merged when fewer than itemCost bytes lie between them.
std::vector<ReadSpan> mergeSpans(std::vector<ReadSpan> spans);
// The spans in order, packed into as few calls as Snap7 and the PDU allow: at most
// maxItemsPerRequest items and 10 + 2 + 12 per item bytes of request, and 14 + per item 4 +
// its bytes padded to even of answer, both within pduLength. A span that does not fit the room
// left in a call fills it and goes on in the next, cut at an even byte. No call for no spans; a
// PDU too small for one item of one byte gives no calls either.
std::vector<ReadCall> packSpans(const std::vector<ReadSpan>& spans, int32_t pduLength);
// The spans of the channels, merged and packed for pduLength.
ReadPlan planReads(const std::vector<ValueChannel>& channels, int32_t pduLength);
// Bytes of the request and of the answer of one call as Snap7 and the PLC build them.
int32_t requestBytes(const ReadCall& call);
int32_t answerBytes(const ReadCall& call);

}  // namespace ludmark
