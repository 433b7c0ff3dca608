#include "plc/area_read.h"

#include <algorithm>
#include <array>

#include "base/messages.h"
#include "base/parameter_line.h"
#include "base/text.h"
#include "plc/connection.h"
#include "report/result_writer.h"
#include "report/trace_log.h"

namespace ludmark {
namespace {

// A range read asks for at most this many bytes, so it always fits the area buffer.
constexpr int32_t maxRangeBytes = 255;
constexpr size_t areaBufferSize = 256;

}  // namespace

void readArea(PlcState& state, int32_t start, int32_t count, int32_t dbNumber) {
    count = std::min(count, maxRangeBytes);
    const AreaRequest& request = state.areaRequest;
    // The trace names the count twice, as items and as size: the read asks for bytes.
    traceLine(state, "SPS Get " + request.areaName + ": Start=" + integerToText(start) +
                         ", Items=" + integerToText(count) + ", Size=" + integerToText(count));

    const std::string operation = request.areaName + "-Read";
    std::array<uint8_t, areaBufferSize> buffer{};
    PlcClient& client = *state.client;
    int code = 0;
    switch (request.selection) {
        case AreaSelection::Inputs: code = client.ebRead(start, count, buffer.data()); break;
        case AreaSelection::Outputs: code = client.abRead(start, count, buffer.data()); break;
        case AreaSelection::Flags: code = client.mbRead(start, count, buffer.data()); break;
        case AreaSelection::DataBlockRange:
        case AreaSelection::WholeDataBlock:
            code = client.dbRead(dbNumber, start, count, buffer.data());
            break;
        case AreaSelection::Nothing:
            // Reporting zero bytes as a success would hide the mistyped request.
            reportOperationError(state, operation, noAreaText(areaArgument(state.paramLine)));
            return;
    }
    if (!checkOutcome(state, code, operation)) return;

    reportChannel(state, "Start at position", integerToText(start), "");
    reportChannel(state, "Data-Bytes read", integerToText(count), "Bytes");
    traceLine(state, "SPS Data-Bytes read: " + integerToText(count) + " Bytes");
    traceDump(state, buffer.data(), count);
}

void getDataBlock(PlcState& state, int32_t dbNumber) {
    state.dataBlockBuffer.resize(dataBlockCapacity);
    int32_t size = dataBlockCapacity;
    const int code = state.client->dbGet(dbNumber, state.dataBlockBuffer.data(), size);
    if (!checkOutcome(state, code, "DB-Get")) return;

    reportChannel(state, "DBase-Record", integerToText(dbNumber), "");
    reportChannel(state, "DataBase-Size", integerToText(size), "Bytes");
    traceLine(state, "DBS DataBase-Size is " + integerToText(size) + " Bytes");
    // The dump never trusts the reported size beyond what the buffer holds.
    traceDump(state, state.dataBlockBuffer.data(), std::clamp(size, 0, dataBlockCapacity));
}

}  // namespace ludmark
