#pragma once
// The symbol tables of inputs, outputs and flags a PLC programmer exports: STEP 7's .sdf
// ("Start button","I 0.0","BOOL","comment"), .asc (fixed columns after "126,"), .seq
// (tab-separated address, symbol, comment), and a TIA Portal tag table saved as CSV with the
// header line naming its columns.

#include <string>
#include <string_view>

#include "symbols/source_model.h"

namespace ludmark {

enum class SymbolTableKind { Sdf, Asc, Seq, Csv };

// Adds the symbols of the table `text` (UTF-8), read from `fileName`, to `sources`; false with
// `failure` naming the file and line that cannot be read. A symbol of an address no channel
// reads (a timer, a counter, a block other than a data block) is left out.
bool parseSymbolTable(std::string_view text, SymbolTableKind kind, const std::string& fileName,
                      SourceSet& sources, std::string& failure);

}  // namespace ludmark
