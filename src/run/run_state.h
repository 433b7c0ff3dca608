#pragma once
// The one record of run-wide state: created by main, handed by reference to every operation,
// alive until exit. It gathers the states of the stages; each stage sees only its own layer's.

#include <functional>
#include <memory>

#include "plc/plc_state.h"

namespace ludmark {

using PlcClientFactory = std::function<std::unique_ptr<PlcClient>()>;

struct RunState : PlcState {
    RunState(Platform& platform, PlcClientFactory makeClient)
        : PlcState(platform), makeClient(std::move(makeClient)) {}

    PlcClientFactory makeClient;
};

}  // namespace ludmark
