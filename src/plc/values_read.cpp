#include "plc/values_read.h"

#include <algorithm>

#include "base/text.h"
#include "plc/connection.h"
#include "plc/refusal_advice.h"
#include "report/result_writer.h"
#include "report/trace_log.h"
#include "values/own_channels.h"
#include "values/value_text.h"

namespace ludmark {
namespace {

// Snap7's codes for an item the PLC answered with a refusal (its CpuError results): the PLC
// has been heard, so the other items stand. Any other code is a failure of the connection or of
// the answer, after which nothing read can be trusted to follow.
bool isRefusal(int code) {
    constexpr int refusals[] = {
        0x00700000,  // errCliSizeOverPDU
        0x00900000,  // errCliAddressOutOfRange
        0x00A00000,  // errCliInvalidTransportSize
        0x00C00000,  // errCliItemNotAvailable
        0x00D00000,  // errCliInvalidValue
        0x01400000,  // errCliFunNotAvailable
        0x01D00000,  // errCliNeedPassword
        0x01E00000,  // errCliInvalidPassword
        0x02300000,  // errCliFunctionRefused
    };
    return std::find(std::begin(refusals), std::end(refusals), code) != std::end(refusals);
}

int readRange(PlcClient& client, const ReadSpan& item, uint8_t* buffer) {
    switch (item.memory) {
        case MemoryArea::Inputs: return client.ebRead(item.start, item.count, buffer);
        case MemoryArea::Outputs: return client.abRead(item.start, item.count, buffer);
        case MemoryArea::Flags: return client.mbRead(item.start, item.count, buffer);
        case MemoryArea::DataBlock:
            return client.dbRead(item.dbNumber, item.start, item.count, buffer);
    }
    return 0;
}

bool sameSpan(const ReadSpan& left, const ReadSpan& right) {
    return left.memory == right.memory && left.dbNumber == right.dbNumber &&
           left.start == right.start && left.count == right.count;
}

// Sends the calls of the spans from `first` on: one multi-item request each, or, once the PLC
// has refused those, one single read per item. Each item's bytes and result go to the span it was
// cut from. Stops at the first failure of a request as a whole, leaving its code in read.code.
class SpanReader {
public:
    SpanReader(PlcClient& client, ValuesRead& read) : client_(client), read_(read) {}

    void send(const std::vector<ReadCall>& calls, size_t first) {
        for (const ReadCall& call : calls) {
            if (read_.code != 0) return;
            if (!read_.singleReads && sendTogether(call, first)) continue;
            for (size_t i = 0; i < call.items.size(); ++i) {
                if (read_.code == 0) sendAlone(call.items[i], spanOf(call, i, first));
            }
        }
    }

private:
    SpanBytes& spanOf(const ReadCall& call, size_t item, size_t first) {
        return read_.spans[first + call.spans[item]];
    }

    static uint8_t* target(SpanBytes& span, const ReadSpan& piece) {
        return span.bytes.data() + (piece.start - span.span.start);
    }

    // False when the PLC refused the request as a function it does not offer.
    bool sendTogether(const ReadCall& call, size_t first) {
        std::vector<ReadItem> items;
        items.reserve(call.items.size());
        for (size_t i = 0; i < call.items.size(); ++i) {
            const ReadSpan& piece = call.items[i];
            items.push_back({piece.memory, piece.dbNumber, piece.start, piece.count,
                             target(spanOf(call, i, first), piece)});
        }
        const int code = client_.readMultiVars(items);
        SentRequest& sent = read_.requests.emplace_back();
        sent.code = code;
        for (size_t i = 0; i < items.size(); ++i) {
            sent.items.push_back({call.items[i], code == 0 ? items[i].result : code});
        }
        if (code == functionNotAvailableCode) {
            read_.singleReads = true;
            return false;
        }
        if (code != 0 && !isRefusal(code)) {
            read_.code = code;
            return true;
        }
        // A request refused as a whole (an error in the answer's header) refuses its items with
        // it; what the other requests read stands.
        for (size_t i = 0; i < items.size(); ++i) {
            settle(spanOf(call, i, first), code != 0 ? code : items[i].result, code != 0);
        }
        return true;
    }

    void sendAlone(const ReadSpan& piece, SpanBytes& span) {
        if (read_.accessRefused) {
            settle(span, functionNotAvailableCode, false);
            return;
        }
        const int code = readRange(client_, piece, target(span, piece));
        SentRequest& sent = read_.requests.emplace_back();
        sent.code = isRefusal(code) ? 0 : code;
        sent.single = true;
        sent.items.push_back({piece, code});
        if (code != 0 && !isRefusal(code)) {
            read_.code = code;
            return;
        }
        // A single read has no item of its own to refuse: the function itself is refused.
        if (code == functionNotAvailableCode) read_.accessRefused = true;
        settle(span, code, false);
    }

    // A span is refused with the code of its first refused piece.
    static void settle(SpanBytes& span, int code, bool wholeRequest) {
        if (span.code != 0 || code == 0) return;
        span.code = code;
        span.wholeRequest = wholeRequest;
    }

    PlcClient& client_;
    ValuesRead& read_;
};

const std::string valuesOperation = "Values-Read";

std::string memoryName(const ReadSpan& span) {
    switch (span.memory) {
        case MemoryArea::Inputs: return "Inputs";
        case MemoryArea::Outputs: return "Outputs";
        case MemoryArea::Flags: return "Markers";
        case MemoryArea::DataBlock: break;
    }
    return "DB" + integerToText(span.dbNumber);
}

std::string spanText(const ReadSpan& span) {
    return memoryName(span) + ": Start=" + integerToText(span.start) +
           ", Size=" + integerToText(span.count);
}

std::string singleReadName(MemoryArea memory) {
    switch (memory) {
        case MemoryArea::Inputs: return "Cli_EBRead";
        case MemoryArea::Outputs: return "Cli_ABRead";
        case MemoryArea::Flags: return "Cli_MBRead";
        case MemoryArea::DataBlock: break;
    }
    return "Cli_DBRead";
}

// Each request as it went: its items and their results; where the PLC refused multi-item
// reads, that the items follow one by one.
void traceRequests(Reporter& reporter, PlcClient& client, const ValuesRead& read) {
    bool refusalTraced = false;
    for (size_t i = 0; i < read.requests.size(); ++i) {
        const SentRequest& request = read.requests[i];
        std::string line = "SPS Request " + integerToText(static_cast<int64_t>(i + 1)) + ": ";
        line += request.single ? singleReadName(request.items.front().span.memory)
                               : "Cli_ReadMultiVars, " +
                                     integerToText(static_cast<int64_t>(request.items.size())) +
                                     " items";
        if (request.code != 0) {
            traceLine(reporter, line + " --> " + plcErrorText(client, request.code));
        } else {
            traceLine(reporter, line);
            for (const SentRequest::Item& item : request.items) {
                traceLine(reporter, "SPS Item " + spanText(item.span) +
                                        (item.code == 0 ? ": OK"
                                                        : " --> " + plcErrorText(client, item.code)));
            }
        }
        if (request.code == functionNotAvailableCode && !refusalTraced) {
            traceLine(reporter, "SPS Values: the PLC refuses multi-item reads: reading item by item");
            refusalTraced = true;
        }
    }
    if (read.accessRefused) {
        traceLine(reporter, "SPS Values: the PLC refuses reads as such: no further request sent");
    }
}

// Why the PLC gave no bytes for a channel: the library's text and what to change, where the
// refusal is one an administrator can mend. A request refused as a whole, for a reason the
// library does not name, says nothing of the data block its items asked for.
std::string refusalText(PlcClient& client, const ChannelBytes& refused) {
    const std::string text = plcErrorText(client, refused.code);
    if (refused.code < 0 || (refused.wholeRequest && refused.code == functionRefusedCode)) {
        return text;
    }
    const std::string advice = refusalAdvice(valuesOperation, trimText(client.errorText(refused.code)), 0);
    return advice.empty() ? text : text + ": " + advice;
}

void addSpans(ValuesRead& read, const std::vector<ReadSpan>& spans) {
    for (const ReadSpan& span : spans) {
        read.spans.push_back({span, std::vector<uint8_t>(static_cast<size_t>(span.count)), 0});
    }
}

}  // namespace

ValuesRead readValueSpans(PlcClient& client, const std::vector<ValueChannel>& channels,
                          const ReadPlan& plan, int32_t pduLength) {
    ValuesRead read;
    SpanReader reader(client, read);
    addSpans(read, plan.spans);
    read.firstAlone = read.spans.size();
    reader.send(plan.calls, 0);
    if (read.code != 0) return read;

    // Merging put channels side by side in one item: where the PLC refused such an item as out
    // of range, each of its channels gets an item of its own, so the others are reported.
    std::vector<ReadSpan> alone;
    for (const ValueChannel& channel : channels) {
        const auto refused = std::find_if(read.spans.begin(), read.spans.end(), [&](const SpanBytes& span) {
            return span.code == addressOutOfRangeCode && liesInside(channel, span.span);
        });
        if (refused == read.spans.end()) continue;
        const auto carried = std::count_if(channels.begin(), channels.end(), [&](const ValueChannel& other) {
            return liesInside(other, refused->span);
        });
        const ReadSpan own = channelSpans({channel}).front();
        const bool listed = std::any_of(alone.begin(), alone.end(), [&](const ReadSpan& span) {
            return sameSpan(span, own);
        });
        if (carried > 1 && !listed) alone.push_back(own);
    }
    if (alone.empty()) return read;
    addSpans(read, alone);
    reader.send(packSpans(alone, pduLength), read.firstAlone);
    return read;
}

std::vector<ChannelBytes> channelBytes(const std::vector<ValueChannel>& channels,
                                       const ValuesRead& read) {
    std::vector<ChannelBytes> found(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        const ReadSpan own = channelSpans({channels[i]}).front();
        const SpanBytes* from = nullptr;
        for (size_t s = read.firstAlone; s < read.spans.size() && from == nullptr; ++s) {
            if (sameSpan(read.spans[s].span, own)) from = &read.spans[s];
        }
        for (size_t s = 0; s < read.firstAlone && from == nullptr; ++s) {
            if (liesInside(channels[i], read.spans[s].span)) from = &read.spans[s];
        }
        if (from == nullptr) continue;  // never: every channel lies in a span of the plan
        if (from->code == 0) {
            found[i].bytes = from->bytes.data() + (channels[i].byte - from->span.start);
        } else {
            found[i].code = from->code;
            found[i].wholeRequest = from->wholeRequest;
        }
    }
    return found;
}

bool checkValuesRequest(Reporter& reporter, const std::vector<ValueChannel>& channels) {
    std::string problem;
    if (channels.empty()) {
        problem = "the profile has no channel line: write the values to read as Channel....: lines";
    } else if (channels.size() > maxValueChannels) {
        problem = tooManyValueChannelsText(channels.size());
    }
    if (!problem.empty()) reportOperationError(reporter, valuesOperation, problem, Fault::Input);
    return problem.empty();
}

std::vector<MissingChannel> readAllValues(Platform& platform, Reporter& reporter,
                                          PlcSession& session,
                                          const std::vector<ValueChannel>& channels,
                                          int64_t connectStart) {
    PlcClient& client = *session.client;
    if (session.lostConnectionCode != 0) {
        checkOutcome(reporter, client, session.lostConnectionCode, valuesOperation);
        return {};
    }
    const int32_t pduLength = client.negotiatedPduLength();
    const ReadPlan plan = planReads(channels, pduLength);
    traceLine(reporter, "SPS Get Values: " + integerToText(static_cast<int64_t>(channels.size())) +
                            " channels, " +
                            integerToText(static_cast<int64_t>(plan.spans.size())) + " spans");
    const ValuesRead read = readValueSpans(client, channels, plan, pduLength);
    const int64_t readTime = platform.steadyMilliseconds() - connectStart;
    traceRequests(reporter, client, read);
    if (read.code != 0) {
        checkOutcome(reporter, client, read.code, valuesOperation);
        return {};
    }
    const size_t requests = read.requests.size();
    traceLine(reporter, "SPS " + valuesOperation + ": " +
                            integerToText(static_cast<int64_t>(requests)) +
                            (requests == 1 ? " request sent" : " requests sent"));

    // Every value is decoded, or found missing, before the first channel is written.
    const std::vector<ChannelBytes> found = channelBytes(channels, read);
    std::vector<ChannelSource> sources;
    sources.reserve(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        sources.push_back({&channels[i], found[i].bytes,
                           found[i].bytes == nullptr ? refusalText(client, found[i]) : ""});
    }
    const DecodedValues decoded = decodeValues(sources);
    const bool anyRead = std::any_of(read.spans.begin(), read.spans.end(),
                                     [](const SpanBytes& span) { return span.code == 0; });
    if (!anyRead) {
        // The first refusal stands for all, with what to change where there is advice for it.
        const auto refused = std::find_if(found.begin(), found.end(),
                                          [](const ChannelBytes& each) { return each.code != 0; });
        checkOutcome(reporter, client, refused == found.end() ? 0 : refused->code, valuesOperation);
        return {};
    }

    reportMissingChannels(reporter, decoded.missing);
    reportChannel(reporter, valuesReadChannelName,
                  integerToText(static_cast<int64_t>(decoded.values.size())), "");
    reportChannel(reporter, readTimeChannelName, integerToText(readTime), millisecondsUnit);
    reportValueChannels(reporter, decoded.values);
    for (const SpanBytes& span : read.spans) {
        if (span.code != 0) continue;
        traceLine(reporter, "SPS Span " + spanText(span.span));
        traceDump(reporter, span.bytes.data(), span.span.count);
    }
    if (reporter.trace.on()) {
        for (const ValueChannel& channel : channels) {
            traceLine(reporter, "SPS Value " + channel.name + ": " + valueTraceText(channel, decoded));
        }
    }
    return decoded.missing;
}

}  // namespace ludmark
