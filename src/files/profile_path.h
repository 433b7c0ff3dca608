#pragma once
// Where the profile a run names lies: only in the home directory or a folder below it.

#include <string_view>

#include "base/parameter_line.h"
#include "files/home_dir.h"
#include "files/name_below_home.h"
#include "report/reporter.h"

namespace ludmark {

// Forms paths.profilePath from the home directory and the request's profile name; false after it
// has reported Error 1006 because no file is there or the name points outside the home directory.
bool findProfile(Platform& platform, Reporter& reporter, const AreaRequest& request,
                 SensorPaths& paths);

}  // namespace ludmark
