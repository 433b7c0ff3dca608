#include "plc/values_read.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/text.h"
#include "plc/connection.h"
#include "plc/outcome.h"
#include "report/result_writer.h"
#include "report/trace_log.h"
#include "values/own_channels.h"
#include "values/value_text.h"

namespace ludmark {
namespace {

bool sameSpan(const ReadSpan& left, const ReadSpan& right) {
    return left.memory == right.memory && left.dbNumber == right.dbNumber &&
           left.start == right.start && left.count == right.count && left.symbol == right.symbol;
}

// Reads the spans from `first` on in one list read; each span's bytes and answer go to it. A
// failure that ended the read is left in read.failure.
void readSpans(PlcClient& client, ValuesRead& read, size_t first) {
    std::vector<ReadItem> items;
    items.reserve(read.spans.size() - first);
    for (size_t s = first; s < read.spans.size(); ++s) {
        items.push_back({read.spans[s].span, read.spans[s].bytes.data(), {}});
    }
    ItemsRead sent = client.readItems(items);
    for (size_t i = 0; i < items.size(); ++i) {
        read.spans[first + i].answer = std::move(items[i].answer);
    }
    read.requests.insert(read.requests.end(), std::make_move_iterator(sent.requests.begin()),
                         std::make_move_iterator(sent.requests.end()));
    read.failure = std::move(sent.failure);
}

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
    if (!span.symbol.empty()) return span.symbol + ": Size=" + integerToText(span.count);
    return memoryName(span) + ": Start=" + integerToText(span.start) +
           ", Size=" + integerToText(span.count);
}

// Each request as it went: its items and their answers, and what the client concluded from it.
void traceRequests(Reporter& reporter, const ValuesRead& read) {
    for (size_t i = 0; i < read.requests.size(); ++i) {
        const SentRequest& request = read.requests[i];
        const size_t items = request.items.size();
        const std::string line = "SPS Request " + integerToText(static_cast<int64_t>(i + 1)) +
                                 ": " + integerToText(static_cast<int64_t>(items)) +
                                 (items == 1 ? " item" : " items");
        if (!request.answer.done()) {
            traceLine(reporter, line + " --> " + plcErrorText(request.answer));
        } else {
            traceLine(reporter, line);
            for (const SentRequest::Item& item : request.items) {
                traceLine(reporter, "SPS Item " + spanText(item.span) +
                                        (item.answer.done() ? ": OK"
                                                            : " --> " + plcErrorText(item.answer)));
            }
        }
        if (!request.note.empty()) traceLine(reporter, "SPS Values: " + request.note);
    }
}

// Why the PLC gave no bytes for a channel: the library's text and what to change, where the
// refusal is one an administrator can mend.
std::string refusalText(const PlcAnswer& refused) {
    const std::string text = plcErrorText(refused);
    const std::string advice = statusAdvice(refused.status, PlcStep::ValuesRead, 0);
    return advice.empty() ? text : text + ": " + advice;
}

void addSpans(ValuesRead& read, const std::vector<ReadSpan>& spans) {
    for (const ReadSpan& span : spans) {
        read.spans.push_back({span, std::vector<uint8_t>(static_cast<size_t>(span.count)), {}});
    }
}

}  // namespace

ValuesRead readValueSpans(PlcClient& client, const std::vector<ValueChannel>& channels,
                          const std::vector<ReadSpan>& spans) {
    ValuesRead read;
    addSpans(read, spans);
    read.firstAlone = read.spans.size();
    readSpans(client, read, 0);
    if (!read.failure.done()) return read;

    // Merging put channels side by side in one item: where the PLC refused such an item as out
    // of range, each of its channels gets an item of its own, so the others are reported.
    std::vector<ReadSpan> alone;
    for (const ValueChannel& channel : channels) {
        const auto refused = std::find_if(read.spans.begin(), read.spans.end(), [&](const SpanBytes& span) {
            return span.answer.status == PlcStatus::OutOfRange && liesInside(channel, span.span);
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
    readSpans(client, read, read.firstAlone);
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
        if (from->answer.done()) {
            found[i].bytes = from->bytes.data() + (channels[i].byte - from->span.start);
        } else {
            found[i].refused = &from->answer;
        }
    }
    return found;
}

bool checkValuesRequest(Reporter& reporter, size_t channelCount) {
    std::string problem;
    if (channelCount == 0) {
        problem = "the profile has no channel line: write the values to read as Channel....: lines";
    } else if (channelCount > maxValueChannels) {
        problem = tooManyValueChannelsText(channelCount);
    }
    if (!problem.empty()) reportOperationError(reporter, valuesOperation, problem, Fault::Input);
    return problem.empty();
}

std::vector<MissingChannel> readAllValues(Platform& platform, Reporter& reporter,
                                          PlcSession& session,
                                          const std::vector<ValueChannel>& channels,
                                          const ModeReading& mode, int64_t connectStart) {
    PlcClient& client = *session.client;
    if (!session.lostConnection.done()) {
        checkOutcome(reporter, session.lostConnection, valuesOperation, PlcStep::ValuesRead);
        return {};
    }
    const std::vector<ReadSpan> spans = planReads(channels, client.itemCost());
    traceLine(reporter, "SPS Get Values: " + integerToText(static_cast<int64_t>(channels.size())) +
                            " channels, " +
                            integerToText(static_cast<int64_t>(spans.size())) + " spans");
    const ValuesRead read = readValueSpans(client, channels, spans);
    const int64_t readTime = platform.steadyMilliseconds() - connectStart;
    traceRequests(reporter, read);
    if (!read.failure.done()) {
        checkOutcome(reporter, read.failure, valuesOperation, PlcStep::ValuesRead);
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
                           found[i].bytes == nullptr ? refusalText(*found[i].refused) : ""});
    }
    DecodedValues decoded = decodeValues(sources, session.ageClock);
    const size_t valuesRead = decoded.values.size();
    addCpuMode(mode, decoded);
    const bool anyRead = std::any_of(read.spans.begin(), read.spans.end(),
                                     [](const SpanBytes& span) { return span.answer.done(); });
    if (!anyRead) {
        // The first refusal stands for all, with what to change where there is advice for it.
        const auto refused = std::find_if(found.begin(), found.end(), [](const ChannelBytes& each) {
            return each.refused != nullptr;
        });
        checkOutcome(reporter, refused == found.end() ? PlcAnswer{} : *refused->refused,
                     valuesOperation, PlcStep::ValuesRead);
        return {};
    }

    reportMissingChannels(reporter, decoded.missing);
    reportFailedTexts(reporter, decoded.values);
    reportChannel(reporter, valuesReadChannelName,
                  integerToText(static_cast<int64_t>(valuesRead)), "");
    reportChannel(reporter, readTimeChannelName, integerToText(readTime), millisecondsUnit);
    reportValueChannels(reporter, decoded.values);
    for (const SpanBytes& span : read.spans) {
        if (!span.answer.done()) continue;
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
