// The profile reader on arbitrary file bytes with an arbitrary dbLinePrefix (the input before its
// first NUL byte; without one, the whole input is the file and the prefix is the default), read
// through findProfile and readProfile on the fake platform.
// Properties: every text field (those of the reader's tables of setting lines, and the data
// block's description) at most 99 characters and a piece of the file (its CRs left out), but
// the address of a profile read, which is the C library's reading of it (inet_aton) written
// plainly; connectionType 0 to 3, success exactly when address, rack and slot are present,
// every channel line is understood and no two channels' names are one as the Xml document
// shows them (then a value channel for each, no control character in its name), the address is
// one and every connection setting holds a value it can have (then the settings hold those
// values, the blanks and tabs after them left out), and on failure nothing but the Error 1007
// document, the Error 1010 document naming the first bad channel line, or the Error 1011
// document naming the address or the first bad connection setting, on standard output; for a
// file that begins with a UTF-16 byte order mark, nothing but the Error 1009 document.

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/fake_platform.h"
#include "base/xml_text.h"
#include "files/profile.h"
#include "files/profile_path.h"
#include "fuzz/fuzz_support.h"
#include "values/channel_line.h"

namespace {

using ludmark::fuzzing::require;
using ludmark::fuzzing::shown;

constexpr size_t maxTextLength = 99;
constexpr uint16_t maxConnectionType = 3;
const std::string profilePath = "C:\\Sensors\\Plant.Prf";
const std::string error1007 =
    "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1007: Profile Parameters invalid...</Text>\r\n"
    "\r\n</Prtg>\r\n";
const std::string error1009 =
    "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1009: Plant.Prf is saved as UTF-16: save it as "
    "UTF-8 or ANSI</Text>\r\n\r\n</Prtg>\r\n";

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

// A channel's name as the Xml document shows it, by which PRTG tells channels apart: each
// control character, a tab included, a blank; the same character saved as UTF-8 or as ANSI one.
std::string shownName(std::string name) {
    std::replace_if(name.begin(), name.end(), isControl, ' ');
    return ludmark::xmlText(name);
}

// The number of the first channel line the reader must reject (one that does not parse, or
// whose name as the document shows it another channel or the sensor's own channels have), 0
// when there is none; and the number of channel lines.
std::pair<size_t, size_t> referenceChannelLines(const std::string& file) {
    const std::string_view prefix = "Channel....: ";
    std::vector<std::string> names = {"Start at position", "Data-Bytes read", "DBase-Record",
                                      "DataBase-Size"};
    const std::vector<std::string> lines = ludmark::fuzzing::referenceLines(file);
    size_t channels = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with(prefix)) continue;
        ludmark::ValueChannel channel;
        std::string failure;
        if (!ludmark::parseChannelLine(std::string_view(lines[i]).substr(prefix.size()), channel,
                                       failure) ||
            std::find(names.begin(), names.end(), shownName(channel.name)) != names.end()) {
            return {i + 1, channels};
        }
        names.push_back(shownName(channel.name));
        ++channels;
    }
    return {0, channels};
}

// The value of the last line that begins with `prefix`, as far as a setting's value goes
// (from column 14, at most 99 characters, the blanks and tabs that end it left out), or nothing
// without such a line.
std::optional<std::string> lastValue(const std::vector<std::string>& lines, std::string_view prefix) {
    std::optional<std::string> value;
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) value = line.substr(prefix.size(), 99);
    }
    if (value) value->erase(value->find_last_not_of(" \t") + 1);
    return value;
}

// The address `text` names as the C library reads one (up to the first white space), written
// as four decimal numbers; nothing when it names none.
std::optional<std::string> referenceAddress(const std::string& text) {
    const std::string address = text.substr(0, text.find_first_of(" \t\n\v\f\r"));
    in_addr read{};
    if (address.find('\0') != std::string::npos || inet_aton(address.c_str(), &read) == 0) {
        return std::nullopt;
    }
    return std::string(inet_ntoa(read));
}

// The number `text` writes in digits only, leading zeros allowed, if it lies within the bounds.
std::optional<long> digitsWithin(const std::string& text, long smallest, long largest) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
    const size_t first = text.find_first_not_of('0');
    const std::string digits = first == std::string::npos ? "0" : text.substr(first);
    if (digits.size() > 9) return {};
    const long value = std::stol(digits);
    if (value < smallest || value > largest) return {};
    return value;
}

// The connection settings a profile should give, its address, and the start and end of the
// text of the Error 1011 its first bad one should give (empty when all are good).
struct ReferenceSettings {
    ludmark::ConnectionSettings settings;
    std::optional<std::string> address;
    std::string errorStart;
    std::string errorEnd;
};

ReferenceSettings referenceSettings(const std::string& file) {
    const std::vector<std::string> lines = ludmark::fuzzing::referenceLines(file);
    ReferenceSettings reference;
    auto fail = [&reference](const std::string& name, const std::string& allowed) {
        if (reference.errorStart.empty()) {
            reference.errorStart = "Error 1011: " + name + " ";
            reference.errorEnd = " invalid, allowed: " + allowed + "...";
        }
    };
    if (const auto address = lastValue(lines, "IP-Addr....: ")) {
        reference.address = referenceAddress(*address);
        if (!reference.address) {
            fail("IP-Addr", "an IPv4 address such as 192.0.2.10, not a host name");
        }
    }
    if (const auto port = lastValue(lines, "SPS-Port...: ")) {
        const auto value = digitsWithin(*port, 1, 65535);
        if (value) reference.settings.port = static_cast<uint16_t>(*value);
        else fail("SPS-Port", "1 to 65535");
    }
    if (const auto timeout = lastValue(lines, "SPS-Timeout: ")) {
        const auto value = digitsWithin(*timeout, 100, 60000);
        if (value) reference.settings.timeoutMs = static_cast<int32_t>(*value);
        else fail("SPS-Timeout", "100 to 60000 ms");
    }
    if (const auto ping = lastValue(lines, "SPS-Ping...: ")) {
        if (*ping == "on" || *ping == "off") reference.settings.ping = *ping == "on";
        else fail("SPS-Ping", "on or off");
    }
    return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto fields = ludmark::fuzzing::splitFields(data, size, 2);
    ludmark::testing::FakePlatform platform;
    ludmark::Reporter reporter(platform);
    ludmark::SensorPaths paths;
    paths.homeDir = "C:\\Sensors";
    ludmark::AreaRequest request;
    request.profileName = "Plant.Prf";
    const std::string& file = fields.back();
    platform.files[profilePath] = file;
    if (fields.size() == 2) request.dbLinePrefix = fields.front();

    require(ludmark::findProfile(platform, reporter, request, paths),
            "an existing profile was not found");
    ludmark::PlcProfile profile;
    const bool read = ludmark::readProfile(platform, reporter, request, paths.profilePath, profile);
    const std::string context = " reading " + shown(file) + " with dbLinePrefix " +
                                shown(request.dbLinePrefix);

    // Every CR is dropped from the lines, so the values are pieces of the file without its CRs.
    std::string withoutCr = file;
    std::erase(withoutCr, '\r');
    auto requireFromFile = [&](std::string_view name, const std::string& text) {
        require(text.size() <= maxTextLength, std::string(name) + " longer than 99" + context);
        // plcType may have had "S7 - " shortened to "S7-" at its start.
        const std::string asInFile =
            &text == &profile.plcType && text.starts_with("S7-") ? "S7 - " + text.substr(3) : text;
        require(withoutCr.find(asInFile) != std::string::npos ||
                    withoutCr.find(text) != std::string::npos,
                std::string(name) + " " + shown(text) + " is not from the file" + context);
    };
    // The text fields as the reader's own tables of setting lines name them, and the data
    // block's description, which comes from a line of its own.
    for (const ludmark::TextSetting& setting : ludmark::textSettings) {
        if (read && setting.field == &ludmark::PlcProfile::address) continue;
        requireFromFile(setting.prefix, profile.*setting.field);
    }
    for (const ludmark::OptionalSetting& setting : ludmark::connectionSettingLines) {
        if (profile.*setting.field) requireFromFile(setting.prefix, *(profile.*setting.field));
    }
    requireFromFile("dbDescription", profile.dbDescription);
    require(profile.connectionType <= maxConnectionType,
            "connectionType " + std::to_string(profile.connectionType) + context);

    const std::string output = platform.output.str();
    if (ludmark::fuzzing::startsWithUtf16Mark(file)) {
        require(!read && output == error1009, "standard output " + shown(output) + context);
        return 0;
    }

    const bool complete =
        !profile.address.empty() && !profile.rackText.empty() && !profile.slotText.empty();
    const auto [badChannelLine, channelLines] = referenceChannelLines(file);
    const ReferenceSettings reference = referenceSettings(file);
    require(read == (complete && badChannelLine == 0 && reference.errorStart.empty()),
            std::string("readProfile gave ") + (read ? "true" : "false") + context);
    const std::string errorStart = "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>";
    if (read || !complete) {
        require(output == (read ? std::string() : error1007),
                "standard output " + shown(output) + context);
    } else if (badChannelLine != 0) {
        require(output.starts_with(errorStart + "Error 1010: Profile line " +
                                   std::to_string(badChannelLine) + ": "),
                "standard output " + shown(output) + context);
    } else {
        // The value between them is written as the Xml document writes any text.
        require(output.starts_with(errorStart + reference.errorStart) &&
                    output.ends_with(reference.errorEnd + "</Text>\r\n\r\n</Prtg>\r\n"),
                "standard output " + shown(output) + context);
    }
    if (read) {
        require(profile.valueChannels.size() == channelLines,
                std::to_string(profile.valueChannels.size()) + " value channels" + context);
        for (const ludmark::ValueChannel& channel : profile.valueChannels) {
            require(std::none_of(channel.name.begin(), channel.name.end(), isControl),
                    "a control character in the name " + shown(channel.name) + context);
        }
        const ludmark::ConnectionSettings& settings = profile.connection;
        require(settings.port == reference.settings.port &&
                    settings.timeoutMs == reference.settings.timeoutMs &&
                    settings.ping == reference.settings.ping,
                "connection settings differ from the lines" + context);
        require(reference.address == profile.address,
                "address " + shown(profile.address) + " is not the C library's reading" + context);
    }
    return 0;
}
