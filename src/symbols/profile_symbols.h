#pragma once
// The symbols of a profile's channel lines, from the sources its SPS-Symbols lines name.

#include <string>

#include "files/symbol_lines.h"
#include "platform/platform.h"

namespace ludmark {

// Reads the sources the profile's lines name ("Tank.db, Types.udt, Symbols.sdf", in the home
// directory or a folder below it) and takes the block numbers of its SPS-Block.. lines. The
// resolver of the channel lines' symbols; none, with `error` the Error 1010 text naming the
// profile's line, when a source is not there, cannot be read or parsed, or a line gives no
// block number.
SymbolResolver loadProfileSymbols(Platform& platform, const std::string& homeDir,
                                  const SymbolLines& lines, std::string& error);

}  // namespace ludmark
