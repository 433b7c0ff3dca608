#include "files/profile_path.h"

#include <algorithm>

#include "base/messages.h"
#include "base/text.h"
#include "report/result_writer.h"

namespace ludmark {
namespace {

// Windows opens these names as devices in every folder, whatever follows their first point.
constexpr std::string_view deviceNames[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

bool isDeviceName(std::string_view component) {
    std::string_view stem = component.substr(0, component.find('.'));
    while (stem.ends_with(' ')) stem.remove_suffix(1);  // Windows drops them: "CON .Prf" is CON
    for (const std::string_view device : deviceNames) {
        if (equalsInAnyCase(stem, device)) return true;
    }
    return false;
}

// "..", and on Windows also "..." or ".. ", which Windows shortens to "..".
bool isParentComponent(std::string_view component, bool windows) {
    if (component == "..") return true;
    return windows && component.starts_with("..") &&
           component.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

bool isNameBelowHome(std::string_view profileName, SystemKind system) {
    const bool windows = system == SystemKind::Windows;
    if (profileName.starts_with('/') || profileName.starts_with('\\')) return false;
    if (windows && profileName.size() >= 2 && profileName[1] == ':') return false;
    for (size_t begin = 0; begin <= profileName.size();) {
        const size_t end = std::min(profileName.find_first_of("/\\", begin), profileName.size());
        const std::string_view component = profileName.substr(begin, end - begin);
        if (isParentComponent(component, windows)) return false;
        if (windows && isDeviceName(component)) return false;
        begin = end + 1;
    }
    return true;
}

bool findProfile(Platform& platform, Reporter& reporter, const AreaRequest& request,
                 SensorPaths& paths) {
    paths.profilePath = pathIn(platform, paths.homeDir, request.profileName);
    if (!isNameBelowHome(request.profileName, platform.systemKind()) ||
        !platform.fileExists(paths.profilePath)) {
        reportEarlyError(reporter, profileMissingError(paths.profilePath));
        return false;
    }
    return true;
}

}  // namespace ludmark
