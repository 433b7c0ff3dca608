#pragma once
// The sources of data blocks and user types a PLC programmer exports: TIA Portal's generated
// sources (.db, .udt: DATA_BLOCK "Name", TYPE "Name") and STEP 7's (.awl: DATA_BLOCK DB 10,
// TYPE UDT 5), with their attributes, headers, comments and initial values.

#include <string>
#include <string_view>

#include "symbols/source_model.h"

namespace ludmark {

// Adds the blocks and user types of the source `text` (UTF-8), read from `fileName`, to
// `sources`; false with `failure` naming the file, line and column and what was expected there
// (e.g. `Tank.db line 7, column 12: ";" expected after the type of "Level", found "Real"`).
bool parseBlockSource(std::string_view text, const std::string& fileName, SourceSet& sources,
                      std::string& failure);

}  // namespace ludmark
