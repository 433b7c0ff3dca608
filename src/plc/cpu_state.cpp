#include "plc/cpu_state.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "base/text.h"
#include "plc/outcome.h"
#include "report/missing_channels.h"
#include "report/result_writer.h"
#include "report/trace_log.h"
#include "values/own_channels.h"
#include "values/verdict.h"

namespace ludmark {
namespace {

// The run's channels of the CPU's state, kept for the run's whole length: the reported
// channels and the ones left out point to them.
ValueChannel makeChannel(std::string_view name, std::string_view unit) {
    ValueChannel channel;
    channel.name = std::string(name);
    channel.unit = std::string(unit);
    channel.size = 0;  // no bytes of the PLC's memory: a channel of the run's own
    return channel;
}

const ValueChannel& cpuStateChannel() {
    static const ValueChannel channel = [] {
        ValueChannel made = makeChannel(cpuStateChannelName, "");
        made.lookup = std::string(cpuStateLookup);
        return made;
    }();
    return channel;
}

// A warning at one connection free, an error at none: the next HMI, programming device or
// sensor would be refused.
const ValueChannel& connectionsFreeChannel() {
    static const ValueChannel channel = [] {
        ValueChannel made = makeChannel("Connections free", "");
        made.warning.low = 2;
        made.error.low = 1;
        return made;
    }();
    return channel;
}

const ValueChannel& lastEventAgeChannel() {
    static const ValueChannel channel = makeChannel("Last event age", "s");
    return channel;
}

// The newest events the message names; the trace shows every one read.
constexpr size_t eventsInMessage = 3;

ChannelValue integerValue(const ValueChannel& channel, int64_t number) {
    return {&channel,
            Value{ValueKind::Integer, static_cast<double>(number), integerToText(number)}};
}

// How a list read went, for the trace and the reasons: its records, or why there are none.
struct ListRead {
    SystemList list;
    PlcAnswer answer;
    bool read() const { return answer.done(); }
};

// Reads one list and traces its result; the facts decoded from it follow. A read that leaves the
// connection closed is kept as the session's lost connection: no further request is sent.
ListRead readList(Reporter& reporter, PlcSession& session, SystemListId id) {
    ListRead read;
    const std::string line = "SPS List " + systemListName(id);
    if (!session.lostConnection.done()) {
        read.answer = session.lostConnection;
        return read;
    }
    read.answer = session.client->readSystemList(id.id, id.index, read.list);
    if (!read.read()) {
        traceLine(reporter, line + " --> " + plcErrorText(read.answer));
        if (!session.client->connected()) session.lostConnection = read.answer;
        return read;
    }
    const uint16_t count = read.list.recordCount;
    traceLine(reporter, line + ": " + integerToText(count) + (count == 1 ? " record" : " records") +
                            " of " + integerToText(read.list.recordLength) + " bytes");
    return read;
}

// Why the CPU told nothing of `what`: its refusal with the library's text; a refusal as such
// may be the missing PUT/GET access of an S7-1200/1500.
std::string refusalReason(const std::string& what, const PlcAnswer& answer) {
    std::string reason = "the CPU does not tell " + what + " (" + answerText(answer) + ")";
    if (answer.status == PlcStatus::Refused || answer.status == PlcStatus::AccessDenied) {
        reason += "; an S7-1200/1500 tells it only with PUT/GET access permitted";
    }
    return reason;
}

std::string unreadableReason(const std::string& what) {
    return "the CPU's answer on " + what + " holds no record that can be read";
}

// The facts `decode` finds in a list read, or none; `why` then says why for a person, with
// `what` the list would have told.
template <typename Fact>
std::optional<Fact> factsOf(const ListRead& read, std::optional<Fact> (*decode)(const SystemList&),
                            const std::string& what, std::string& why) {
    std::optional<Fact> facts;
    if (read.read()) facts = decode(read.list);
    if (!facts) why = read.read() ? unreadableReason(what) : refusalReason(what, read.answer);
    return facts;
}

// "2026-12-16 10:15:02" of a moment's text "2026-12-16T10:15:02.854": to the second, as a
// person reads a diagnostic buffer.
std::string momentText(const PointInTime& time) {
    std::string text = time.text.substr(0, 19);
    if (text.size() > 10) text[10] = ' ';
    return text;
}

// "45 s", "5 min", "3 h", "2 d": the largest unit that keeps a number of at least 2.
std::string ageText(int64_t seconds) {
    const int64_t magnitude = seconds < 0 ? -seconds : seconds;
    const char* sign = seconds < 0 ? "-" : "";
    if (magnitude < 120) return sign + integerToText(magnitude) + " s";
    if (magnitude < 120 * 60) return sign + integerToText(magnitude / 60) + " min";
    if (magnitude < 48 * 3600) return sign + integerToText(magnitude / 3600) + " h";
    return sign + integerToText(magnitude / 86400) + " d";
}

std::string eventLine(const DiagnosticEvent& event) {
    char id[8];
    std::snprintf(id, sizeof id, "16#%04X", event.id);
    return (event.time.failure.empty() ? momentText(event.time) : "(" + event.time.failure + ")") +
           std::string(" ") + id + " " + eventText(event.id);
}

}  // namespace

bool checksCpuMode(AreaSelection selection, const PlcProfile& profile) {
    // S7CommPlus gives no mode to this client yet: its Values runs check it only when asked to.
    const bool byDefault =
        selection == AreaSelection::Values && profile.protocol == PlcProtocol::S7;
    return profile.modeCheck.value_or(byDefault);
}

ModeReading readCpuMode(Reporter& reporter, PlcSession& session, const PlcProfile& profile,
                        bool channelRoom) {
    ModeReading reading;
    const auto leaveOut = [&](std::string reason) {
        traceLine(reporter, "SPS CPU mode: " + reason);
        reading.missing = MissingChannel{&cpuStateChannel(), std::move(reason)};
        return reading;
    };
    if (familyOf(profile) == PlcFamily::Logo) {
        return leaveOut("a LOGO! does not tell its mode; SPS-State..: off leaves the check out");
    }
    const ListRead read = readList(reporter, session, modeList);
    // A lost connection is the read's to report; the channel waits for it.
    if (!session.lostConnection.done()) return reading;
    std::string why;
    reading.mode = factsOf(read, decodeCpuMode, "its mode", why);
    if (!reading.mode) return leaveOut(why);
    traceLine(reporter, "SPS CPU mode: " + cpuModeName(*reading.mode));
    const int value = cpuModeValue(*reading.mode);
    if (channelRoom) {
        reading.value = integerValue(cpuStateChannel(), value);
    } else if (*reading.mode != CpuMode::Run) {
        // A result of as many value channels as PRTG shows keeps them; a CPU not in RUN still
        // turns it to a warning.
        reading.missing = MissingChannel{&cpuStateChannel(), "no room for the channel beside " +
                                                                 integerToText(maxValueChannels) +
                                                                 " value channels"};
    }
    return reading;
}

void addCpuMode(const ModeReading& reading, DecodedValues& decoded) {
    if (reading.value) decoded.values.insert(decoded.values.begin(), *reading.value);
    if (reading.missing) decoded.missing.insert(decoded.missing.begin(), *reading.missing);
}

std::string cpuModeMessage(const ModeReading& reading) {
    if (!reading.mode || *reading.mode == CpuMode::Run) return {};
    return cpuStateText(cpuModeValue(*reading.mode));
}

void reportCpuStatus(Reporter& reporter, PlcSession& session, const MessageParts& head) {
    const ListRead mode = readList(reporter, session, modeList);
    const ListRead module = readList(reporter, session, moduleIdentificationList);
    const ListRead component = readList(reporter, session, componentIdentificationList);
    const ListRead protection = readList(reporter, session, protectionList);
    const ListRead limits = readList(reporter, session, communicationLimitsList);
    const ListRead use = readList(reporter, session, connectionUseList);
    const ListRead buffer = readList(reporter, session, diagnosticBufferList);
    if (!checkOutcome(reporter, session.lostConnection, "Status", PlcStep::ValuesRead)) return;
    const ListRead* const lists[] = {&mode,   &module, &component, &protection,
                                     &limits, &use,    &buffer};

    std::vector<ChannelValue> values;
    std::vector<MissingChannel> missing;
    std::vector<std::string> notTold;  // the parts of the message the CPU did not tell

    // Its mode.
    std::string why;
    const std::optional<CpuMode> cpuMode = factsOf(mode, decodeCpuMode, "its mode", why);
    if (cpuMode) {
        traceLine(reporter, "SPS CPU mode: " + cpuModeName(*cpuMode));
        values.push_back(integerValue(cpuStateChannel(), cpuModeValue(*cpuMode)));
    } else {
        missing.push_back({&cpuStateChannel(), why});
    }

    // What it is.
    const std::optional<ModuleIdentity> identity =
        factsOf(module, decodeModuleIdentity, "its order number", why);
    if (identity) {
        traceLine(reporter,
                  "SPS Order number: " + identity->orderNumber +
                      (identity->firmware.empty() ? "" : ", firmware " + identity->firmware));
    } else {
        notTold.push_back(why);
    }
    const std::optional<ComponentIdentity> names =
        factsOf(component, decodeComponentIdentity, "its names", why);
    if (names) {
        traceLine(reporter, "SPS Module: " + names->moduleName + ", system " + names->systemName +
                                ", plant designation " + names->plantDesignation +
                                ", serial number " + names->serialNumber);
    } else {
        notTold.push_back(why);
    }
    const std::optional<Protection> guard =
        factsOf(protection, decodeProtection, "its protection", why);
    if (guard) {
        traceLine(reporter, "SPS Protection level " + integerToText(guard->level) +
                                ", mode switch " + switchPositionName(guard->switchPosition));
    } else {
        notTold.push_back(why);
    }

    // Its connections.
    const std::optional<int> most = factsOf(limits, decodeMostConnections, "its connections", why);
    std::string whyNotInUse;
    const std::optional<int> inUse =
        factsOf(use, decodeConnectionsInUse, "its connections", whyNotInUse);
    std::optional<int> free;
    if (most && inUse) {
        free = std::max(0, *most - *inUse);
        traceLine(reporter, "SPS Connections: " + integerToText(*inUse) + " of " +
                                integerToText(*most) + " in use");
        values.push_back(integerValue(connectionsFreeChannel(), *free));
    } else {
        missing.push_back({&connectionsFreeChannel(), most ? whyNotInUse : why});
    }

    // What it last noted.
    std::vector<DiagnosticEvent> events;
    if (buffer.read()) events = decodeDiagnosticBuffer(buffer.list);
    for (size_t i = 0; i < events.size(); ++i) {
        traceLine(reporter, "SPS Event " + integerToText(static_cast<int64_t>(i + 1)) + ": " +
                                eventLine(events[i]));
    }
    std::optional<int64_t> age;
    if (!events.empty() && events.front().time.failure.empty() && session.ageClock) {
        // An age as the ages of points in time are: PRTG shows it as a time span, Json with the
        // moment beside it.
        age = (*session.ageClock - events.front().time.milliseconds) / 1000;
        values.push_back(
            {&lastEventAgeChannel(), Value{ValueKind::Age, static_cast<double>(*age),
                                           integerToText(*age), events.front().time.text}});
    } else {
        std::string reason =
            !buffer.read()   ? refusalReason("its diagnostic buffer", buffer.answer)
            : events.empty() ? "the diagnostic buffer holds no event"
            : !events.front().time.failure.empty()
                ? "the newest event has no valid time: " + events.front().time.failure
                : "the PLC's clock was not read";
        missing.push_back({&lastEventAgeChannel(), std::move(reason)});
    }

    // The message: what the CPU is, its mode, its connections and its newest events.
    std::string text = names && !names->moduleName.empty() ? names->moduleName : "CPU";
    if (identity) {
        text += " (" + identity->orderNumber +
                (identity->firmware.empty() ? "" : ", " + identity->firmware) + ")";
    }
    if (cpuMode) text += " in " + cpuModeName(*cpuMode);
    if (free) {
        text += ", " + integerToText(*free) + " of " + integerToText(*most) + " connections free";
    }
    if (!events.empty()) {
        text += age ? ", last event " + ageText(*age) + " ago: " : ", last events: ";
        for (size_t i = 0; i < events.size() && i < eventsInMessage; ++i) {
            if (i > 0) text += ", ";
            text += eventText(events[i].id);
            if (events[i].time.failure.empty()) text += " (" + momentText(events[i].time) + ")";
        }
    }
    if (names && !names->plantDesignation.empty()) text += " / plant " + names->plantDesignation;
    if (names && !names->serialNumber.empty()) text += " / serial number " + names->serialNumber;
    if (guard) {
        text += " / protection level " + integerToText(guard->level);
        const std::string position = switchPositionName(guard->switchPosition);
        if (!position.empty()) text += ", mode switch " + position;
    }
    for (const std::string& part : notTold) text += " / " + part;

    // The number of lists the CPU answered comes first: a result always has a channel, which
    // carries the warning of the channels left out.
    const int answered = static_cast<int>(std::count_if(
        std::begin(lists), std::end(lists), [](const ListRead* list) { return list->read(); }));
    reportMissingChannels(reporter, missing);
    reportChannel(reporter, listsReadChannelName, integerToText(answered), "");
    reportValueChannels(reporter, values);
    MessageParts parts = head;
    parts.reading = text;
    if (cpuMode && *cpuMode != CpuMode::Run) parts.cpuMode = cpuStateText(cpuModeValue(*cpuMode));
    const size_t used = 8 + parts.description.size() + parts.reading.size() + parts.cpuMode.size();
    parts.missing = missingChannelsText(
        missing, used < messageCharacterLimit ? messageCharacterLimit - used : 0);
    reportMessage(reporter, parts);
}

}  // namespace ludmark
