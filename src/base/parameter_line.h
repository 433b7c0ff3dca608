#pragma once
// The parameter line: the command-line arguments joined, and the request parsed from it once.
// Keys are searched anywhere in the line, exactly and case-sensitively; the first one counts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ludmark {

// What a request selects: a byte range of the inputs, outputs, flags or a data block, a whole
// data block, every value channel of the profile, or nothing the PLC can read.
enum class AreaSelection {
    Inputs,
    Outputs,
    Flags,
    DataBlockRange,
    WholeDataBlock,
    Values,
    Status,
    Nothing
};

// What the arguments ask of a run, parsed once. The numbers are kept as written until
// convertAreaNumbers, which the run calls once its PLC client exists: a text that is no number
// fails there.
struct AreaRequest {
    std::string profileName;  // argument 1, unchanged
    std::string areaName;     // as messages and the trace name the area; shortened at a DBase='s "="
    std::string areaLetter;   // the first character of the area name as first derived, or empty
    AreaSelection selection = AreaSelection::Nothing;
    std::string dbLinePrefix = "* Dummy";  // the profile line that describes the whole block read
    bool dataBlockKeyWritten = false;      // the line holds "DBase="
    bool requestWritten = false;           // the line holds a word after the profile's name
    bool traceRequested = false;           // the line holds "Profiler.Prf"
    std::string argument;      // the word after the profile name, as the closing message shows it
    std::string traceParams;   // the line as the trace shows it, comments cut
    // The number texts as written, for the keys the line holds.
    std::optional<std::string> dbNumberText;    // "DbNo=" of a whole-block request
    std::optional<std::string> dataBlockText;   // "DBase="
    std::optional<std::string> startText;       // ",Strt="
    std::optional<std::string> countText;       // ",No="
    // Set by convertAreaNumbers; the defaults hold for a key the line lacks.
    int32_t dbNumber = 1;
    int32_t startByte = 0;
    int32_t byteCount = 4;
};

// Arguments 1 to 5 joined by blanks, trimmed after each; later arguments are ignored.
std::string joinArguments(const std::vector<std::string>& arguments);
// The area name "DataBase" selects a whole data block; any other name selects by its letter as
// first derived, I, O, M or D, compared case-sensitively.
AreaSelection areaSelectionOf(const std::string& areaName, const std::string& areaLetter);
// The request of a parameter line; its profileName is left empty.
AreaRequest parseAreaRequest(const std::string& paramLine);
// The request of the arguments after the program path.
AreaRequest parseArguments(const std::vector<std::string>& arguments);
// Data block number, start byte and byte count from their texts, in that order. Throws
// ConversionError when a value text is no number.
void convertAreaNumbers(AreaRequest& request);
// The parameters as the trace shows them: a leading "Profiler.Prf" replaced by the label.
std::string paramsForTrace(const AreaRequest& request, const std::string& profileLabel);

}  // namespace ludmark
