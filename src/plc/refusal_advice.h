#pragma once
// What an administrator changes after the PLC refused a step: the few refusals a new S7 PLC
// gives again and again, each known by Snap7's own text and the step it ended.

#include <cstdint>
#include <string>

namespace ludmark {

// The advice for `operation` (Unit Connection, Inputs-Read, ..., DB-Get) ended with the
// library's `libraryText` (without the "SPS " prefix); `dbNumber` is the data block a whole-block
// read asked for. Empty for a text that names no refusal the administrator can mend.
std::string refusalAdvice(const std::string& operation, const std::string& libraryText,
                          int32_t dbNumber);

}  // namespace ludmark
