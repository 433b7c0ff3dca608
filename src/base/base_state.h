#pragma once
// The state every stage of a run shares: where the run stands and what it was asked. Each stage
// folder extends it with the records it owns (ReportState, ProfileState, PlcState), and the
// driver's RunState gathers them all; a stage's operations take the state of its own layer.

#include <string>

#include "base/parameter_line.h"
#include "platform/platform.h"

namespace ludmark {

enum class OutputFlavour { Xml, Statistic, Context };

struct BaseState {
    explicit BaseState(Platform& platform) : platform(platform) {}

    Platform& platform;
    std::string profileName;  // argument 1, unchanged
    std::string paramLine;
    std::string startDirectory;
    std::string homeDir;
    OutputFlavour outputFlavour = OutputFlavour::Xml;
    AreaRequest areaRequest;
};

}  // namespace ludmark
