#pragma once
// Read spans as short texts for tests: "DB10 4+2", "I 64+2", "DB1 \"Tank\".Level 0+4".

#include <string>
#include <vector>

#include "values/read_span.h"

namespace ludmark::testing {

inline std::string show(const ReadSpan& span) {
    const char* names[] = {"I", "Q", "M", "DB"};
    std::string text = names[static_cast<int>(span.memory)];
    if (span.memory == MemoryArea::DataBlock) text += std::to_string(span.dbNumber);
    if (!span.symbol.empty()) text += " " + span.symbol;
    return text + " " + std::to_string(span.start) + "+" + std::to_string(span.count);
}

inline std::vector<std::string> show(const std::vector<ReadSpan>& spans) {
    std::vector<std::string> texts;
    for (const ReadSpan& span : spans) texts.push_back(show(span));
    return texts;
}

}  // namespace ludmark::testing
