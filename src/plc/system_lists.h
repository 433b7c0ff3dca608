#pragma once
// What a CPU tells about itself in its system status lists, decoded from the records as the CPU
// sends them (big-endian), by the layouts Siemens publishes for each list. Nothing here speaks to
// the PLC: the run reads the lists through the client and hands their records here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plc/plc_client.h"
#include "values/texts_and_times.h"

namespace ludmark {

// A list by its ID and index.
struct SystemListId {
    uint16_t id = 0;
    uint16_t index = 0;
};
inline constexpr SystemListId modeList{0x0424, 0x0000};                  // the current mode
inline constexpr SystemListId moduleIdentificationList{0x0011, 0x0000};  // order number, firmware
inline constexpr SystemListId componentIdentificationList{0x001C, 0x0000};  // names, serial number
inline constexpr SystemListId protectionList{0x0132, 0x0004};           // protection level, switch
inline constexpr SystemListId communicationLimitsList{0x0131, 0x0001};  // most connections
inline constexpr SystemListId connectionUseList{0x0132, 0x0001};        // connections in use
inline constexpr SystemListId diagnosticBufferList{0x00A0, 0x0000};     // events, newest first

// "0x0424/0x0000", as the trace names a list.
std::string systemListName(SystemListId list);

enum class CpuMode { Stop, Run, Startup, Hold, Defect };

// The mode's word: "RUN", "STOP", "STARTUP", "HOLD", "DEFECT".
std::string cpuModeName(CpuMode mode);
// The value of the channel "CPU state": 1 RUN, 2 STARTUP, 3 HOLD, 0 STOP or DEFECT.
int cpuModeValue(CpuMode mode);

// The mode the last transition led to (the requested mode of the mode list's record); none when
// the list holds no record or a mode ID no CPU documents.
std::optional<CpuMode> decodeCpuMode(const SystemList& list);

struct ModuleIdentity {
    std::string orderNumber;  // "6ES7 315-2EH14-0AB0"
    std::string firmware;     // "V3.2.6"; empty when the CPU names none
};
// From the module's record (index 1) and its firmware's (index 7).
std::optional<ModuleIdentity> decodeModuleIdentity(const SystemList& list);

struct ComponentIdentity {
    std::string systemName;        // index 1: the automation system's name
    std::string moduleName;        // index 2: "CPU 315-2 PN/DP"
    std::string plantDesignation;  // index 3
    std::string serialNumber;      // index 5
};
std::optional<ComponentIdentity> decodeComponentIdentity(const SystemList& list);

struct Protection {
    int level = 0;           // the protection level in force, 1 to 3
    int switchPosition = 0;  // 1 RUN, 2 RUN-P, 3 STOP, 4 MRES, 0 none or unknown
};
std::optional<Protection> decodeProtection(const SystemList& list);
// "RUN", "RUN-P", "STOP", "MRES"; empty for none.
std::string switchPositionName(int position);

// The most connections the CPU holds at once.
std::optional<int> decodeMostConnections(const SystemList& list);
// The connections in use: programming devices, operator stations (HMI, this sensor as OP or
// PG) and the configured ones.
std::optional<int> decodeConnectionsInUse(const SystemList& list);

struct DiagnosticEvent {
    uint16_t id = 0;
    PointInTime time;  // its failure says why the time stamp is no valid date and time
};
// The buffer's entries, newest first, as far as whole records reach.
std::vector<DiagnosticEvent> decodeDiagnosticBuffer(const SystemList& list);
// A short text for the common event IDs, else the ID in hex: "16#4303".
std::string eventText(uint16_t id);

}  // namespace ludmark
