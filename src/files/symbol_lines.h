#pragma once
// The profile's lines that name the PLC program's exported sources, and the hook by which a
// layer above reads them: the profile reader knows the lines, not the sources' formats.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "values/channel_line.h"

namespace ludmark {

// A line's value with its line number.
struct NumberedLine {
    int64_t number = 0;
    std::string value;
};

// The profile's lines that name the PLC program's exported sources ("SPS-Symbols: Tank.db,
// Types.udt") and the numbers of blocks those name by name alone ("SPS-Block..: "Tank" = 10"),
// each taken whole; either may appear any number of times.
struct SymbolLines {
    std::vector<NumberedLine> sources;
    std::vector<NumberedLine> blockNumbers;
};
inline constexpr std::string_view symbolSourcesPrefix = "SPS-Symbols: ";
inline constexpr std::string_view blockNumberPrefix = "SPS-Block..: ";

// Reads the sources a profile's lines name; the resolver of their symbols, or none with `error`
// holding the whole error text.
using SymbolLoader = std::function<SymbolResolver(const SymbolLines& lines, std::string& error)>;

}  // namespace ludmark
