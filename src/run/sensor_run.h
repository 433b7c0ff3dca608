#pragma once
// One run of the sensor, from start-up to its ending.

#include <string>
#include <vector>

#include "plc/plc_session.h"
#include "report/reporter.h"

namespace ludmark {

inline constexpr const char* programName = "Ludmark";
inline constexpr const char* programVersion = LUDMARK_VERSION;  // the CMake project version
inline constexpr const char* programDate = "18.01.22";

// Performs the run for the arguments after the program path, reporting through `reporter`, whose
// format it chooses, and returns how the run went. A failure no stage catches leaves it as a
// SensorFailure.
RunOutcome runSensor(Platform& platform, Reporter& reporter, PlcSession& session,
                     const std::vector<std::string>& arguments);

}  // namespace ludmark
