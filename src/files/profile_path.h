#pragma once
// Where the profile a run names lies: only in the home directory or a folder below it.

#include <string_view>

#include "base/parameter_line.h"
#include "files/home_dir.h"
#include "report/reporter.h"

namespace ludmark {

// Whether argument 1 names a file in the home directory or a folder below it: no ".." component
// and no absolute path, with either slash; on Windows also no drive and no
// device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case, with or without an
// extension), which Windows opens as a device in every folder.
bool isNameBelowHome(std::string_view profileName, SystemKind system);
// Forms paths.profilePath from the home directory and the request's profile name; false after it
// has reported Error 1006 because no file is there or the name points outside the home directory.
bool findProfile(Platform& platform, Reporter& reporter, const AreaRequest& request,
                 SensorPaths& paths);

}  // namespace ludmark
