#pragma once
// The simulated PLC's S7CommPlus side: an S7-1500 with optimized data blocks (a tank, a block of
// every type, a history of 500 samples), a small symbolic model of them (names, LIDs, types,
// values), answering one whole request at a time in the
// formats of the real CPUs' frames: CreateObject and the write-back of the session's version,
// Explore of the PLC program and of a block's type information, GetMultiVariables by LID, and
// DeleteObject.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plc/s7commplus/message_pipe.h"
#include "plc/s7commplus/messages.h"
#include "values/value_channel.h"

namespace ludmark::plcsim {

struct S7PlusCpuOptions {
    std::string version = "1;6ES7 516-3AN02-0AB0;V3.1";  // the session's version string
    // The protection level a client without a password gets: 1 full access, 2 read access,
    // 3 HMI access, 4 no access. Reads and browsing need HMI access at least.
    int accessLevel = 1;
    bool refuseSession = false;  // refuse every session, as a CPU with no free one
};

// One member of a block or structure as its program declares it.
struct S7PlusField {
    std::string name;
    uint8_t softDatatype = 0;
    int32_t stringLength = 0;  // a STRING[n]'s or WSTRING[n]'s n
    uint32_t count = 0;        // an array's elements; 0: no array
    int32_t lowerBound = 0;    // an array's first index
    int structure = -1;        // the structure's index among the block's structures, or -1
};

struct S7PlusBlock {
    std::string name;
    uint16_t number = 0;
    std::vector<S7PlusField> fields;
    std::vector<std::vector<S7PlusField>> structures;
    // Each elementary member's bytes as a standard-access block holds them, by its path
    // ("Pumps[2].Running"); a member not here holds zeros (a string: its longest length).
    std::map<std::string, std::vector<uint8_t>> values;
};

class S7PlusCpu {
public:
    explicit S7PlusCpu(const S7PlusCpuOptions& options);

    // The answers to one whole request; false when the session ends (DeleteObject answered).
    bool answer(const s7plus::Message& request, std::vector<s7plus::Message>& answers);

    const std::vector<S7PlusBlock>& blocks() const { return model; }
    // Sets an elementary member's bytes, as a standard-access block holds them.
    void set(const std::string& block, const std::string& path, std::vector<uint8_t> bytes);

private:
    s7plus::Message createSession(const s7plus::Message& request);
    s7plus::Message writeBack(const s7plus::Message& request);
    s7plus::Message explore(const s7plus::Message& request);
    s7plus::Message read(const s7plus::Message& request);
    s7plus::Message endSession(const s7plus::Message& request);
    s7plus::Object typeInfo(const S7PlusBlock& block, int structure) const;
    // The value at an address, or the return value of the item's error.
    bool valueAt(const s7plus::ItemAddress& address, s7plus::Value& value, uint64_t& error) const;

    S7PlusCpuOptions options;
    std::vector<S7PlusBlock> model;
    uint32_t sessionId = 0;
    bool versionWritten = false;
    s7plus::Value sessionVersion;
};

}  // namespace ludmark::plcsim
