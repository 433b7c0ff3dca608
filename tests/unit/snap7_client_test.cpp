#include "plc/snap7/ts7_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "snap7.h"

namespace ludmark {
namespace {

static_assert(!std::is_copy_constructible_v<TS7Client> && !std::is_copy_assignable_v<TS7Client>,
              "a copy would destroy the library handle twice");

// This file's loopback addresses, which CMake takes from the one list of them
// (tests/support/loopback_addresses.txt): the first where nothing listens on port 102, the others
// for the simulated PLC.
std::vector<std::string> loopbackAddresses() {
    std::istringstream words(LUDMARK_TS7_CLIENT_ADDRESSES);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

const std::vector<std::string> addresses = loopbackAddresses();
const std::string nobodyListens = addresses.at(0);

std::tm tmOf(int year, int month, int day, int hour, int minute, int second) {
    std::tm record{};
    record.tm_year = year - 1900;
    record.tm_mon = month - 1;
    record.tm_mday = day;
    record.tm_hour = hour;
    record.tm_min = minute;
    record.tm_sec = second;
    return record;
}

void expectDateTime(const PlcDateTime& value, const PlcDateTime& expected) {
    EXPECT_EQ(value.year, expected.year);
    EXPECT_EQ(value.month, expected.month);
    EXPECT_EQ(value.day, expected.day);
    EXPECT_EQ(value.hour, expected.hour);
    EXPECT_EQ(value.minute, expected.minute);
    EXPECT_EQ(value.second, expected.second);
}

TEST(Ts7Clock, ConvertsAValidRecordAndZeroesAnInvalidOne) {
    const PlcDateTime zero{1899, 12, 30, 0, 0, 0};
    struct Case { std::string what; std::tm record; PlcDateTime expected; };
    const Case cases[] = {
        {"valid", tmOf(2021, 3, 5, 7, 5, 9), {2021, 3, 5, 7, 5, 9}},
        {"last second of a year", tmOf(1999, 12, 31, 23, 59, 59), {1999, 12, 31, 23, 59, 59}},
        {"leap day of a leap year", tmOf(2024, 2, 29, 12, 0, 0), {2024, 2, 29, 12, 0, 0}},
        {"leap day of a common year", tmOf(2023, 2, 29, 12, 0, 0), zero},
        {"leap day of a full century", tmOf(1900, 2, 29, 12, 0, 0), zero},
        {"leap day of a fourth century", tmOf(2000, 2, 29, 12, 0, 0), {2000, 2, 29, 12, 0, 0}},
        {"31 April", tmOf(2021, 4, 31, 12, 0, 0), zero},
        {"day 0", tmOf(2021, 4, 0, 12, 0, 0), zero},
        {"month 13", tmOf(2021, 13, 1, 12, 0, 0), zero},
        {"month 0", tmOf(2021, 0, 1, 12, 0, 0), zero},
        {"year 10000", tmOf(10000, 1, 1, 12, 0, 0), zero},
        {"year 0", tmOf(0, 1, 1, 12, 0, 0), zero},
        {"year 9999", tmOf(9999, 12, 31, 0, 0, 0), {9999, 12, 31, 0, 0, 0}},
        {"hour 24", tmOf(2021, 3, 5, 24, 0, 0), zero},
        {"minute 60", tmOf(2021, 3, 5, 7, 60, 0), zero},
        {"second 60", tmOf(2021, 3, 5, 7, 5, 60), zero},
        {"negative second", tmOf(2021, 3, 5, 7, 5, -1), zero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectDateTime(plcDateTimeFromTm(c.record), c.expected);
    }
}

TEST(Ts7Parameters, CarryTheConnectionSettingsBeforeEachConnect) {
    const ConnectionSettings none;
    const ConnectionSettings port{10102, {}, {}};
    const ConnectionSettings timeout{{}, 500, {}};
    const ConnectionSettings pingOn{{}, {}, true};
    const ConnectionSettings pingOff{{}, {}, false};
    const ConnectionSettings pingOffTimeout{{}, 500, false};
    const ConnectionSettings all{10102, 2500, false};
    const ClientParameter remotePort{p_u16_RemotePort, 10102};
    const ClientParameter noPing{p_i32_PingTimeout, 0};
    using Parameters = std::vector<ClientParameter>;
    struct Case {
        std::string what;
        ConnectionSettings settings;
        bool pingsFirst;  // Snap7 on Windows; elsewhere the ping time-out is the connect time-out
        Parameters parameters;
    };
    const Case cases[] = {
        {"no settings, Windows", none, true, {}},
        {"no settings, Linux", none, false, {}},
        {"port", port, false, {remotePort}},
        {"time-out, Linux", timeout, false,
         {{p_i32_PingTimeout, 500}, {p_i32_RecvTimeout, 500}}},
        {"time-out, Windows", timeout, true,
         {{p_i32_PingTimeout, 500}, {p_i32_RecvTimeout, 500}}},
        {"ping on", pingOn, true, {}},
        {"ping off, Windows", pingOff, true, {noPing}},
        {"ping off, Linux", pingOff, false, {}},
        {"ping off and a time-out, Windows", pingOffTimeout, true,
         {noPing, {p_i32_RecvTimeout, 500}}},
        {"ping off and a time-out, Linux", pingOffTimeout, false,
         {{p_i32_PingTimeout, 500}, {p_i32_RecvTimeout, 500}}},
        {"all three, Windows", all, true, {remotePort, noPing, {p_i32_RecvTimeout, 2500}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clientParameters(c.settings, c.pingsFirst), c.parameters) << c.what;
    }
}

// A simulated PLC on the Snap7 server, listening on a loopback address of its own (port 102).
// Its inputs, data block 5 and data block 20 of 1000 bytes (byte i = i % 251) are registered;
// `maxReadItems` 1 makes it a PLC that refuses multi-item reads, `pduLength` the PDU it offers.
class SimulatedPlc {
public:
    SimulatedPlc(int32_t maxReadItems, int32_t pduLength) : server_(Srv_Create()) {
        std::iota(inputs.begin(), inputs.end(), uint8_t{0x10});
        std::iota(dataBlock.begin(), dataBlock.end(), uint8_t{0x40});
        for (size_t i = 0; i < bigBlock.size(); ++i) bigBlock[i] = static_cast<uint8_t>(i % 251);
        Srv_RegisterArea(server_, srvAreaPE, 0, inputs.data(), inputs.size());
        Srv_RegisterArea(server_, srvAreaDB, dataBlockNumber, dataBlock.data(), dataBlock.size());
        Srv_RegisterArea(server_, srvAreaDB, 20, bigBlock.data(), bigBlock.size());
        Srv_SetParam(server_, p_i32_MaxReadItems, &maxReadItems);
        Srv_SetParam(server_, p_i32_PDURequest, &pduLength);
        // Test processes may run side by side: take the first address no other one listens on.
        for (auto candidate = addresses.begin() + 1; candidate != addresses.end(); ++candidate) {
            if (Srv_StartTo(server_, candidate->c_str()) == 0) {
                address = *candidate;
                return;
            }
        }
    }
    ~SimulatedPlc() {
        Srv_Stop(server_);
        Srv_Destroy(&server_);
    }

    static constexpr int dataBlockNumber = 5;
    std::array<uint8_t, 16> inputs{};
    std::array<uint8_t, 100> dataBlock{};
    std::array<uint8_t, 1000> bigBlock{};
    std::string address;  // empty: it could not listen

private:
    uintptr_t server_;
};

PlcTarget rackAndSlot(const std::string& address) {
    PlcTarget target;
    target.address = address;
    target.rack = 0;
    target.slot = 2;
    return target;
}

class Ts7Client : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plc = new SimulatedPlc(0, 240); }
    static void TearDownTestSuite() {
        delete plc;
        plc = nullptr;
    }

    void SetUp() override {
        if (plc->address.empty()) GTEST_SKIP() << "no simulated PLC";
        ASSERT_TRUE(client.connect(rackAndSlot(plc->address)).done());
    }

    static inline SimulatedPlc* plc = nullptr;
    TS7Client client{false};
};

TEST_F(Ts7Client, ConnectsAndReportsThePduLengths) {
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.pduLengths().requested, 480);
    EXPECT_EQ(client.pduLengths().negotiated, 240);

    client.disconnect();
    EXPECT_FALSE(client.connected());
}

TEST_F(Ts7Client, ReadsARangeOfTheInputs) {
    std::array<uint8_t, 8> buffer{};
    ASSERT_TRUE(client.readRange({MemoryArea::Inputs, 0, 2, 4}, buffer.data()).done());
    EXPECT_EQ(buffer, (std::array<uint8_t, 8>{0x12, 0x13, 0x14, 0x15, 0, 0, 0, 0}));
}

TEST_F(Ts7Client, UploadsAWholeDataBlockAndItsSize) {
    std::vector<uint8_t> buffer(65536);
    int32_t size = static_cast<int32_t>(buffer.size());
    ASSERT_TRUE(client.uploadBlock(SimulatedPlc::dataBlockNumber, buffer.data(), size).done());
    ASSERT_EQ(size, 100);
    EXPECT_TRUE(std::equal(plc->dataBlock.begin(), plc->dataBlock.end(), buffer.begin()));
    EXPECT_EQ(buffer[100], 0);
}

TEST_F(Ts7Client, ReadsTheClockOfThePlc) {
    const std::time_t before = std::time(nullptr);
    PlcDateTime clock;
    ASSERT_TRUE(client.readClock(clock).done());
    const std::time_t after = std::time(nullptr);

    // The simulated PLC answers with the local time of its machine, to the second.
    std::tm record =
        tmOf(clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second);
    record.tm_isdst = -1;
    const std::time_t read = std::mktime(&record);
    EXPECT_GE(read, before - 1);
    EXPECT_LE(read, after + 1);
}

TEST_F(Ts7Client, AnswersAFailedReadWithItsStatusAndTheLibrarysText) {
    std::array<uint8_t, 8> buffer{};
    struct Case { ReadSpan range; PlcStatus status; std::string text; };
    const Case cases[] = {
        {{MemoryArea::Inputs, 0, 14, 4}, PlcStatus::OutOfRange, "CPU : Address out of range"},
        {{MemoryArea::DataBlock, 99, 0, 2}, PlcStatus::NoSuchItem, "CPU : Item not available"},
    };
    for (const Case& c : cases) {
        const PlcAnswer answer = client.readRange(c.range, buffer.data());
        EXPECT_EQ(answer.status, c.status) << c.text;
        EXPECT_EQ(answer.text, c.text);
    }
}

TEST_F(Ts7Client, LeavesTheClockValueAloneWhenTheReadFails) {
    client.disconnect();
    PlcDateTime clock{2021, 3, 5, 7, 5, 9};
    EXPECT_FALSE(client.readClock(clock).done());
    expectDateTime(clock, {2021, 3, 5, 7, 5, 9});
}

TEST_F(Ts7Client, ReadsSeveralItemsInOneRequestEachWithItsOwnAnswer) {
    std::array<uint8_t, 4> inputBytes{};
    std::array<uint8_t, 3> blockBytes{};
    std::array<uint8_t, 2> noBlock{0xEE, 0xEE};
    std::array<uint8_t, 2> beyond{0xEE, 0xEE};
    std::vector<ReadItem> items = {
        {{MemoryArea::Inputs, 0, 2, 4}, inputBytes.data(), {}},
        {{MemoryArea::DataBlock, SimulatedPlc::dataBlockNumber, 97, 3}, blockBytes.data(), {}},
        {{MemoryArea::DataBlock, 99, 0, 2}, noBlock.data(), {}},
        {{MemoryArea::DataBlock, SimulatedPlc::dataBlockNumber, 99, 2}, beyond.data(), {}},
    };
    const ItemsRead read = client.readItems(items);
    EXPECT_TRUE(read.failure.done());
    ASSERT_EQ(read.requests.size(), 1U);
    EXPECT_EQ(read.requests[0].items.size(), 4U);
    EXPECT_TRUE(read.requests[0].note.empty());
    EXPECT_TRUE(items[0].answer.done());
    EXPECT_EQ(inputBytes, (std::array<uint8_t, 4>{0x12, 0x13, 0x14, 0x15}));
    EXPECT_TRUE(items[1].answer.done());
    EXPECT_EQ(blockBytes, (std::array<uint8_t, 3>{0x40 + 97, 0x40 + 98, 0x40 + 99}));
    EXPECT_EQ(items[2].answer.status, PlcStatus::NoSuchItem);
    EXPECT_EQ(items[2].answer.text, "CPU : Item not available");
    EXPECT_EQ(items[3].answer.status, PlcStatus::OutOfRange);
    EXPECT_EQ(noBlock, (std::array<uint8_t, 2>{0xEE, 0xEE}));
    EXPECT_EQ(beyond, (std::array<uint8_t, 2>{0xEE, 0xEE}));
}

// At PDU 240 an answer holds 222 bytes of one item: a span of 659 bytes goes in three requests,
// and its bytes are whole again.
TEST_F(Ts7Client, SplitsASpanOverRequestsAndJoinsItsBytes) {
    std::vector<uint8_t> bytes(659);
    std::vector<ReadItem> items = {{{MemoryArea::DataBlock, 20, 0, 659}, bytes.data(), {}}};
    const ItemsRead read = client.readItems(items);
    ASSERT_EQ(read.requests.size(), 3U);
    std::vector<int32_t> pieces;
    for (const SentRequest& request : read.requests) {
        ASSERT_EQ(request.items.size(), 1U);
        pieces.push_back(request.items[0].span.count);
    }
    EXPECT_EQ(pieces, (std::vector<int32_t>{222, 222, 215}));
    EXPECT_TRUE(items[0].answer.done());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), plc->bigBlock.begin()));
}

TEST_F(Ts7Client, ConnectsByTransportAddresses) {
    TS7Client logo(false);
    PlcTarget target;
    target.address = plc->address;
    target.byTsaps = true;
    target.localTsap = 0x1000;
    target.remoteTsap = 0x2000;
    EXPECT_TRUE(logo.connect(target).done());
    EXPECT_TRUE(logo.connected());
}

// A PLC without multi-item reads: the items go one by one in single reads, and once the client
// knows, later list reads go so at once.
TEST(Ts7ClientSingleReads, ReadsItemByItemOnceThePlcRefusesMultiItemReads) {
    SimulatedPlc plc(1, 480);
    if (plc.address.empty()) GTEST_SKIP() << "no simulated PLC";
    TS7Client client(false);
    ASSERT_TRUE(client.connect(rackAndSlot(plc.address)).done());
    std::array<uint8_t, 2> inputBytes{};
    std::array<uint8_t, 3> blockBytes{};
    std::vector<ReadItem> items = {
        {{MemoryArea::Inputs, 0, 3, 2}, inputBytes.data(), {}},
        {{MemoryArea::DataBlock, SimulatedPlc::dataBlockNumber, 4, 3}, blockBytes.data(), {}},
    };
    const ItemsRead read = client.readItems(items);
    EXPECT_TRUE(read.failure.done());
    ASSERT_EQ(read.requests.size(), 3U);
    EXPECT_EQ(read.requests[0].answer.status, PlcStatus::FunctionNotAvailable);
    EXPECT_EQ(read.requests[0].answer.text, "CPU : Function not available");
    EXPECT_EQ(read.requests[0].note, "the PLC refuses multi-item reads: reading item by item");
    EXPECT_EQ(read.requests[1].items.size(), 1U);
    EXPECT_TRUE(read.requests[2].answer.done());
    EXPECT_TRUE(items[0].answer.done() && items[1].answer.done());
    EXPECT_EQ(inputBytes, (std::array<uint8_t, 2>{0x13, 0x14}));
    EXPECT_EQ(blockBytes, (std::array<uint8_t, 3>{0x44, 0x45, 0x46}));

    EXPECT_EQ(client.readItems(items).requests.size(), 2U) << "no multi-item request again";

    // A single read that fails for no refusal ends the list read: nothing after it is sent.
    client.disconnect();
    const ItemsRead failed = client.readItems(items);
    EXPECT_FALSE(failed.failure.done());
    EXPECT_EQ(failed.requests.size(), 1U);
}

TEST(Ts7ClientWithoutPlc, FailsToConnectWhereNothingListens) {
    TS7Client client(false);
    const PlcAnswer answer = client.connect(rackAndSlot(nobodyListens));
    EXPECT_EQ(answer.status, PlcStatus::Failed);
    EXPECT_FALSE(client.connected());
    EXPECT_NE(answer.text.find("TCP : Connection refused"), std::string::npos) << answer.text;
}

TEST(Ts7ClientWithoutPlc, ConnectsToItsPortAndWaitsItsReceiveTimeOut) {
    // A peer that completes TCP on a port of the system's choosing and never answers.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, nobodyListens.c_str(), &local.sin_addr);
    socklen_t length = sizeof(local);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length), 0);

    TS7Client client(false);
    PlcTarget target = rackAndSlot(nobodyListens);
    target.settings.port = ntohs(local.sin_port);
    target.settings.timeoutMs = 200;
    const auto started = std::chrono::steady_clock::now();
    const PlcAnswer answer = client.connect(target);
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    close(listener);

    // Accepted, so the port was taken; then the connection confirm waited 200 ms, not 3 s.
    EXPECT_EQ(answer.status, PlcStatus::TimedOut) << answer.text;
    EXPECT_NE(answer.text.find("Connection timed out"), std::string::npos) << answer.text;
    EXPECT_GE(waited.count(), 0.19);
    EXPECT_LT(waited.count(), 2.5);
}

}  // namespace
}  // namespace ludmark
