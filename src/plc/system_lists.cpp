#include "plc/system_lists.h"

#include <cstdio>

namespace ludmark {
namespace {

uint16_t wordAt(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// The records of at least `length` bytes each, as far as whole records reach: a list whose
// records are shorter than its layout holds none that can be read.
std::vector<const uint8_t*> recordsOf(const SystemList& list, size_t length) {
    std::vector<const uint8_t*> records;
    const size_t size = list.recordLength;
    if (size < length) return records;
    for (size_t at = 0; at + size <= list.records.size() && records.size() < list.recordCount;
         at += size) {
        records.push_back(list.records.data() + at);
    }
    return records;
}

// A text field: up to its first NUL, without the blanks that fill it; a control character or
// a byte beyond ASCII, which no identification holds, as '?'.
std::string textField(const uint8_t* bytes, size_t length) {
    std::string text;
    for (size_t i = 0; i < length && bytes[i] != 0; ++i) {
        const uint8_t c = bytes[i];
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::string systemListName(SystemListId list) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%04X/0x%04X", list.id, list.index);
    return name;
}

std::string cpuModeName(CpuMode mode) {
    switch (mode) {
        case CpuMode::Run: return "RUN";
        case CpuMode::Startup: return "STARTUP";
        case CpuMode::Hold: return "HOLD";
        case CpuMode::Defect: return "DEFECT";
        case CpuMode::Stop: break;
    }
    return "STOP";
}

int cpuModeValue(CpuMode mode) {
    switch (mode) {
        case CpuMode::Run: return 1;
        case CpuMode::Startup: return 2;
        case CpuMode::Hold: return 3;
        case CpuMode::Stop:
        case CpuMode::Defect: break;
    }
    return 0;
}

std::optional<CpuMode> decodeCpuMode(const SystemList& list) {
    // ereig (2 bytes), ae, bzu-id: the requested mode in its low four bits, the previous one in
    // its high four bits; then reserved bytes, start-up information and the time stamp.
    const std::vector<const uint8_t*> records = recordsOf(list, 4);
    if (records.empty()) return std::nullopt;
    switch (records.front()[3] & 0x0F) {
        case 0x1:  // STOP (update)
        case 0x2:  // STOP (memory reset)
        case 0x3:  // STOP (self initialization)
        case 0x4:  // STOP (internal)
            return CpuMode::Stop;
        case 0x5:  // STARTUP (complete restart)
        case 0x6:  // STARTUP (cold restart)
        case 0x7:  // STARTUP (restart)
            return CpuMode::Startup;
        case 0x8: return CpuMode::Run;
        case 0xA: return CpuMode::Hold;
        case 0xD: return CpuMode::Defect;
        default: break;
    }
    return std::nullopt;
}

std::optional<ModuleIdentity> decodeModuleIdentity(const SystemList& list) {
    // index (2 bytes), the order number (20 characters), module type (2), then two version
    // words: for the firmware's record 'V' and the major number, then minor and patch.
    std::optional<ModuleIdentity> identity;
    std::string firmware;
    for (const uint8_t* record : recordsOf(list, 28)) {
        const uint16_t index = wordAt(record);
        if (index == 0x0001 && !identity) {
            identity = ModuleIdentity{textField(record + 2, 20), {}};
        } else if (index == 0x0007 && record[24] == 'V') {
            firmware = "V" + std::to_string(record[25]) + "." + std::to_string(record[26]) + "." +
                       std::to_string(record[27]);
        }
    }
    if (identity) identity->firmware = firmware;
    return identity;
}

std::optional<ComponentIdentity> decodeComponentIdentity(const SystemList& list) {
    // index (2 bytes), then the name of that index (up to 32 characters).
    const std::vector<const uint8_t*> records = recordsOf(list, 34);
    if (records.empty()) return std::nullopt;
    ComponentIdentity identity;
    for (const uint8_t* record : records) {
        std::string* field = nullptr;
        switch (wordAt(record)) {
            case 0x0001: field = &identity.systemName; break;
            case 0x0002: field = &identity.moduleName; break;
            case 0x0003: field = &identity.plantDesignation; break;
            case 0x0005: field = &identity.serialNumber; break;
            default: break;
        }
        if (field != nullptr) *field = textField(record + 2, 32);
    }
    return identity;
}

std::optional<Protection> decodeProtection(const SystemList& list) {
    // index, key (the key switch's level), param (the assigned level), real (the level in
    // force), bart_sch (the mode switch), crst_wrst: a word each.
    const std::vector<const uint8_t*> records = recordsOf(list, 10);
    if (records.empty()) return std::nullopt;
    const uint8_t* record = records.front();
    return Protection{wordAt(record + 6), wordAt(record + 8)};
}

std::string switchPositionName(int position) {
    switch (position) {
        case 1: return "RUN";
        case 2: return "RUN-P";
        case 3: return "STOP";
        case 4: return "MRES";
        default: break;
    }
    return {};
}

std::optional<int> decodeMostConnections(const SystemList& list) {
    // index, the largest PDU, the most connections: a word each.
    const std::vector<const uint8_t*> records = recordsOf(list, 6);
    if (records.empty()) return std::nullopt;
    return wordAt(records.front() + 4);
}

std::optional<int> decodeConnectionsInUse(const SystemList& list) {
    // index, connections reserved for PGs and for OSs, PG connections, OS connections and
    // configured connections in use: a word each.
    const std::vector<const uint8_t*> records = recordsOf(list, 12);
    if (records.empty()) return std::nullopt;
    const uint8_t* record = records.front();
    return wordAt(record + 6) + wordAt(record + 8) + wordAt(record + 10);
}

std::vector<DiagnosticEvent> decodeDiagnosticBuffer(const SystemList& list) {
    // event ID (2 bytes), priority class, OB number, data ID (2), information (2 + 4), then the
    // time stamp as DATE_AND_TIME (8).
    std::vector<DiagnosticEvent> events;
    for (const uint8_t* record : recordsOf(list, 20)) {
        events.push_back({wordAt(record), decodeDateAndTime(record + 12)});
    }
    return events;
}

std::string eventText(uint16_t id) {
    switch (id) {
        case 0x4300: return "power on";
        case 0x4301: return "STOP to STARTUP";
        case 0x4302: return "STARTUP to RUN";
        case 0x4303: return "STOP by the mode switch";
        case 0x4304: return "STOP by a programming device or SFB 20";
        default: break;
    }
    // 16#45xx: STOP or DEFECT after an error; 16#39xx: a module's fault coming.
    if ((id & 0xFF00) == 0x4500) return "STOP by an error";
    if ((id & 0xFF00) == 0x3900) return "module fault";
    char hex[8];
    std::snprintf(hex, sizeof hex, "16#%04X", id);
    return hex;
}

}  // namespace ludmark
