// The profile reader on arbitrary file bytes with an arbitrary dbLinePrefix (the input before its
// first NUL byte; without one, the whole input is the file and the prefix is the default), read
// through findProfile and readProfile on the fake platform.
// Properties: every text field at most 99 characters and a piece of the file (its CRs left out),
// connectionType 0 to 3, success exactly when address, rack and slot are present, and on
// failure nothing but the Error 1007 document on standard output.

#include <cstdint>
#include <string>

#include "fakes/fake_platform.h"
#include "files/profile.h"
#include "fuzz/fuzz_support.h"
#include "run/run_state.h"

namespace {

using ludmark::fuzzing::require;
using ludmark::fuzzing::shown;

constexpr size_t maxTextLength = 99;
constexpr uint16_t maxConnectionType = 3;
const std::string profilePath = "C:\\Sensors\\Plant.Prf";
const std::string error1007 =
    "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1007: Profile Parameters invalid...</Text>\r\n"
    "\r\n</Prtg>\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto fields = ludmark::fuzzing::splitFields(data, size, 2);
    ludmark::testing::FakePlatform platform;
    ludmark::RunState state(platform, {});
    state.homeDir = "C:\\Sensors";
    state.profileName = "Plant.Prf";
    const std::string& file = fields.back();
    platform.files[profilePath] = file;
    if (fields.size() == 2) state.areaRequest.dbLinePrefix = fields.front();

    require(ludmark::findProfile(state), "an existing profile was not found");
    const bool read = ludmark::readProfile(state);
    const ludmark::PlcProfile& profile = state.plcProfile;
    const std::string context = " reading " + shown(file) + " with dbLinePrefix " +
                                shown(state.areaRequest.dbLinePrefix);

    const std::pair<const char*, const std::string*> texts[] = {
        {"address", &profile.address},           {"rackText", &profile.rackText},
        {"slotText", &profile.slotText},         {"plcType", &profile.plcType},
        {"localTsap", &profile.localTsap},       {"remoteTsap", &profile.remoteTsap},
        {"profileLabel", &profile.profileLabel}, {"description", &profile.description},
        {"dbDescription", &profile.dbDescription}};
    // Every CR is dropped from the lines, so the values are pieces of the file without its CRs.
    std::string withoutCr = file;
    std::erase(withoutCr, '\r');
    for (const auto& [name, text] : texts) {
        require(text->size() <= maxTextLength, std::string(name) + " longer than 99" + context);
        // plcType may have had "S7 - " shortened to "S7-" at its start.
        const std::string asInFile =
            text == &profile.plcType && text->starts_with("S7-") ? "S7 - " + text->substr(3) : *text;
        require(withoutCr.find(asInFile) != std::string::npos ||
                    withoutCr.find(*text) != std::string::npos,
                std::string(name) + " " + shown(*text) + " is not from the file" + context);
    }
    require(profile.connectionType <= maxConnectionType,
            "connectionType " + std::to_string(profile.connectionType) + context);

    const bool complete =
        !profile.address.empty() && !profile.rackText.empty() && !profile.slotText.empty();
    require(read == complete, std::string("readProfile gave ") + (read ? "true" : "false") + context);
    const std::string output = platform.output.str();
    require(output == (read ? std::string() : error1007),
            "standard output " + shown(output) + context);
    return 0;
}
