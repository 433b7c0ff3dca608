#pragma once
// Reads the bytes of every value channel of a profile, wherever they lie, as the merged spans
// of read_plan.h in one list read of the client. An item the PLC refuses leaves out only the
// channels whose bytes it holds.

#include <cstdint>
#include <string>
#include <vector>

#include "plc/cpu_state.h"
#include "plc/plc_client.h"
#include "plc/plc_session.h"
#include "plc/read_plan.h"
#include "report/reporter.h"

namespace ludmark {

// The bytes of one span, or how the PLC refused (a piece of) it.
struct SpanBytes {
    ReadSpan span;
    std::vector<uint8_t> bytes;
    PlcAnswer answer;
};

// Where one channel's value comes from: the first byte of its value in the span that was read
// for it, or, when that span was refused, the refusal.
struct ChannelBytes {
    const uint8_t* bytes = nullptr;
    const PlcAnswer* refused = nullptr;
};

struct ValuesRead {
    // A failure that ended the read (the connection, a broken answer); then the rest is what was
    // read before it and nothing is reported.
    PlcAnswer failure;
    std::vector<SentRequest> requests;
    // The merged spans of the plan, then from firstAlone on the channels' own spans read again
    // where a merged span was refused as out of range.
    std::vector<SpanBytes> spans;
    size_t firstAlone = 0;
};

// Reads the merged `spans` of the channels. A span of several channels refused as out of range
// is read again channel by channel, so that one address beyond a block's end leaves out only
// its own channel. A request the PLC refuses as a whole leaves out the spans it held; the other
// requests stand.
ValuesRead readValueSpans(PlcClient& client, const std::vector<ValueChannel>& channels,
                          const std::vector<ReadSpan>& spans);
// Where each channel's bytes lie in `read`, in the order of the channels: in the span read for it
// alone where there is one, otherwise in the merged span that holds it.
std::vector<ChannelBytes> channelBytes(const std::vector<ValueChannel>& channels,
                                       const ValuesRead& read);

// Whether a profile's `channelCount` channel lines can make a Values run; when there are none,
// or more than a result shows beside the run's own two, the run's one error entry has been
// traced and reported instead.
bool checkValuesRequest(Reporter& reporter, size_t channelCount);
// The Values request of a connected run: reads every channel, reports the run's channels
// "Values read" and "Read time" (from `connectStart` on the platform's steady clock to the
// last answer), the CPU's mode where the run checked it (`mode`), the values and, before them,
// the channels it leaves out; traces each request
// with its items, each span read and each value. Returns the channels left out, for the closing
// message. A read that fails as a whole, or gets no item, is the run's one error entry.
std::vector<MissingChannel> readAllValues(Platform& platform, Reporter& reporter,
                                          PlcSession& session,
                                          const std::vector<ValueChannel>& channels,
                                          const ModeReading& mode, int64_t connectStart);

}  // namespace ludmark
