#include "plc/area_read.h"

#include <algorithm>
#include <array>

#include "base/messages.h"
#include "base/text.h"
#include "plc/connection.h"
#include "plc/outcome.h"
#include "report/result_writer.h"
#include "report/trace_log.h"
#include "values/own_channels.h"
#include "values/value_text.h"

namespace ludmark {
namespace {

// A range read asks for at most this many bytes, so it always fits the area buffer.
constexpr int32_t maxRangeBytes = 255;
constexpr size_t areaBufferSize = 256;

MemoryArea memoryOf(AreaSelection selection) {
    switch (selection) {
        case AreaSelection::Inputs: return MemoryArea::Inputs;
        case AreaSelection::Outputs: return MemoryArea::Outputs;
        case AreaSelection::Flags: return MemoryArea::Flags;
        default: return MemoryArea::DataBlock;
    }
}

// The request written with DBase=: the digits that end its area name (n when there are none),
// then the rest of the request.
std::string withDataBlockKey(const std::string& areaArgument, const std::string& areaName) {
    size_t digits = areaName.size();
    while (digits > 0 && areaName[digits - 1] >= '0' && areaName[digits - 1] <= '9') --digits;
    const std::string number = digits < areaName.size() ? areaName.substr(digits) : "n";
    return "DBase=" + number + areaArgument.substr(std::min(areaName.size(), areaArgument.size()));
}

// Before the read's own channels: the channels left out, so that the format marks the result a
// warning; or, when the read holds more value channels than a result shows, its error entry,
// which then stands in place of every channel. False in that case.
bool reportDecoded(Reporter& reporter, const DecodedValues& decoded) {
    if (!decoded.failure.empty()) return false;
    reportMissingChannels(reporter, decoded.missing);
    reportFailedTexts(reporter, decoded.values);
    return true;
}

// After the dump: each channel's value, that it is missing or that it lies outside the read; or
// the error entry of a read with too many value channels.
void finishValues(Reporter& reporter, const std::vector<ValueChannel>& channels,
                  const DecodedValues& decoded) {
    if (!decoded.failure.empty()) {
        traceLine(reporter, "SPS " + decoded.failure);
        reportError(reporter, decoded.failure, Fault::Input);
        return;
    }
    if (!reporter.trace.on()) return;
    for (const ValueChannel& channel : channels) {
        traceLine(reporter, "SPS Value " + channel.name + ": " + valueTraceText(channel, decoded));
    }
}

}  // namespace

std::vector<MissingChannel> readArea(Reporter& reporter, PlcSession& session,
                                     const AreaRequest& request,
                                     const std::vector<ValueChannel>& channels,
                                     const ModeReading& mode) {
    const int32_t start = request.startByte;
    const int32_t count = std::min(request.byteCount, maxRangeBytes);
    const int32_t dbNumber = request.dbNumber;
    if (!request.requestWritten) {
        // The profile's name is no area request: the line has nothing else.
        const std::string text = missingRequestText(request.profileName);
        traceLine(reporter, "SPS Read --> " + text);
        reportError(reporter, text, Fault::Input);
        return {};
    }
    // The trace names the count twice, as items and as size: the read asks for bytes.
    traceLine(reporter, "SPS Get " + request.areaName + ": Start=" + integerToText(start) +
                         ", Items=" + integerToText(count) + ", Size=" + integerToText(count));

    const std::string operation = request.areaName + "-Read";
    if (request.selection == AreaSelection::Nothing) {
        // Reporting zero bytes as a success would hide the mistyped request.
        reportOperationError(reporter, operation, noAreaText(request.argument), Fault::Input);
        return {};
    }
    if (request.selection == AreaSelection::DataBlockRange && !request.dataBlockKeyWritten) {
        // Without DBase= the read would take data block 1 and report its bytes as DB10's. Unlike
        // the other read errors its entry carries no operation name: the text quotes the request
        // and how to write it already.
        const std::string text = noDataBlockText(
            request.argument, withDataBlockKey(request.argument, request.areaName));
        traceLine(reporter, "SPS " + operation + " --> " + text);
        reportError(reporter, text, Fault::Input);
        return {};
    }
    std::array<uint8_t, areaBufferSize> buffer{};
    const ReadSpan span{memoryOf(request.selection), dbNumber, start, count, {}};
    const PlcAnswer answer = !session.lostConnection.done()
                                 ? session.lostConnection
                                 : session.client->readRange(span, buffer.data());
    if (!checkOutcome(reporter, answer, operation, PlcStep::RangeRead)) return {};

    // Every value is decoded before the first channel is written: PRTG takes channels or one
    // error, never both.
    DecodedValues decoded = decodeValuesInside(channels, span, buffer.data(), session.ageClock);
    addCpuMode(mode, decoded);
    if (reportDecoded(reporter, decoded)) {
        reportChannel(reporter, startChannelName, integerToText(start), "");
        reportChannel(reporter, countChannelName, integerToText(count), bytesUnit);
        reportValueChannels(reporter, decoded.values);
    }
    traceLine(reporter, "SPS Data-Bytes read: " + integerToText(count) + " Bytes");
    traceDump(reporter, buffer.data(), count);
    finishValues(reporter, channels, decoded);
    return decoded.missing;
}

std::vector<MissingChannel> getDataBlock(Reporter& reporter, PlcSession& session,
                                         const AreaRequest& request,
                                         const std::vector<ValueChannel>& channels,
                                     const ModeReading& mode) {
    const int32_t dbNumber = request.dbNumber;
    std::vector<uint8_t>& buffer = session.dataBlockBuffer;
    buffer.resize(dataBlockCapacity);
    int32_t size = dataBlockCapacity;
    const PlcAnswer answer = !session.lostConnection.done()
                                 ? session.lostConnection
                                 : session.client->uploadBlock(dbNumber, buffer.data(), size);
    if (!checkOutcome(reporter, answer, "DB-Get", PlcStep::BlockUpload, dbNumber)) return {};

    // Neither the dump nor a value trusts the reported size beyond what the buffer holds.
    const int32_t delivered = std::clamp(size, 0, dataBlockCapacity);
    const ReadSpan span{MemoryArea::DataBlock, dbNumber, 0, delivered, {}};
    DecodedValues decoded = decodeValuesInside(channels, span, buffer.data(), session.ageClock);
    addCpuMode(mode, decoded);
    if (reportDecoded(reporter, decoded)) {
        reportChannel(reporter, blockChannelName, integerToText(dbNumber), "");
        reportChannel(reporter, blockSizeChannelName, integerToText(size), bytesUnit);
        reportValueChannels(reporter, decoded.values);
    }
    traceLine(reporter, "DBS DataBase-Size is " + integerToText(size) + " Bytes");
    traceDump(reporter, buffer.data(), delivered);
    finishValues(reporter, channels, decoded);
    return decoded.missing;
}

}  // namespace ludmark
