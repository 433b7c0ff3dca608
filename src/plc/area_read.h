#pragma once
// Reads the requested memory of the connected PLC, reports its two channels and dumps it.

#include <cstdint>

#include "plc/plc_state.h"

namespace ludmark {

// A byte range of the inputs, outputs, flags or a data block, at most 255 bytes.
void readArea(PlcState& state, int32_t start, int32_t count, int32_t dbNumber);
// A whole data block into the run's data-block buffer.
void getDataBlock(PlcState& state, int32_t dbNumber);

}  // namespace ludmark
