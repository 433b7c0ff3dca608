#pragma once
// The bytes of one memory of the PLC that a read asks for.

#include <cstdint>
#include <string>

namespace ludmark {

enum class MemoryArea { Inputs, Outputs, Flags, DataBlock };

// The bytes a run read: start to start + count - 1 of one memory (of data block dbNumber); or,
// from a PLC that is read by name, the count bytes of the value of one symbol, as a block with
// standard access would hold them, from start 0.
struct ReadSpan {
    MemoryArea memory = MemoryArea::Inputs;
    int32_t dbNumber = 0;
    int32_t start = 0;
    int32_t count = 0;
    std::string symbol = {};  // "Tank".Level for a value read by name; empty: read by address
};

}  // namespace ludmark
