#pragma once
// Reads the requested memory of the connected PLC, reports its two channels and dumps it.

#include <cstdint>

#include "run/run_state.h"

namespace ludmark {

// A byte range of the inputs, outputs, flags or a data block, at most 255 bytes.
void readArea(RunState& state, int32_t start, int32_t items, int32_t size, int32_t dbNumber);
// A whole data block into the run's data-block buffer.
void getDataBlock(RunState& state, int32_t dbNumber);

}  // namespace ludmark
