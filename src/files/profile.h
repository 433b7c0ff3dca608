#pragma once
// The profile file named by argument 1: where it lies and what it holds.

#include "run/run_state.h"

namespace ludmark {

// Forms profilePath; false after it has reported Error 1006 because no file is there.
bool findProfile(RunState& state);
// Reads the profile into plcProfile; false after it has reported Error 1007 because the
// address, rack or slot is missing. Throws IoError when the file cannot be read.
bool readProfile(RunState& state);

}  // namespace ludmark
