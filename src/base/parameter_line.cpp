#include "base/parameter_line.h"

#include "base/text.h"

namespace ludmark {
namespace {

// Values and the area text are cut to this many characters.
constexpr int maxValueLength = 99;
constexpr int maxArguments = 5;

std::string areaText(const std::string& paramLine) {
    return copyText(paramLine, positionOf(" ", paramLine) + 1, maxValueLength);
}

// The text after `key`, up to the first `stop`.
std::string valueAfter(const std::string& paramLine, int keyPosition, int keyLength, char stop) {
    return upToFirst(copyText(paramLine, keyPosition + keyLength, maxValueLength) + stop, stop);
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

void parseAreaRequest(const std::string& paramLine, AreaRequest& request) {
    const std::string text = areaText(paramLine);
    const int comma = positionOf(",", text);
    request.areaName = comma > 0 ? copyText(text, 1, comma - 1) : std::string();
    request.areaLetter = copyText(request.areaName, 1, 1);
    request.selection = areaSelectionOf(request.areaName, request.areaLetter);
    request.dbLinePrefix = "* Dummy";
    if (request.selection == AreaSelection::WholeDataBlock) {
        const std::string number = valueAfter(paramLine, positionOf("DbNo=", paramLine), 5, ' ');
        request.dbLinePrefix = "* DB" + number + ":";
    }
}

void parseAreaNumbers(const std::string& paramLine, AreaRequest& request) {
    request.startByte = 0;
    request.byteCount = 4;
    request.dbNumber = 1;

    if (request.selection == AreaSelection::WholeDataBlock) {
        // The word that holds "DbNo=", or the line's first word when there is none.
        const std::string word = valueAfter(paramLine, positionOf("DbNo=", paramLine), 0, ' ');
        request.dbNumber = textToInteger(copyText(word, 6, maxValueLength));
    }

    if (const int p = positionOf("DBase=", paramLine); p > 0) {
        request.dbNumber = textToInteger(valueAfter(paramLine, p, 6, ','));
        const auto equals = request.areaName.find('=');
        request.areaName =
            equals == std::string::npos ? std::string() : request.areaName.substr(0, equals);
        request.selection = areaSelectionOf(request.areaName, request.areaLetter);
    }

    if (const int p = positionOf(",Strt=", paramLine); p > 0) {
        request.startByte = textToInteger(valueAfter(paramLine, p, 6, ','));
    }

    if (const int p = positionOf(",No=", paramLine); p > 0) {
        request.byteCount = textToInteger(valueAfter(paramLine, p, 4, ' '));
    }
}

std::string paramsForTrace(const std::string& paramLine, const std::string& profileLabel) {
    std::string w = paramLine;
    if (const int p = positionOf(" #", w); p > 0) w = copyText(w, 1, p - 1);
    if (const int p = positionOf(" (", w); p > 0) w = copyText(w, 1, p - 1);
    if (copyText(w, 1, 4) == "(Par") w.clear();
    if (copyText(w, 1, 12) == "Profiler.Prf") w = profileLabel + copyText(w, 13, maxValueLength);
    return w;
}

std::string areaArgument(const std::string& paramLine) {
    return upToFirst(areaText(paramLine) + " ", ' ');
}

}  // namespace ludmark
