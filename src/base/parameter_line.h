#pragma once
// The parameter line: the command-line arguments joined, and everything the run derives from it.
// Keys are searched anywhere in the line, exactly and case-sensitively; the first one counts.

#include <cstdint>
#include <string>
#include <vector>

namespace ludmark {

// What a request selects: a byte range of the inputs, outputs, flags or a data block, a whole
// data block, or nothing the PLC can read.
enum class AreaSelection { Inputs, Outputs, Flags, DataBlockRange, WholeDataBlock, Nothing };

// Which memory area a run reads, derived from the parameter line.
struct AreaRequest {
    std::string areaName;    // as messages and the trace name the area
    std::string areaLetter;  // the first character of the area name as first derived, or empty
    AreaSelection selection = AreaSelection::Nothing;
    std::string dbLinePrefix = "* Dummy";
    int32_t dbNumber = 1;
    int32_t startByte = 0;
    int32_t byteCount = 4;
};

// Arguments 1 to 5 joined by blanks, trimmed after each; later arguments are ignored.
std::string joinArguments(const std::vector<std::string>& arguments);
// The area name "DataBase" selects a whole data block; any other name selects by its letter as
// first derived, I, O, M or D, compared case-sensitively.
AreaSelection areaSelectionOf(const std::string& areaName, const std::string& areaLetter);
// Area name, area letter, selection and dbLinePrefix from the area text after the first blank.
void parseAreaRequest(const std::string& paramLine, AreaRequest& request);
// Data block number, start byte and byte count; shortens a "DBase=" area name at its "=" and
// selects anew by the shortened name. Throws ConversionError when a value text is no number.
void parseAreaNumbers(const std::string& paramLine, AreaRequest& request);
// The parameters as the trace shows them: comments cut, "Profiler.Prf" replaced by the label.
std::string paramsForTrace(const std::string& paramLine, const std::string& profileLabel);
// The word after the profile name, as the closing message names the request.
std::string areaArgument(const std::string& paramLine);

}  // namespace ludmark
