// The system status list decoders on arbitrary answers (the first four bytes the record length
// and count, the rest the records): whole records only are read, however the count and length
// disagree with the bytes; the mode is the documented mode of the first record's low nibble;
// every event's time is a moment of 1990 to 2089 or says why not; names are printable ASCII
// without the blanks that fill them.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "plc/system_lists.h"

namespace {

using ludmark::fuzzing::require;

std::optional<ludmark::CpuMode> referenceMode(uint8_t bzuId) {
    using ludmark::CpuMode;
    const int mode = bzuId & 0x0F;
    if (mode >= 1 && mode <= 4) return CpuMode::Stop;
    if (mode >= 5 && mode <= 7) return CpuMode::Startup;
    if (mode == 8) return CpuMode::Run;
    if (mode == 0xA) return CpuMode::Hold;
    if (mode == 0xD) return CpuMode::Defect;
    return std::nullopt;
}

size_t wholeRecords(const ludmark::SystemList& list, size_t layout) {
    if (list.recordLength < layout || list.recordLength == 0) return 0;
    return std::min<size_t>(list.recordCount, list.records.size() / list.recordLength);
}

void requireName(const std::string& name) {
    for (const char c : name) require(c >= 0x20 && c < 0x7F, "name " + ludmark::fuzzing::shown(name));
    require(name.empty() || name.back() != ' ', "name ends in a blank");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    ludmark::SystemList list;
    list.recordLength = static_cast<uint16_t>(data[0] << 8 | data[1]);
    list.recordCount = static_cast<uint16_t>(data[2] << 8 | data[3]);
    list.records.assign(data + 4, data + size);

    const std::optional<ludmark::CpuMode> mode = ludmark::decodeCpuMode(list);
    const std::optional<ludmark::CpuMode> expected =
        wholeRecords(list, 4) > 0 ? referenceMode(list.records[3]) : std::nullopt;
    require(mode == expected, "mode of the first record");

    const auto events = ludmark::decodeDiagnosticBuffer(list);
    require(events.size() == wholeRecords(list, 20), "events are the whole records");
    for (const ludmark::DiagnosticEvent& event : events) {
        // A valid stamp is a moment of 1990 to 2089 written in full; an invalid one says why.
        const std::string& text = event.time.text;
        require(event.time.failure.empty()
                    ? text.size() == 23 && text >= "1990-01-01" && text < "2090-01-01"
                    : text.empty(),
                "an event's time " + ludmark::fuzzing::shown(text));
        ludmark::eventText(event.id);
    }

    if (const auto identity = ludmark::decodeModuleIdentity(list)) {
        requireName(identity->orderNumber);
        require(wholeRecords(list, 28) > 0, "identity from a whole record");
    }
    if (const auto names = ludmark::decodeComponentIdentity(list)) {
        for (const std::string* name : {&names->systemName, &names->moduleName,
                                        &names->plantDesignation, &names->serialNumber}) {
            requireName(*name);
        }
    }
    ludmark::decodeProtection(list);
    ludmark::decodeMostConnections(list);
    ludmark::decodeConnectionsInUse(list);
    return 0;
}
