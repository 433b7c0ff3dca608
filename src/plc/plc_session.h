#pragma once
// A run's session with the PLC: how its client is made, the client, the answer of a lost
// connection and the buffer of a whole-block upload. Its owner keeps it past a failure that
// leaves the run, so the client is destroyed only after the diagnostic is written.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plc/plc_client.h"
#include "values/value_text.h"

namespace ludmark {

// Capacity of the buffer a whole data block is uploaded into.
constexpr int32_t dataBlockCapacity = 65536;

// Makes the run's PLC client for the profile's protocol once the profile is read: main the
// Snap7 or the S7CommPlus one, tests a fake; none, with `unavailable` saying why, for a protocol
// this program cannot speak here.
using PlcClientFactory =
    std::function<std::unique_ptr<PlcClient>(PlcProtocol, std::string& unavailable)>;

struct PlcSession {
    PlcClientFactory makeClient;
    std::unique_ptr<PlcClient> client;  // made once the profile is read
    // The answer of the request that lost the connection, or Done: a later request is not sent,
    // and reports this answer as its own.
    PlcAnswer lostConnection;
    // Taken, zero-filled, by the one whole-data-block upload of a run: a range read, the
    // common case, does without its 64 KiB.
    std::vector<uint8_t> dataBlockBuffer;
    // The clock the ages of points in time are measured against: the PLC's as the run read it,
    // or the host's for a PLC whose clock is not read; none when the read failed.
    AgeClock ageClock;
};

}  // namespace ludmark
