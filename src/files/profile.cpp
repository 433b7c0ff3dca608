#include "files/profile.h"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_map>

#include "base/messages.h"
#include "base/text.h"
#include "files/line_reader.h"
#include "files/name_below_home.h"
#include "report/result_writer.h"
#include "report/trace_log.h"
#include "values/channel_line.h"
#include "values/own_channels.h"

namespace ludmark {
namespace {

constexpr size_t prefixLength = 13;   // an 11-character name filled up with dots, ": "
constexpr int64_t valueStart = 14;
constexpr int32_t highestRack = 7;
constexpr int32_t highestSlot = 31;

constexpr int32_t smallestPort = 1;
constexpr int32_t largestPort = 65535;
constexpr int32_t shortestTimeoutMs = 100;
constexpr int32_t longestTimeoutMs = 60000;

constexpr std::string_view connectionTypePrefix = "SPS-ConTyp.: ";
// A line for each value channel; its value is the whole rest of the line.
constexpr std::string_view channelPrefix = "Channel....: ";
// P (PG) gives 1, O (OP) 2, S (S7 Basic) 3; anything else, an empty value included, 0.
constexpr std::string_view connectionTypeLetters = "POS";

// Takes a setting line's value into its field; a later line for the same field overwrites an
// earlier one, an empty value included.
void readSettingLine(PlcProfile& profile, const std::string& line) {
    // Every setting's prefix ends in ": " at the same place: other lines are left at once.
    if (line.size() < prefixLength || line.compare(prefixLength - 2, 2, ": ") != 0) return;
    const std::string_view prefix = std::string_view(line).substr(0, prefixLength);
    const std::string value = copyText(line, valueStart, valueLengthLimit);
    const std::string trimmedValue(withoutTrailingBlanks(value));
    for (const TextSetting& setting : textSettings) {
        if (prefix == setting.prefix) {
            profile.*setting.field = setting.trimmed ? trimmedValue : value;
        }
    }
    for (const OptionalSetting& setting : connectionSettingLines) {
        if (prefix == setting.prefix) profile.*setting.field = trimmedValue;
    }
    if (prefix == connectionTypePrefix) {
        profile.connectionType =
            static_cast<uint16_t>(positionOf(copyText(value, 1, 1), connectionTypeLetters));
    }
}

// The trace message naming such a line and the beginning it has.
std::string ignoredChannelLineMessage(int64_t lineNumber, std::string_view beginning) {
    return "SNS Profile line " + integerToText(lineNumber) + " ignored: \"" +
           std::string(beginning) + "\" is not \"" + std::string(channelPrefix) +
           "\" in column 1";
}

// The data block's description: from the second character after the line's first colon, the
// character right after the colon skipped whatever it is.
std::string dbDescriptionOf(const std::string& line) {
    return trimText(copyText(line, positionOf(":", line) + 2, valueLengthLimit));
}

// The channels taken so far by their keys, as the run's output format tells channels apart:
// the line of each (0 for one the sensor reports itself) and its name as written. Looked up by
// hash, so that a profile of many channel lines is read in time in proportion to their number.
struct TakenName {
    int64_t lineNumber;
    std::string name;
};
using TakenNames = std::unordered_map<std::string, TakenName>;

// A Values run's own two names are taken only in a Values run, so that a profile whose channel
// is named like one still serves every other request.
TakenNames ownChannelKeys(const OutputFormat& format, AreaSelection selection) {
    TakenNames taken;
    const auto take = [&](const OwnChannel& own) {
        taken.emplace(format.channelKey(own.name, own.unit), TakenName{0, std::string(own.name)});
    };
    for (const OwnChannel& own : ownChannels) take(own);
    if (selection == AreaSelection::Values) {
        for (const OwnChannel& own : valuesChannels) take(own);
    }
    return taken;
}

// Why a channel named `name` cannot join the channels `taken`; empty when it can.
std::string nameConflict(const TakenNames& taken, const std::string& key, const std::string& name) {
    const auto found = taken.find(key);
    if (found == taken.end()) return {};
    const TakenName& other = found->second;
    if (other.lineNumber == 0) {
        if (name == other.name) return "'" + name + "' is a channel the sensor reports itself";
        return "'" + name + "' is written as the sensor's own channel '" + other.name + "'";
    }
    if (name == other.name) return "second channel named '" + name + "'";
    return "'" + name + "' is written as the channel of line " + integerToText(other.lineNumber);
}

// The channel ids taken so far, each with its channel's line and name, as TakenNames; the run's
// own channels have the ids of their names, a Values run's two only in a Values run.
using TakenIds = std::unordered_map<int32_t, TakenName>;

TakenIds ownChannelIds(AreaSelection selection) {
    TakenIds taken;
    const auto take = [&](std::string_view own) {
        taken.emplace(channelIdOfName(own), TakenName{0, std::string(own)});
    };
    for (const OwnChannel& own : ownChannels) take(own.name);
    if (selection == AreaSelection::Values) {
        for (const OwnChannel& own : valuesChannels) take(own.name);
    }
    return taken;
}

// Why a channel of id `id` cannot join the channels `taken`; empty when it can.
std::string idConflict(const TakenIds& taken, int32_t id) {
    const auto found = taken.find(id);
    if (found == taken.end()) return {};
    const TakenName& other = found->second;
    const std::string what = "id " + integerToText(id) + " is the id of ";
    if (other.lineNumber == 0) return what + "the sensor's own channel '" + other.name + "'";
    return what + "the channel of line " + integerToText(other.lineNumber);
}

// Adds the channel of channel line `number`; false with `failure` when the line cannot be
// understood or its channel would be one with another to the host, by its name or, where the
// host keeps channels by their ids, by its id.
bool readChannelLine(PlcProfile& profile, const OutputFormat& format, TakenNames& taken,
                     TakenIds& takenIds, const std::string& line, int64_t number,
                     const SymbolResolver& resolveSymbol, std::string& failure) {
    ValueChannel channel;
    if (!parseChannelLine(std::string_view(line).substr(channelPrefix.size()), channel, failure,
                          resolveSymbol)) {
        return false;
    }
    std::string key = format.channelKey(channel.name, channel.unit);
    failure = nameConflict(taken, key, channel.name);
    // Only a host that keeps channels by their ids needs them: each costs the name's decoding.
    const bool byId = format.keepsChannelsById();
    const int32_t id = byId ? channelId(channel) : 0;
    if (failure.empty() && byId) failure = idConflict(takenIds, id);
    if (!failure.empty()) return false;
    taken.emplace(std::move(key), TakenName{number, channel.name});
    if (byId) takenIds.emplace(id, TakenName{number, channel.name});
    profile.valueChannels.push_back(std::move(channel));
    return true;
}

// The beginning of a line that looks like a line of the setting `name` (written in upper case),
// up to its colon: the name in any case after any blanks and tabs, then dots, blanks and tabs up
// to a colon, such as "channel....:", "Channel...:" or an indented "  Channel....:" for CHANNEL;
// empty for every other line.
std::string_view lookalikeBeginning(std::string_view line, std::string_view name) {
    const size_t word = line.find_first_not_of(" \t");
    if (word == std::string_view::npos || !equalsInAnyCase(line.substr(word, name.size()), name)) {
        return {};
    }
    const size_t colon = line.find_first_not_of(". \t", word + name.size());
    if (colon == std::string_view::npos || line[colon] != ':') return {};
    return line.substr(0, colon + 1);
}

// The settings a profile cannot do without: their prefixes, names in upper case and fields.
struct RequiredSetting {
    std::string_view prefix;
    std::string_view name;
    std::string PlcProfile::*field;
};

constexpr RequiredSetting requiredSettings[] = {
    {"IP-Addr....: ", "IP-ADDR", &PlcProfile::address},
    {"SPS-Rack...: ", "SPS-RACK", &PlcProfile::rackText},
    {"SPS-Slot...: ", "SPS-SLOT", &PlcProfile::slotText},
};

// Where a required setting was written: its last line, and the last line that only looks like
// one, with that line's beginning up to its colon and the character after it.
struct RequiredLines {
    int64_t written = 0;
    int64_t lookalike = 0;
    std::string lookalikeBeginning;
    std::optional<char> afterColon;
};

// Notes the line `number` for each required setting it is written as, or looks like.
void noteRequiredLine(std::string_view line, int64_t number,
                      std::span<RequiredLines, std::size(requiredSettings)> found) {
    for (size_t i = 0; i < std::size(requiredSettings); ++i) {
        if (line.starts_with(requiredSettings[i].prefix)) {
            found[i].written = number;
            continue;
        }
        const std::string_view beginning = lookalikeBeginning(line, requiredSettings[i].name);
        if (beginning.empty()) continue;
        found[i].lookalike = number;
        found[i].lookalikeBeginning = beginning;
        found[i].afterColon.reset();
        if (beginning.size() < line.size()) found[i].afterColon = line[beginning.size()];
    }
}

// The trace message of a required setting without a value: the line that gave it none, or
// the slip that kept the line that was meant from counting, or that there is no such line.
std::string missingSettingMessage(const RequiredSetting& setting, const RequiredLines& lines) {
    const std::string_view name = setting.prefix.substr(0, prefixLength - 2);
    const std::string head = "SNS Error 1007: " + std::string(name);
    if (lines.written != 0) return head + " is empty in line " + integerToText(lines.written);
    if (lines.lookalike == 0) {
        return head + " is missing: no line begins \"" + std::string(setting.prefix) + "\"";
    }
    const std::string line = " is missing: line " + integerToText(lines.lookalike);
    const std::string_view beginning = lines.lookalikeBeginning;
    if (beginning.starts_with(' ') || beginning.starts_with('\t')) {
        return head + line + " is indented, and a setting line begins in column 1";
    }
    if (beginning != setting.prefix.substr(0, prefixLength - 1)) {
        return head + line + " begins \"" + std::string(beginning) + "\", not \"" +
               std::string(setting.prefix) + "\"";
    }
    if (lines.afterColon == '\t') return head + line + " has a tab after the colon, not a blank";
    return head + line + " has no blank after the colon";
}

// What reading the lines found besides the values: the Error 1010 text of the first channel line
// that cannot be understood (empty when there is none), the trace message of each line that
// looks like a channel line and is not one, and where each required setting was written.
struct LineFindings {
    std::string channelError;
    std::vector<std::string> ignoredLines;
    std::array<RequiredLines, std::size(requiredSettings)> required;
};

// Every line of the profile in file order; the file is closed on return. False when the file is
// saved as UTF-16. A profile that exists but cannot be opened is not caught here: the first read
// throws IoError. The channel lines are understood once the whole file is read, since a symbol
// in one needs the sources that any line may name.
bool readProfileLines(Platform& platform, const OutputFormat& format, const std::string& path,
                      const AreaRequest& request, const SymbolLoader& loadSymbols,
                      PlcProfile& profile, LineFindings& findings) {
    constexpr std::string_view channelName = "CHANNEL";
    const auto input = platform.openForReading(path);
    LineReader reader(input.get(), path);
    std::string line;
    std::vector<NumberedLine> channelLines;
    SymbolLines symbolLines;
    for (int64_t number = 1; reader.nextLine(line); ++number) {
        if (line.starts_with(symbolSourcesPrefix)) {
            symbolLines.sources.push_back({number, line.substr(symbolSourcesPrefix.size())});
        } else if (line.starts_with(blockNumberPrefix)) {
            symbolLines.blockNumbers.push_back({number, line.substr(blockNumberPrefix.size())});
        }
        if (!line.starts_with(channelPrefix)) {
            readSettingLine(profile, line);
            noteRequiredLine(line, number, findings.required);
            const std::string_view beginning = lookalikeBeginning(line, channelName);
            if (!beginning.empty()) {
                findings.ignoredLines.push_back(ignoredChannelLineMessage(number, beginning));
            }
        } else {
            channelLines.push_back({number, std::move(line)});
            line.clear();
            continue;
        }
        if (line.starts_with(request.dbLinePrefix)) profile.dbDescription = dbDescriptionOf(line);
    }
    if (reader.savedAsUtf16()) return false;

    // S7CommPlus names the members from the CPU's own description: its channel lines wait for it.
    if (profile.protocolText && equalsInAnyCase(*profile.protocolText, "S7COMMPLUS")) {
        profile.namedChannelLines = std::move(channelLines);
        return true;
    }
    SymbolResolver resolveSymbol;
    if (!symbolLines.sources.empty() && loadSymbols) {
        resolveSymbol = loadSymbols(symbolLines, findings.channelError);
        if (!findings.channelError.empty()) return true;
    }
    std::string failure;
    TakenNames taken = ownChannelKeys(format, request.selection);
    TakenIds takenIds = ownChannelIds(request.selection);
    for (const NumberedLine& channelLine : channelLines) {
        if (!readChannelLine(profile, format, taken, takenIds, channelLine.value,
                             channelLine.number, resolveSymbol, failure)) {
            findings.channelError = channelLineError(channelLine.number, failure);
            break;
        }
    }
    return true;
}

// "S7 - 300" is written "S7-300" from here on; only at the start of the type.
void normalisePlcType(std::string& plcType) {
    constexpr std::string_view spacedPrefix = "S7 - ";
    if (plcType.starts_with(spacedPrefix)) plcType.replace(0, spacedPrefix.size(), "S7-");
}

// Writes the address as the run connects to it and takes the connection settings' texts into
// profile.connection; the error text of the first one that holds a value it cannot have, or
// nothing.
std::optional<std::string> checkConnectionSettings(PlcProfile& profile) {
    // Snap7 would take a host name or a number above 255 for an address, and fail to connect
    // with a text that names neither.
    const std::optional<std::string> address = ipv4Address(profile.address);
    if (!address) {
        return connectionSettingError("IP-Addr", profile.address,
                                      "an IPv4 address such as 192.0.2.10, not a host name");
    }
    ConnectionSettings& settings = profile.connection;
    if (profile.portText) {
        const std::optional<int32_t> port =
            numberWithin(*profile.portText, smallestPort, largestPort);
        if (!port) {
            return connectionSettingError(
                "SPS-Port", *profile.portText,
                integerToText(smallestPort) + " to " + integerToText(largestPort));
        }
        settings.port = static_cast<uint16_t>(*port);
    }
    if (profile.timeoutText) {
        settings.timeoutMs =
            numberWithin(*profile.timeoutText, shortestTimeoutMs, longestTimeoutMs);
        if (!settings.timeoutMs) {
            return connectionSettingError(
                "SPS-Timeout", *profile.timeoutText,
                integerToText(shortestTimeoutMs) + " to " + integerToText(longestTimeoutMs) +
                    " ms");
        }
    }
    if (profile.pingText) {
        if (*profile.pingText != "on" && *profile.pingText != "off") {
            return connectionSettingError("SPS-Ping", *profile.pingText, "on or off");
        }
        settings.ping = *profile.pingText == "on";
    }
    if (profile.stateText) {
        if (*profile.stateText != "on" && *profile.stateText != "off") {
            return connectionSettingError("SPS-State", *profile.stateText, "on or off");
        }
        profile.modeCheck = *profile.stateText == "on";
    }
    if (profile.protocolText) {
        if (equalsInAnyCase(*profile.protocolText, "S7COMMPLUS")) {
            profile.protocol = PlcProtocol::S7CommPlus;
        } else if (!equalsInAnyCase(*profile.protocolText, "S7")) {
            return connectionSettingError("SPS-Proto", *profile.protocolText,
                                          "S7 or " + std::string(s7CommPlusName));
        }
    }
    profile.address = *address;
    return std::nullopt;
}

}  // namespace

PlcFamily familyOf(const PlcProfile& profile) {
    return profile.plcType == "LOGO!" ? PlcFamily::Logo : PlcFamily::S7;
}

bool readProfile(Platform& platform, Reporter& reporter, const AreaRequest& request,
                 const std::string& profilePath, PlcProfile& profile,
                 const SymbolLoader& loadSymbols) {
    LineFindings findings;
    const bool read = readProfileLines(platform, *reporter.format, profilePath, request,
                                       loadSymbols, profile, findings);
    // Such a line is a comment like any other, but the one who wrote it meant a channel.
    for (const std::string& message : findings.ignoredLines) traceLine(reporter, message);
    if (!read) {
        // Named as the parameters name it: the name the user gave the file.
        reportEarlyError(reporter, savedAsUtf16Error(request.profileName));
        return false;
    }
    normalisePlcType(profile.plcType);

    const auto lacks = [&profile](const RequiredSetting& setting) {
        return (profile.*setting.field).empty();
    };
    if (std::ranges::any_of(requiredSettings, lacks)) {
        // The error's text names nothing: the trace tells which setting failed, and where.
        for (size_t i = 0; i < std::size(requiredSettings); ++i) {
            if (!lacks(requiredSettings[i])) continue;
            traceLine(reporter, missingSettingMessage(requiredSettings[i], findings.required[i]));
        }
        reportEarlyError(reporter, profileParametersError());
        return false;
    }
    if (!findings.channelError.empty()) {
        reportEarlyError(reporter, findings.channelError);
        return false;
    }
    if (const std::optional<std::string> error = checkConnectionSettings(profile)) {
        reportEarlyError(reporter, *error);
        return false;
    }
    const bool byName = request.selection == AreaSelection::Values ||
                        request.selection == AreaSelection::Status;
    if (profile.protocol == PlcProtocol::S7CommPlus && !byName) {
        reportEarlyError(reporter, protocolRequestError(request.areaName));
        return false;
    }
    return true;
}

bool findTrustFiles(Platform& platform, Reporter& reporter, const SensorPaths& paths,
                    PlcProfile& profile) {
    profile.pinFile = paths.profilePath + ".Pin";
    if (!profile.certificateText) return true;
    const std::string& name = *profile.certificateText;
    const std::string path = pathIn(platform, paths.homeDir, name);
    if (!isNameBelowHome(name, platform.systemKind()) || !platform.fileExists(path)) {
        reportEarlyError(reporter, connectionSettingError(
                                       "SPS-Cert", name,
                                       "a PEM file of the CA or of the CPU's certificate in the "
                                       "home directory or a folder below it"));
        return false;
    }
    profile.certificateFile = path;
    return true;
}

bool readNamedChannels(Reporter& reporter, const AreaRequest& request, PlcProfile& profile,
                       const SymbolResolver& resolveSymbol) {
    TakenNames taken = ownChannelKeys(*reporter.format, request.selection);
    TakenIds takenIds = ownChannelIds(request.selection);
    std::string failure;
    for (const NumberedLine& channelLine : profile.namedChannelLines) {
        if (!readChannelLine(profile, *reporter.format, taken, takenIds, channelLine.value,
                             channelLine.number, resolveSymbol, failure)) {
            const std::string error = channelLineError(channelLine.number, failure);
            traceLine(reporter, "SPS " + error);
            reportError(reporter, error, Fault::Input);
            return false;
        }
    }
    return true;
}

bool convertProfileNumbers(Reporter& reporter, PlcProfile& profile) {
    profile.rack = textToInteger(profile.rackText);
    profile.slot = textToInteger(profile.slotText);
    // Snap7 packs both into one byte of the transport address, so any other value would address
    // another rack, slot or connection type. A LOGO! is reached by its TSAPs instead.
    if (familyOf(profile) == PlcFamily::Logo) return true;
    if (profile.rack < 0 || profile.rack > highestRack) {
        reportEarlyError(reporter, rackSlotRangeError("SPS-Rack", profile.rack, highestRack));
        return false;
    }
    if (profile.slot < 0 || profile.slot > highestSlot) {
        reportEarlyError(reporter, rackSlotRangeError("SPS-Slot", profile.slot, highestSlot));
        return false;
    }
    return true;
}

}  // namespace ludmark
