#pragma once
// The profile file named by argument 1: where it lies and what it holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/parameter_line.h"
#include "files/home_dir.h"
#include "report/reporter.h"
#include "files/symbol_lines.h"
#include "values/value_channel.h"

namespace ludmark {

// The connection settings of a profile; each one it leaves out keeps Snap7's default.
struct ConnectionSettings {
    std::optional<uint16_t> port;      // the PLC's TCP port
    std::optional<int32_t> timeoutMs;  // the connect and receive time-outs
    std::optional<bool> ping;          // whether Windows pings the PLC before connecting

    bool any() const { return port || timeoutMs || ping; }
};

// The protocol a profile reads its PLC with: the classic one through Snap7 (by address), or
// S7CommPlus over TLS (by name, the optimized blocks of an S7-1200/1500 included).
enum class PlcProtocol { S7, S7CommPlus };
inline constexpr std::string_view s7CommPlusName = "S7CommPlus";

// The values read from the profile file.
struct PlcProfile {
    std::string address;
    std::string rackText;
    std::string slotText;
    std::string plcType;
    std::string localTsap;
    std::string remoteTsap;
    uint16_t connectionType = 1;  // 1 PG, 2 OP, 3 S7 Basic, 0 none of these
    std::string profileLabel;
    std::string description;
    std::string dbDescription;
    std::vector<ValueChannel> valueChannels;  // in the order of their lines
    int32_t rack = 0;
    int32_t slot = 0;
    // The connection settings as written, when their lines are there, and as checked.
    std::optional<std::string> portText;
    std::optional<std::string> timeoutText;
    std::optional<std::string> pingText;
    std::optional<std::string> stateText;
    std::optional<std::string> protocolText;
    std::optional<std::string> certificateText;
    ConnectionSettings connection;
    PlcProtocol protocol = PlcProtocol::S7;
    // S7CommPlus: the channel lines as written, understood once the CPU has named its blocks'
    // members (readNamedChannels); the file of the CA or the CPU's certificate the CPU's
    // certificate is checked against, none: its fingerprint is pinned (pinFile, beside the
    // profile) on first use.
    std::vector<NumberedLine> namedChannelLines;
    std::optional<std::string> certificateFile;
    std::string pinFile;
    // SPS-State..: whether the run checks the CPU's mode beside its values; none: a Values run
    // does, a range or whole-block read does not.
    std::optional<bool> modeCheck;
};

// How a PLC is reached: an S7 controller by rack and slot, a LOGO! by its TSAPs.
enum class PlcFamily { S7, Logo };

// Exactly the type "LOGO!" makes a LOGO!; every other type, none included, an S7 controller.
PlcFamily familyOf(const PlcProfile& profile);

// The setting lines the profile reader takes into text fields: the line's prefix (the
// 11-character name filled up with dots, ": "), the field that takes the value, and whether the
// blanks and tabs that end the value are left out (from every number and keyword, where an
// editor that shows neither would make a slip of them) or kept (the two free texts).
struct TextSetting {
    std::string_view prefix;
    std::string PlcProfile::*field;
    bool trimmed;
};

inline constexpr TextSetting textSettings[] = {
    {"IP-Addr....: ", &PlcProfile::address, true},
    {"SPS-Rack...: ", &PlcProfile::rackText, true},
    {"SPS-Slot...: ", &PlcProfile::slotText, true},
    {"SPS-Type...: ", &PlcProfile::plcType, true},
    {"SPS-Local..: ", &PlcProfile::localTsap, true},
    {"SPS-Remote.: ", &PlcProfile::remoteTsap, true},
    {"SPS-Profile: ", &PlcProfile::profileLabel, false},
    {"Description: ", &PlcProfile::description, false},
};
// The connection settings' lines, whose absence differs from an empty value; their values lose
// the blanks and tabs that end them, and are checked once the whole file is read.
struct OptionalSetting {
    std::string_view prefix;
    std::optional<std::string> PlcProfile::*field;
};

inline constexpr OptionalSetting connectionSettingLines[] = {
    {"SPS-Port...: ", &PlcProfile::portText},
    {"SPS-Timeout: ", &PlcProfile::timeoutText},
    {"SPS-Ping...: ", &PlcProfile::pingText},
    {"SPS-State..: ", &PlcProfile::stateText},
    {"SPS-Proto..: ", &PlcProfile::protocolText},
    {"SPS-Cert...: ", &PlcProfile::certificateText},
};

// Reads the profile at `profilePath` into `profile`, with the description of the data block
// the request reads whole, and traces each line that looks like a channel line and is not one
// ("SNS Profile line 12 ignored: ..."); false after it has reported Error 1009 because the file is
// saved as UTF-16, Error 1007 because the address, rack or slot is missing (the trace names for
// each the line that failed, or that there is none), Error 1010 for the first channel line that
// cannot be understood, or Error 1011 because the address or a connection setting holds a value
// it cannot have. When the profile names sources, `loadSymbols` reads them (its error is the
// profile's Error 1010) and the channel lines' symbols are resolved from them. On success the
// address is written as four decimal numbers, as the run connects to it. Throws IoError when
// the file cannot be read.
bool readProfile(Platform& platform, Reporter& reporter, const AreaRequest& request,
                 const std::string& profilePath, PlcProfile& profile,
                 const SymbolLoader& loadSymbols = {});
// Where the run finds the files that tell whom to trust of an S7CommPlus profile: the pin file
// beside the profile, the SPS-Cert...: file in the home directory or a folder below it. False
// after Error 1011 for a certificate file named otherwise or not there.
bool findTrustFiles(Platform& platform, Reporter& reporter, const SensorPaths& paths,
                    PlcProfile& profile);
// The channel lines of an S7CommPlus profile, understood with `resolveSymbol` (the members the
// CPU named) into profile.valueChannels; false after the Error 1010 of the first that cannot be.
bool readNamedChannels(Reporter& reporter, const AreaRequest& request, PlcProfile& profile,
                       const SymbolResolver& resolveSymbol);
// The profile's numbers from their texts, once the run goes on to use them: rack and slot.
// Throws ConversionError when one is no number. False after Error 1012 for an S7 profile whose
// rack lies outside 0..7 or slot outside 0..31.
bool convertProfileNumbers(Reporter& reporter, PlcProfile& profile);

}  // namespace ludmark
