#include "files/profile.h"

#include "base/messages.h"
#include "base/text.h"
#include "files/line_reader.h"
#include "report/result_writer.h"

namespace ludmark {
namespace {

constexpr size_t prefixLength = 13;   // an 11-character name filled up with dots, ": "
constexpr int64_t valueStart = 14;
constexpr int64_t maxValueLength = 99;

struct TextSetting {
    std::string_view prefix;
    std::string PlcProfile::*field;
};

constexpr TextSetting textSettings[] = {
    {"IP-Addr....: ", &PlcProfile::address},
    {"SPS-Rack...: ", &PlcProfile::rackText},
    {"SPS-Slot...: ", &PlcProfile::slotText},
    {"SPS-Type...: ", &PlcProfile::plcType},
    {"SPS-Local..: ", &PlcProfile::localTsap},
    {"SPS-Remote.: ", &PlcProfile::remoteTsap},
    {"SPS-Profile: ", &PlcProfile::profileLabel},
    {"Description: ", &PlcProfile::description},
};
constexpr std::string_view connectionTypePrefix = "SPS-ConTyp.: ";
// P (PG) gives 1, O (OP) 2, S (S7 Basic) 3; anything else, an empty value included, 0.
constexpr std::string_view connectionTypeLetters = "POS";

// Takes a setting line's value into its field; a later line for the same field overwrites an
// earlier one, an empty value included.
void readSettingLine(PlcProfile& profile, const std::string& line) {
    if (line.size() < prefixLength) return;
    const std::string_view prefix = std::string_view(line).substr(0, prefixLength);
    const std::string value = copyText(line, valueStart, maxValueLength);
    for (const TextSetting& setting : textSettings) {
        if (prefix == setting.prefix) profile.*setting.field = value;
    }
    if (prefix == connectionTypePrefix) {
        profile.connectionType =
            static_cast<uint16_t>(positionOf(copyText(value, 1, 1), connectionTypeLetters));
    }
}

// The data block's description: from the second character after the line's first colon, the
// character right after the colon skipped whatever it is.
std::string dbDescriptionOf(const std::string& line) {
    return trimText(copyText(line, positionOf(":", line) + 2, maxValueLength));
}

// Every line of the profile in file order; the file is closed on return. A profile that exists
// but cannot be opened is not caught here: the first read throws IoError.
void readProfileLines(Platform& platform, const std::string& path,
                      const std::string& dbLinePrefix, PlcProfile& profile) {
    const auto input = platform.openForReading(path);
    LineReader reader(input.get(), path);
    std::string line;
    while (reader.nextLine(line)) {
        readSettingLine(profile, line);
        if (line.starts_with(dbLinePrefix)) profile.dbDescription = dbDescriptionOf(line);
    }
}

// "S7 - 300" is written "S7-300" from here on; only at the start of the type.
void normalisePlcType(std::string& plcType) {
    constexpr std::string_view spacedPrefix = "S7 - ";
    if (plcType.starts_with(spacedPrefix)) plcType.replace(0, spacedPrefix.size(), "S7-");
}

}  // namespace

bool findProfile(ProfileState& state) {
    state.profilePath = state.homeDir + state.platform.pathSeparator() + state.profileName;
    if (!state.platform.fileExists(state.profilePath)) {
        reportEarlyError(state, profileMissingError(state.profilePath));
        return false;
    }
    return true;
}

bool readProfile(ProfileState& state) {
    PlcProfile& profile = state.plcProfile;
    readProfileLines(state.platform, state.profilePath, state.areaRequest.dbLinePrefix, profile);
    normalisePlcType(profile.plcType);

    if (profile.address.empty() || profile.rackText.empty() || profile.slotText.empty()) {
        reportEarlyError(state, profileParametersError());
        return false;
    }
    return true;
}

void convertProfileNumbers(PlcProfile& profile) {
    profile.rack = textToInteger(profile.rackText);
    profile.slot = textToInteger(profile.slotText);
}

}  // namespace ludmark
