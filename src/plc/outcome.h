#pragma once
// Turns the client's answers into reported outcomes: the trace line of a step, or its error entry
// with the library's text and what to change.

#include <cstdint>
#include <string>

#include "plc/plc_status.h"
#include "report/reporter.h"

namespace ludmark {

// The text a failed answer is reported with: "SPS " and the library's text.
std::string plcErrorText(const PlcAnswer& answer);
// True for Done; otherwise traces the PLC's error and reports it, followed by what to change
// where the PLC refused the step; `dbNumber` is the data block a whole-block upload asked for.
bool checkOutcome(Reporter& reporter, const PlcAnswer& answer, const std::string& operation,
                  PlcStep step, int32_t dbNumber = 0);
// The error entry of a failed operation: traced, and reported followed by the advice, if any.
void reportOperationError(Reporter& reporter, const std::string& operation,
                          const std::string& errorText, Fault fault,
                          const std::string& advice = "");
}  // namespace ludmark
