#pragma once
// Reads the bytes of every value channel of a profile, wherever they lie, in the fewest
// multi-item requests (see read_plan.h); item by item with the single reads when the PLC refuses
// multi-item reads. An item the PLC refuses leaves out only the channels whose bytes it holds.

#include <cstdint>
#include <string>
#include <vector>

#include "plc/plc_client.h"
#include "plc/plc_session.h"
#include "plc/read_plan.h"
#include "report/reporter.h"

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
    bool wholeRequest = false;  // refused with the request it was sent in, not as an item
};

// Where one channel's value comes from: the first byte of its value in the span that was read
// for it, or, when that span was refused, its code.
struct ChannelBytes {
    const uint8_t* bytes = nullptr;
    int code = 0;
    bool wholeRequest = false;
};

struct ValuesRead {
    // The code of a request that failed as a whole (the connection, a broken answer); then the
    // rest is what was read before it and nothing is reported.
    int code = 0;
    bool singleReads = false;  // the PLC refused multi-item reads: the items went one by one
    // A single read too was refused as a function the PLC does not offer: the PLC refuses reads
    // as such (PUT/GET access off), and the items after it were not sent.
    bool accessRefused = false;
    std::vector<SentRequest> requests;
    // The merged spans of the plan, then from firstAlone on the channels' own spans read again
    // where a merged span was refused as out of range.
    std::vector<SpanBytes> spans;
    size_t firstAlone = 0;
};

// Reads the spans of `plan`. A span of several channels refused as out of range is read again
// channel by channel, so that one address beyond a block's end leaves out only its own channel.
// A request the PLC refuses as a whole leaves out the spans it held; the other requests stand.
ValuesRead readValueSpans(PlcClient& client, const std::vector<ValueChannel>& channels,
                          const ReadPlan& plan, int32_t pduLength);
// Where each channel's bytes lie in `read`, in the order of the channels: in the span read for it
// alone where there is one, otherwise in the merged span that holds it.
std::vector<ChannelBytes> channelBytes(const std::vector<ValueChannel>& channels,
                                       const ValuesRead& read);

// Whether the channels can make a Values run; when there are none, or more than a result shows
// beside the run's own two, the run's one error entry has been traced and reported instead.
bool checkValuesRequest(Reporter& reporter, const std::vector<ValueChannel>& channels);
// The Values request of a connected run: reads every channel, reports the run's channels
// "Values read" and "Read time" (from `connectStart` on the platform's steady clock to the
// last answer), the values and, before them, the channels it leaves out; traces each request
// with its items, each span read and each value. Returns the channels left out, for the closing
// message. A read that fails as a whole, or gets no item, is the run's one error entry.
std::vector<MissingChannel> readAllValues(Platform& platform, Reporter& reporter,
                                          PlcSession& session,
                                          const std::vector<ValueChannel>& channels,
                                          int64_t connectStart);

}  // namespace ludmark
