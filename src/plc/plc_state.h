#pragma once
// What the PLC stage keeps during a run: the client and the buffer of a whole-block upload.

#include <cstdint>
#include <memory>
#include <vector>

#include "files/profile.h"
#include "plc/plc_client.h"

namespace ludmark {

// Capacity of the buffer a whole data block is uploaded into.
constexpr int32_t dataBlockCapacity = 65536;

struct PlcState : ProfileState {
    using ProfileState::ProfileState;

    std::unique_ptr<PlcClient> client;
    // The library's code of the request that lost the connection, or 0: a later request is not
    // sent, and reports this code as its own.
    int lostConnectionCode = 0;
    // Taken, zero-filled, by the one whole-data-block upload of a run: a range read, the
    // common case, does without its 64 KiB.
    std::vector<uint8_t> dataBlockBuffer;
};

}  // namespace ludmark
