#pragma once
// Reads the bytes of every value channel of a profile, wherever they lie, in the fewest
// multi-item requests (see read_plan.h); item by item with the single reads when the PLC refuses
// multi-item reads. An item the PLC refuses leaves out only the channels whose bytes it holds.

#include <cstdint>
#include <vector>

#include "plc/plc_client.h"
#include "plc/read_plan.h"

namespace ludmark {

// One request sent: its items, each with the PLC's code for it, and the code of the request as a
// whole (0, or why no item was read).
struct SentRequest {
    struct Item {
        ReadSpan span;
        int code = 0;
    };
    std::vector<Item> items;
    int code = 0;
    bool single = false;  // a single read (Cli_EBRead, Cli_DBRead, ...), not Cli_ReadMultiVars
};

// The bytes of one span, or the code the PLC refused (a piece of) it with.
struct SpanBytes {
    ReadSpan span;
    std::vector<uint8_t> bytes;
    int code = 0;
};

// Where one channel's value comes from: the first byte of its value in a span that was read,
// or, when none was, the code of the refused span that holds it.
struct ChannelBytes {
    const uint8_t* bytes = nullptr;
    int code = 0;
};

struct ValuesRead {
    // The code of a request that failed as a whole (the connection, a broken answer); then the
    // rest is what was read before it and nothing is reported.
    int code = 0;
    bool singleReads = false;  // the PLC refused multi-item reads: the items went one by one
    std::vector<SentRequest> requests;
    std::vector<SpanBytes> spans;
};

// Reads the spans of `plan`. A span of several channels refused as out of range is read again
// channel by channel, so that one address beyond a block's end leaves out only its own channel.
ValuesRead readValueSpans(PlcClient& client, const std::vector<ValueChannel>& channels,
                          const ReadPlan& plan, int32_t pduLength);
// Where each channel's bytes lie in `read`, in the order of the channels.
std::vector<ChannelBytes> channelBytes(const std::vector<ValueChannel>& channels,
                                       const ValuesRead& read);

}  // namespace ludmark
