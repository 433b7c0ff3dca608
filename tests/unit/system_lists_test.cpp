// The system status lists decoded from records written byte by byte after the layouts Siemens
// publishes (and the network dissectors show): the mode list's bzu-id with both nibbles, the
// identification's text fields, the words of protection and connections, the diagnostic
// buffer's entries, and lists cut short or with records shorter than their layout.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plc/system_lists.h"

namespace ludmark {
namespace {

SystemList listOf(uint16_t recordLength, uint16_t recordCount, std::vector<uint8_t> records) {
    return {recordLength, recordCount, std::move(records)};
}

// A mode-list record: event ID, 0xFF, bzu-id, 4 reserved bytes, 4 start-up bytes, time stamp.
std::vector<uint8_t> modeRecord(uint8_t bzuId) {
    return {0x43, 0x02, 0xFF, bzuId, 0, 0, 0, 0, 0, 0, 0, 0,
            0x26, 0x12, 0x16, 0x10, 0x15, 0x02, 0x85, 0x41};
}

TEST(SystemLists, TheModeIsTheRequestedModeOfTheLastTransition) {
    struct Case {
        uint8_t bzuId;
        std::optional<CpuMode> mode;
    };
    const Case cases[] = {
        {0x08, CpuMode::Run},      // as Snap7's server writes it
        {0x78, CpuMode::Run},      // restart to RUN: the previous mode in the high nibble
        {0x84, CpuMode::Stop},     // RUN to STOP (internal)
        {0x83, CpuMode::Stop},     // STOP (self initialization), as old CPUs report STOP
        {0x45, CpuMode::Startup},  // STOP to complete restart
        {0x87, CpuMode::Startup},
        {0x8A, CpuMode::Hold},
        {0x8D, CpuMode::Defect},
        {0x80, std::nullopt},      // no mode a CPU documents
        {0x8B, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bzuId));
        EXPECT_EQ(decodeCpuMode(listOf(20, 1, modeRecord(c.bzuId))), c.mode);
    }
    EXPECT_EQ(decodeCpuMode(listOf(20, 0, {})), std::nullopt);
    EXPECT_EQ(decodeCpuMode(listOf(2, 1, {0x43, 0x02})), std::nullopt);  // shorter than its layout
    EXPECT_EQ(decodeCpuMode(listOf(20, 1, {0x43, 0x02, 0xFF, 0x08})), std::nullopt);  // cut short
}

TEST(SystemLists, ModeValuesFollowTheLookup) {
    EXPECT_EQ(cpuModeValue(CpuMode::Run), 1);
    EXPECT_EQ(cpuModeValue(CpuMode::Startup), 2);
    EXPECT_EQ(cpuModeValue(CpuMode::Hold), 3);
    EXPECT_EQ(cpuModeValue(CpuMode::Stop), 0);
    EXPECT_EQ(cpuModeValue(CpuMode::Defect), 0);
    EXPECT_EQ(cpuModeName(CpuMode::Defect), "DEFECT");
}

std::vector<uint8_t> text(const std::string& value, size_t length, uint8_t fill) {
    std::vector<uint8_t> bytes(value.begin(), value.end());
    bytes.resize(length, fill);
    return bytes;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

TEST(SystemLists, IdentificationTakesTheOrderNumberAndTheFirmwareRecord) {
    std::vector<uint8_t> records;
    append(records, {0x00, 0x01});
    append(records, text("6ES7 315-2EH14-0AB0 ", 20, ' '));
    append(records, {0x00, 0xC0, 0x00, 0x04, 0x00, 0x01});
    append(records, {0x00, 0x06});
    append(records, text("6ES7 315-2EH14-0AB0 ", 20, ' '));
    append(records, {0x00, 0xC0, 0x00, 0x04, 0x00, 0x01});
    append(records, {0x00, 0x07});
    append(records, text("", 20, ' '));
    append(records, {0x00, 0xC0, 'V', 0x03, 0x02, 0x06});
    const std::optional<ModuleIdentity> identity = decodeModuleIdentity(listOf(28, 3, records));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->orderNumber, "6ES7 315-2EH14-0AB0");
    EXPECT_EQ(identity->firmware, "V3.2.6");

    // Without the firmware's record the order number stands alone.
    records.resize(28);
    EXPECT_EQ(decodeModuleIdentity(listOf(28, 1, records))->firmware, "");
    EXPECT_EQ(decodeModuleIdentity(listOf(28, 0, {})), std::nullopt);
}

TEST(SystemLists, ComponentNamesAreTakenByTheirIndexAndEndAtTheirFill) {
    std::vector<uint8_t> records;
    append(records, {0x00, 0x02});
    append(records, text("CPU 315-2 PN/DP", 32, 0x00));  // NUL-filled
    append(records, {0x00, 0x01});
    append(records, text("Boiler house", 32, ' '));  // blank-filled
    append(records, {0x00, 0x05});
    append(records, text("S C-X4U421302009", 32, 0x00));
    append(records, {0x00, 0x03});
    append(records, text("Line\x07" "2", 32, 0x00));  // a control character shows as '?'
    const std::optional<ComponentIdentity> names = decodeComponentIdentity(listOf(34, 4, records));
    ASSERT_TRUE(names);
    EXPECT_EQ(names->moduleName, "CPU 315-2 PN/DP");
    EXPECT_EQ(names->systemName, "Boiler house");
    EXPECT_EQ(names->serialNumber, "S C-X4U421302009");
    EXPECT_EQ(names->plantDesignation, "Line?2");
}

TEST(SystemLists, ProtectionAndConnectionsAreWordsOfTheirRecords) {
    // 0x0132 index 4: index, key 1, param 0, real 2, mode switch 3 (STOP), crst_wrst 0.
    std::vector<uint8_t> protection = {0x00, 0x04, 0x00, 0x01, 0x00, 0x00,
                                       0x00, 0x02, 0x00, 0x03, 0x00, 0x00};
    protection.resize(40);
    const std::optional<Protection> guard = decodeProtection(listOf(40, 1, protection));
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->level, 2);
    EXPECT_EQ(switchPositionName(guard->switchPosition), "STOP");
    EXPECT_EQ(switchPositionName(0), "");

    // 0x0131 index 1: index, largest PDU 240, most connections 8.
    std::vector<uint8_t> limits = {0x00, 0x01, 0x00, 0xF0, 0x00, 0x08};
    limits.resize(40);
    EXPECT_EQ(decodeMostConnections(listOf(40, 1, limits)), 8);

    // 0x0132 index 1: index, reserved PG 1 and OS 1, in use PG 1, OS 2, configured 3.
    std::vector<uint8_t> use = {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00,
                                0x01, 0x00, 0x02, 0x00, 0x03};
    use.resize(40);
    EXPECT_EQ(decodeConnectionsInUse(listOf(40, 1, use)), 6);
    EXPECT_EQ(decodeConnectionsInUse(listOf(40, 0, {})), std::nullopt);
}

TEST(SystemLists, DiagnosticEntriesCarryTheirEventAndTime) {
    const std::vector<uint8_t> stop = {0x43, 0x03, 0x01, 0x64, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0x26, 0x12, 0x16, 0x10, 0x15, 0x02, 0x85, 0x41};
    const std::vector<uint8_t> badTime = {0x39, 0x42, 0x01, 0x53, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0x26, 0x1A, 0x16, 0x10, 0x15, 0x02, 0x00, 0x01};
    std::vector<uint8_t> records = stop;
    append(records, badTime);
    append(records, {0x45, 0x62, 0x01});  // a third record cut short
    const std::vector<DiagnosticEvent> events = decodeDiagnosticBuffer(listOf(20, 3, records));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 0x4303);
    EXPECT_EQ(events[0].time.text, "2026-12-16T10:15:02.854");
    EXPECT_EQ(events[0].time.failure, "");
    EXPECT_EQ(events[1].id, 0x3942);
    EXPECT_NE(events[1].time.failure, "");  // month 1A is no BCD
}

TEST(SystemLists, CommonEventsHaveTextsOthersTheirId) {
    EXPECT_EQ(eventText(0x4303), "STOP by the mode switch");
    EXPECT_EQ(eventText(0x4300), "power on");
    EXPECT_EQ(eventText(0x4562), "STOP by an error");
    EXPECT_EQ(eventText(0x3942), "module fault");
    EXPECT_EQ(eventText(0x1381), "16#1381");
}

}  // namespace
}  // namespace ludmark
