#pragma once
// Finds the home directory, where profiles and the trace file lie, and with it the output
// flavour.

#include <string>

#include "report/report_state.h"

namespace ludmark {

// Sets homeDir and outputFlavour; false after it has reported Error 1002, 1003 or 1004.
bool findHomeDir(ReportState& state);
// Whether `directory` holds a regular file with the program's own file name.
bool isHomeDir(Platform& platform, const std::string& directory);

}  // namespace ludmark
