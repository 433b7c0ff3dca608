// The parameter line from up to six command-line arguments of arbitrary bytes (the sixth must
// change nothing), split at NUL bytes, through every derivation the run makes of it. Only
// convertAreaNumbers may fail, and only with ConversionError when a number's key is in the line.

#include <cstdint>
#include <string>
#include <vector>

#include "base/failures.h"
#include "base/parameter_line.h"
#include "base/text.h"
#include "fuzz/fuzz_support.h"

namespace {

using ludmark::fuzzing::isBlankOrControl;
using ludmark::fuzzing::require;
using ludmark::fuzzing::shown;

constexpr size_t maxArguments = 5;
constexpr size_t maxAreaText = 99;
const std::string profileLabel = "Plant";

bool hasBlankOrControlEnds(const std::string& text) {
    return !text.empty() && (isBlankOrControl(text.front()) || isBlankOrControl(text.back()));
}

void checkJoin(const std::vector<std::string>& arguments, const std::string& line) {
    const std::string shownLine = shown(line);
    require(!hasBlankOrControlEnds(line), "ParamLine " + shownLine + " is not trimmed");

    // Each of the first five arguments appears in the line, trimmed, in argument order.
    size_t from = 0;
    bool anyText = false;
    for (size_t i = 0; i < arguments.size() && i < maxArguments; ++i) {
        const std::string trimmed = ludmark::trimText(arguments[i]);
        anyText = anyText || !trimmed.empty();
        const size_t at = line.find(trimmed, from);
        require(at != std::string::npos,
                "argument " + shown(arguments[i]) + " is missing from ParamLine " + shownLine);
        from = at + trimmed.size();
    }
    require(line.empty() == !anyText, "ParamLine " + shownLine + " empty without reason");

    if (arguments.size() > maxArguments) {
        const std::vector<std::string> firstFive(arguments.begin(),
                                                 arguments.begin() + maxArguments);
        require(ludmark::joinArguments(firstFive) == line,
                "the sixth argument changed ParamLine " + shownLine);
    }
}

void checkAreaRequest(const std::string& line, const ludmark::AreaRequest& request) {
    const std::string context = " for ParamLine " + shown(line);
    require(request.areaName.size() < maxAreaText && request.areaName.find(',') == std::string::npos,
            "area name " + shown(request.areaName) + context);
    // DBase= shortens the name to what stands before its "=", which may be nothing.
    require(request.areaLetter == request.areaName.substr(0, 1) ||
                (request.dataBlockKeyWritten && request.areaName.empty()),
            "area letter " + shown(request.areaLetter) + context);
    require(request.dataBlockKeyWritten == (line.find("DBase=") != std::string::npos),
            "DBase= seen wrongly" + context);
    // A whole block as the name is first derived: the number comes from DbNo=.
    if (request.dbNumberText) {
        const std::string& prefix = request.dbLinePrefix;
        require(prefix.starts_with("* DB") && prefix.ends_with(":") &&
                    prefix.find(' ', 1) == 1 && prefix.find(' ', 2) == std::string::npos &&
                    prefix.size() <= 4 + maxAreaText + 1,
                "dbLinePrefix " + shown(prefix) + context);
    } else {
        require(request.dbLinePrefix == "* Dummy", "dbLinePrefix " + shown(request.dbLinePrefix) + context);
    }
}

void checkAreaNumbers(const std::string& line, const ludmark::AreaRequest& parsed) {
    const std::string context = " for ParamLine " + shown(line);
    const bool numbersAsked = parsed.dbNumberText || line.find("DBase=") != std::string::npos ||
                              line.find(",Strt=") != std::string::npos ||
                              line.find(",No=") != std::string::npos;
    ludmark::AreaRequest request = parsed;
    try {
        ludmark::convertAreaNumbers(request);
    } catch (const ludmark::ConversionError&) {
        require(numbersAsked, "ConversionError without a number in the line" + context);
        return;
    }
    require(request.areaLetter == parsed.areaLetter, "area letter changed" + context);
    // Only "DBase=" shortens the area name, to the part before its first "=".
    const bool shortened = line.find("DBase=") != std::string::npos;
    require(shortened ? parsed.areaName.starts_with(request.areaName) &&
                            request.areaName.find('=') == std::string::npos
                      : request.areaName == parsed.areaName,
            "area name " + shown(parsed.areaName) + " became " + shown(request.areaName) + context);
    if (!numbersAsked) {
        require(request.areaName == parsed.areaName && request.dbNumber == 1 &&
                    request.startByte == 0 && request.byteCount == 4,
                "defaults changed" + context);
    }
}

void checkTraceAndMessageTexts(const std::string& line, const ludmark::AreaRequest& request) {
    const std::string context = " for ParamLine " + shown(line);
    const std::string params = ludmark::paramsForTrace(request, profileLabel);
    require(params.find(" #") == std::string::npos && params.find(" (") == std::string::npos,
            "comment left in trace parameters " + shown(params) + context);
    if (line.starts_with("Profiler.Prf")) {
        require(params.starts_with(profileLabel) && params.size() <= profileLabel.size() + maxAreaText,
                "trace parameters " + shown(params) + context);
    } else {
        require(line.starts_with(params), "trace parameters " + shown(params) + context);
    }

    const std::string& argument = request.argument;
    const size_t blank = line.find(' ');
    const std::string after = blank == std::string::npos ? line : line.substr(blank + 1);
    require(argument.size() <= maxAreaText && argument.find(' ') == std::string::npos &&
                after.starts_with(argument) &&
                (argument.size() == std::min(after.size(), maxAreaText) ||
                 after[argument.size()] == ' '),
            "area argument " + shown(argument) + context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> arguments =
        ludmark::fuzzing::splitFields(data, size, maxArguments + 1);
    const std::string line = ludmark::joinArguments(arguments);
    checkJoin(arguments, line);

    const ludmark::AreaRequest request = ludmark::parseAreaRequest(line);
    checkAreaRequest(line, request);
    checkAreaNumbers(line, request);
    checkTraceAndMessageTexts(line, request);
    return 0;
}
