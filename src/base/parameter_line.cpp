#include "base/parameter_line.h"

#include <string_view>

#include "base/text.h"

namespace ludmark {
namespace {

constexpr int maxArguments = 5;

constexpr std::string_view traceKey = "Profiler.Prf";
constexpr std::string_view dbNumberKey = "DbNo=";
constexpr std::string_view dataBlockKey = "DBase=";
constexpr std::string_view startKey = ",Strt=";
constexpr std::string_view countKey = ",No=";
// The request of every value channel, a word of its own in any letter case.
constexpr std::string_view valuesWord = "VALUES";
constexpr std::string_view valuesAreaName = "Values";
constexpr std::string_view statusWord = "STATUS";
constexpr std::string_view statusAreaName = "Status";

std::string areaText(const std::string& paramLine) {
    return copyText(paramLine, positionOf(" ", paramLine) + 1, valueLengthLimit);
}

// The text that begins `skip` characters after position `from` (1-based, 0 for none), up to
// the first `stop`.
std::string valueAfter(const std::string& paramLine, int from, size_t skip, char stop) {
    return upToFirst(copyText(paramLine, from + static_cast<int>(skip), valueLengthLimit) + stop,
                     stop);
}

// The value after `key`, up to the first `stop`; nothing when the line lacks the key.
std::optional<std::string> keyValue(const std::string& paramLine, std::string_view key, char stop) {
    const int p = positionOf(key, paramLine);
    if (p == 0) return std::nullopt;
    return valueAfter(paramLine, p, key.size(), stop);
}

// The line without its comments, as the trace shows it before the profile's label is put in.
std::string withoutComments(const std::string& paramLine) {
    std::string w = paramLine;
    if (const int p = positionOf(" #", w); p > 0) w = copyText(w, 1, p - 1);
    if (const int p = positionOf(" (", w); p > 0) w = copyText(w, 1, p - 1);
    if (copyText(w, 1, 4) == "(Par") w.clear();
    return w;
}

// The value up to the first blank after it: leading blanks stay, as the number reading skips
// them, so "2 Profiler.Prf" gives "2" and " 3" stays " 3".
std::string upToBlankAfterValue(const std::string& value) {
    const size_t valueBegin = value.find_first_not_of(' ');
    return valueBegin == std::string::npos ? value : value.substr(0, value.find(' ', valueBegin));
}

}  // namespace

AreaSelection areaSelectionOf(const std::string& areaName, const std::string& areaLetter) {
    if (areaName == "DataBase") return AreaSelection::WholeDataBlock;
    if (areaLetter == "I") return AreaSelection::Inputs;
    if (areaLetter == "O") return AreaSelection::Outputs;
    if (areaLetter == "M") return AreaSelection::Flags;
    if (areaLetter == "D") return AreaSelection::DataBlockRange;
    return AreaSelection::Nothing;
}

std::string joinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < maxArguments && i < arguments.size(); ++i) {
        if (!arguments[i].empty()) line = trimText(line + " " + arguments[i]);
    }
    return line;
}

AreaRequest parseAreaRequest(const std::string& paramLine) {
    AreaRequest request;
    const std::string text = areaText(paramLine);
    const int comma = positionOf(",", text);
    request.areaName = comma > 0 ? copyText(text, 1, comma - 1) : std::string();
    request.areaLetter = copyText(request.areaName, 1, 1);
    request.selection = areaSelectionOf(request.areaName, request.areaLetter);
    request.argument = upToFirst(text + " ", ' ');
    request.requestWritten = positionOf(" ", paramLine) > 0;
    request.traceParams = withoutComments(paramLine);
    request.traceRequested = positionOf(traceKey, paramLine) > 0;

    if (request.selection == AreaSelection::WholeDataBlock) {
        const int p = positionOf(dbNumberKey, paramLine);
        request.dbLinePrefix = "* DB" + valueAfter(paramLine, p, dbNumberKey.size(), ' ') + ":";
        // The word that holds "DbNo=", or the line's first word when there is none; its number
        // starts after the sixth character.
        const std::string word = valueAfter(paramLine, p, 0, ' ');
        request.dbNumberText = copyText(word, dbNumberKey.size() + 1, valueLengthLimit);
    }

    request.dataBlockText = keyValue(paramLine, dataBlockKey, ',');
    request.dataBlockKeyWritten = request.dataBlockText.has_value();
    if (request.dataBlockKeyWritten) {
        // The area name is written "DBase=n": the name is what stands before the "=".
        const auto equals = request.areaName.find('=');
        request.areaName =
            equals == std::string::npos ? std::string() : request.areaName.substr(0, equals);
        request.selection = areaSelectionOf(request.areaName, request.areaLetter);
    }
    // The start ends at a comma or, as in "Outputs,Strt=2 Profiler.Prf", at a blank.
    request.startText = keyValue(paramLine, startKey, ',');
    if (request.startText) request.startText = upToBlankAfterValue(*request.startText);
    request.countText = keyValue(paramLine, countKey, ' ');
    if (equalsInAnyCase(request.argument, valuesWord)) {
        request.areaName = std::string(valuesAreaName);
        request.selection = AreaSelection::Values;
    } else if (equalsInAnyCase(request.argument, statusWord)) {
        request.areaName = std::string(statusAreaName);
        request.selection = AreaSelection::Status;
    }
    return request;
}

AreaRequest parseArguments(const std::vector<std::string>& arguments) {
    AreaRequest request = parseAreaRequest(joinArguments(arguments));
    if (!arguments.empty()) request.profileName = arguments.front();
    return request;
}

void convertAreaNumbers(AreaRequest& request) {
    request.dbNumber = 1;
    request.startByte = 0;
    request.byteCount = 4;
    if (request.dbNumberText) request.dbNumber = textToInteger(*request.dbNumberText);
    if (request.dataBlockText) request.dbNumber = textToInteger(*request.dataBlockText);
    if (request.startText) request.startByte = textToInteger(*request.startText);
    if (request.countText) request.byteCount = textToInteger(*request.countText);
}

std::string paramsForTrace(const AreaRequest& request, const std::string& profileLabel) {
    const std::string& w = request.traceParams;
    if (copyText(w, 1, traceKey.size()) == traceKey) {
        return profileLabel + copyText(w, traceKey.size() + 1, valueLengthLimit);
    }
    return w;
}

}  // namespace ludmark
