#pragma once
// Ludmark.Ini, the settings of an installation: the output format its home directory chooses.

#include <string>

#include "report/reporter.h"

namespace ludmark {

// Chooses the output format an installation names in the optional Ludmark.Ini of its home
// directory. Every "Output-Form: " line decides anew, so with several such lines the last one
// counts, and a value no format has there means Xml; blanks and tabs after the name are left
// out. False after it has reported Error 1009 because the file is saved as UTF-16: in Xml, as the
// file chooses no other format.
bool readInstallationFormat(Platform& platform, Reporter& reporter, const std::string& homeDir);

}  // namespace ludmark
