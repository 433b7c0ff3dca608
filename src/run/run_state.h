#pragma once
// The one record of run-wide state: created by main, handed by reference to every operation,
// alive until exit.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plc/plc_client.h"

namespace ludmark {

enum class OutputFlavour { Xml, Statistic, Context };

// Which memory area a run reads, derived from the parameter line.
struct AreaRequest {
    std::string areaName;
    std::string areaLetter;  // the first character of the area name as first derived, or empty
    std::string dbLinePrefix = "* Dummy";
    int32_t dbNumber = 1;
    int32_t startByte = 0;
    int32_t byteCount = 4;
};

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
    int32_t rack = 0;
    int32_t slot = 0;
};

struct TraceLog {
    bool enabled = false;
    std::unique_ptr<std::ostream> file;
};

using PlcClientFactory = std::function<std::unique_ptr<PlcClient>()>;

// Capacity of the buffer a whole data block is uploaded into.
constexpr int32_t dataBlockCapacity = 65536;

struct RunState {
    RunState(Platform& platform, PlcClientFactory makeClient)
        : platform(platform), makeClient(std::move(makeClient)) {}

    Platform& platform;
    PlcClientFactory makeClient;

    std::string profileName;  // argument 1, unchanged
    std::string paramLine;
    std::string startDirectory;
    std::string homeDir;
    std::string profilePath;
    OutputFlavour outputFlavour = OutputFlavour::Xml;
    AreaRequest areaRequest;
    PlcProfile plcProfile;
    TraceLog traceLog;
    std::unique_ptr<PlcClient> client;
    bool errorReported = false;
    int32_t channelCount = 0;
    // Taken, zero-filled, by the one whole-data-block upload of a run: a range read, the
    // common case, does without its 64 KiB.
    std::vector<uint8_t> dataBlockBuffer;
};

}  // namespace ludmark
