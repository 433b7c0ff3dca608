#pragma once
// How Snap7 carries a list of spans: Cli_ReadMultiVars requests of at most 20 items, each
// request and its answer within the negotiated PDU.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "values/read_span.h"

namespace ludmark {

// Snap7 sends at most this many items in one Cli_ReadMultiVars call.
constexpr int32_t maxItemsPerRequest = 20;
// A further item costs 12 bytes in the request and 4 in the answer.
constexpr int32_t itemCost = 12 + 4;

// One Cli_ReadMultiVars call: its items, each a piece of one span.
struct ReadCall {
    std::vector<ReadSpan> items;
    std::vector<size_t> spans;  // for each item, the index of the span it is cut from
};

// The spans in order, packed into as few calls as Snap7 and the PDU allow: at most
// maxItemsPerRequest items and 10 + 2 + 12 per item bytes of request, and 14 + per item 4 +
// its bytes padded to even of answer, both within pduLength. A span that does not fit the room
// left in a call fills it and goes on in the next, cut at an even byte. No call for no spans; a
// PDU too small for one item of one byte gives no calls either.
std::vector<ReadCall> packSpans(const std::vector<ReadSpan>& spans, int32_t pduLength);
// Bytes of the request and of the answer of one call as Snap7 and the PLC build them.
int32_t requestBytes(const ReadCall& call);
int32_t answerBytes(const ReadCall& call);

}  // namespace ludmark
