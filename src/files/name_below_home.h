#pragma once
// Which names a file of the home directory may have.

#include <string_view>

#include "platform/platform.h"

namespace ludmark {

// Whether argument 1 names a file in the home directory or a folder below it: no ".." component
// and no absolute path, with either slash; on Windows also no drive and no
// device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case, with or without an
// extension), which Windows opens as a device in every folder.
bool isNameBelowHome(std::string_view profileName, SystemKind system);

}  // namespace ludmark
