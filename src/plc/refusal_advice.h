#pragma once
// What an administrator changes after the PLC refused a step: the few refusals a new S7 PLC
// gives again and again, each known by Snap7's own text and the step it ended.

#include <cstdint>
#include <string>

namespace ludmark {

// The advice for a connection the PLC refused with the library's `libraryText` (without the
// "SPS " prefix), to a profile that connects with `connectionType` (1 PG, 2 OP, 3 S7 Basic).
// Empty for a text that names no refusal the administrator can mend.
std::string connectionRefusalAdvice(const std::string& libraryText, uint16_t connectionType);
// The advice for `operation` (Inputs-Read, ..., DB-Get) ended with the library's `libraryText`
// (without the "SPS " prefix); `dbNumber` is the data block a whole-block read asked for. Empty
// for a text that names no refusal the administrator can mend.
std::string refusalAdvice(const std::string& operation, const std::string& libraryText,
                          int32_t dbNumber);

}  // namespace ludmark
