#pragma once
// What reports a run: the output format on standard output and the trace file, with what the
// run has reported so far.

#include <cstdint>
#include <memory>
#include <ostream>

#include "platform/platform.h"
#include "report/output_format.h"

namespace ludmark {

// The optional trace file; tracing is on while it is open.
struct TraceLog {
    std::unique_ptr<std::ostream> file;

    bool on() const { return file != nullptr; }
};

struct Reporter {
    // Writes Xml to the platform's standard output until a run chooses another format.
    explicit Reporter(Platform& platform)
        : platform(platform), format(outputFormatNamed("Xml", platform.standardOutput())) {}

    Platform& platform;  // standard output, the clock of the trace's stamps, the trace file
    std::unique_ptr<OutputFormat> format;
    TraceLog trace;
    RunOutcome outcome = RunOutcome::Read;  // set by the first error reported
    // An error entry stands in the connected run's document: no closing message follows.
    bool errorReported = false;
    int32_t channelCount = 0;
};

}  // namespace ludmark
