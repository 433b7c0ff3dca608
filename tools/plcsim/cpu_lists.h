#pragma once
// What the simulated CPU tells about itself: the system status lists of its model (mode,
// identification, protection, connections, diagnostic buffer), answered from the Snap7 server's
// list callback, and refused where a CPU of the model refuses them.

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "snap7.h"

namespace plcsim {

// An entry of the diagnostic buffer: its event ID and when it came.
struct DiagnosticEntry {
    uint16_t id;
    std::time_t time;
};

// The CPU's state, which the server's threads read while the main thread switches its mode.
class CpuPicture {
public:
    // `model` as --model names it ("" for the default S7-300); `putGet` false refuses every
    // list; `stopped` starts the CPU in STOP.
    CpuPicture(std::string model, bool putGet, bool stopped);

    // Switches to STOP (by the mode switch) or to RUN (through a start-up), noting the events.
    void setStopped(bool stopped);
    bool stopped() const;

    // The callback's answer to the list (id, index): 1 with the list in `data` (`size` bytes),
    // or a refusal (error code << 8 | return code). `clients` is the connections in use.
    int answer(int id, int index, uint8_t* data, int& size, int clients) const;

private:
    mutable std::mutex lock_;
    std::string model_;
    bool putGet_;
    bool stopped_;
    std::vector<DiagnosticEntry> events_;  // newest first
};

// Srv_SetSystemListCallback's callback; `context` is the server's CpuPicture, `server` its own
// handle is passed through CpuPicture's caller.
struct ListContext {
    CpuPicture* picture;
    S7Object server;
};
int S7API answerSystemList(void* context, int id, int index, void* data, int* size);

}  // namespace plcsim
