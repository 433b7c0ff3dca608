#pragma once
// The optional trace file Profiler.Trc in the home directory: one "hh:mm:ss message" line per
// event and hex dumps of the bytes read. Every operation does nothing while tracing is off.
// Each line, and each dump as a whole, is in the file once written; the file is held locked
// against other traced runs until closed. A failure to write throws IoError.

#include <cstdint>
#include <string>

#include "base/parameter_line.h"
#include "report/reporter.h"

namespace ludmark {

// Starts tracing into `homeDir` when the request asks for it, waiting up to 10 s for another
// traced run to finish with the file. False only after the file could not be opened and
// emptied as a file of the run's own: "* Trace-File failed..." has been written and 1000 ms have
// passed.
bool openTrace(Reporter& reporter, const AreaRequest& request, const std::string& homeDir);
void traceLine(Reporter& reporter, const std::string& message);
// "DMP " lines of 16 bytes each, hex cells and the printable characters; nothing for count <= 0.
void traceDump(Reporter& reporter, const uint8_t* bytes, int32_t count);
void closeTrace(Reporter& reporter);

}  // namespace ludmark
