#pragma once
// What the result writer and the trace log keep during a run.

#include <cstdint>
#include <memory>
#include <ostream>

#include "base/base_state.h"

namespace ludmark {

struct TraceLog {
    bool enabled = false;
    std::unique_ptr<std::ostream> file;
};

struct ReportState : BaseState {
    using BaseState::BaseState;

    TraceLog traceLog;
    bool errorReported = false;
    int32_t channelCount = 0;
};

}  // namespace ludmark
