#pragma once
// One run of the sensor, from start-up to its ending.

#include <string>
#include <vector>

#include "run/run_state.h"

namespace ludmark {

inline constexpr const char* programName = "Ludmark";
inline constexpr const char* programVersion = LUDMARK_VERSION;  // the CMake project version
inline constexpr const char* programDate = "18.01.22";

// Performs the run for the arguments after the program path. Returns on every ending the run
// foresees (exit status 0); a failure no stage catches leaves it as a SensorFailure.
void runSensor(RunState& state, const std::vector<std::string>& arguments);

}  // namespace ludmark
