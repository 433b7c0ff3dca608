#pragma once
// The bytes of one memory of the PLC that a read asks for.

#include <cstdint>

namespace ludmark {

enum class MemoryArea { Inputs, Outputs, Flags, DataBlock };

// The bytes a run read: start to start + count - 1 of one memory (of data block dbNumber).
struct ReadSpan {
    MemoryArea memory = MemoryArea::Inputs;
    int32_t dbNumber = 0;
    int32_t start = 0;
    int32_t count = 0;
};

}  // namespace ludmark
