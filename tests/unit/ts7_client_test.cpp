#include "plc/ts7_client.h"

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

// The Snap7 server calls these tests run a simulated PLC with, as the library exports them.
extern "C" {
uintptr_t Srv_Create();
void Srv_Destroy(uintptr_t* server);
int Srv_StartTo(uintptr_t server, const char* address);
int Srv_Stop(uintptr_t server);
int Srv_RegisterArea(uintptr_t server, int areaCode, uint16_t index, void* data, int size);
}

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

// A simulated PLC on the Snap7 server, listening on a loopback address of its own (port 102).
class Ts7Client : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::iota(inputs.begin(), inputs.end(), uint8_t{0x10});
        std::iota(dataBlock.begin(), dataBlock.end(), uint8_t{0x40});
        server = Srv_Create();
        ASSERT_EQ(Srv_RegisterArea(server, srvAreaPE, 0, inputs.data(), inputs.size()), 0);
        ASSERT_EQ(Srv_RegisterArea(server, srvAreaDB, dataBlockNumber, dataBlock.data(),
                                   dataBlock.size()), 0);
        // Test processes may run side by side: take the first address no other one listens on.
        for (auto candidate = addresses.begin() + 1; candidate != addresses.end(); ++candidate) {
            if (Srv_StartTo(server, candidate->c_str()) == 0) {
                address = candidate->c_str();
                return;
            }
        }
        FAIL() << "the Snap7 server could not listen on any of its loopback addresses";
    }

    static void TearDownTestSuite() {
        Srv_Stop(server);
        Srv_Destroy(&server);
    }

    void SetUp() override {
        if (address == nullptr) GTEST_SKIP() << "no simulated PLC";
        ASSERT_EQ(client.connectTo(address, 0, 2), 0);
    }

    static constexpr int srvAreaPE = 0;
    static constexpr int srvAreaDB = 5;
    static constexpr int dataBlockNumber = 5;
    static inline std::array<uint8_t, 16> inputs{};
    static inline std::array<uint8_t, 100> dataBlock{};
    static inline uintptr_t server = 0;
    static inline const char* address = nullptr;

    TS7Client client;
};

TEST_F(Ts7Client, ConnectsAndReportsThePduLengths) {
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.requestedPduLength(), 480);
    EXPECT_GE(client.negotiatedPduLength(), 240);
    EXPECT_LE(client.negotiatedPduLength(), 480);

    EXPECT_EQ(client.disconnect(), 0);
    EXPECT_FALSE(client.connected());
}

TEST_F(Ts7Client, ReadsRegisteredInputBytes) {
    std::array<uint8_t, 8> buffer{};
    ASSERT_EQ(client.ebRead(2, 4, buffer.data()), 0);
    EXPECT_EQ(buffer, (std::array<uint8_t, 8>{0x12, 0x13, 0x14, 0x15, 0, 0, 0, 0}));
}

TEST_F(Ts7Client, GetsAWholeDataBlockAndItsSize) {
    std::vector<uint8_t> buffer(65536);
    int32_t size = static_cast<int32_t>(buffer.size());
    ASSERT_EQ(client.dbGet(dataBlockNumber, buffer.data(), size), 0);
    ASSERT_EQ(size, 100);
    EXPECT_TRUE(std::equal(dataBlock.begin(), dataBlock.end(), buffer.begin()));
    EXPECT_EQ(buffer[100], 0);
}

TEST_F(Ts7Client, ReadsTheClockOfThePlc) {
    const std::time_t before = std::time(nullptr);
    PlcDateTime clock;
    ASSERT_EQ(client.getPlcDateTime(clock), 0);
    const std::time_t after = std::time(nullptr);

    // The simulated PLC answers with the local time of its machine, to the second.
    std::tm record =
        tmOf(clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second);
    record.tm_isdst = -1;
    const std::time_t read = std::mktime(&record);
    EXPECT_GE(read, before - 1);
    EXPECT_LE(read, after + 1);
}

TEST_F(Ts7Client, GivesTheLibraryTextOfAFailedRead) {
    std::array<uint8_t, 8> buffer{};
    const int code = client.ebRead(14, 4, buffer.data());  // beyond the 16 registered bytes
    EXPECT_GT(code, 0);
    EXPECT_EQ(client.errorText(code), "CPU : Address out of range");
}

TEST_F(Ts7Client, LeavesTheClockValueAloneWhenTheReadFails) {
    client.disconnect();
    PlcDateTime clock{2021, 3, 5, 7, 5, 9};
    EXPECT_NE(client.getPlcDateTime(clock), 0);
    expectDateTime(clock, {2021, 3, 5, 7, 5, 9});
}

TEST_F(Ts7Client, ReadsSeveralItemsInOneRequestEachWithItsOwnResult) {
    std::array<uint8_t, 4> inputBytes{};
    std::array<uint8_t, 3> blockBytes{};
    std::array<uint8_t, 2> refused{0xEE, 0xEE};
    std::vector<ReadItem> items = {
        {MemoryArea::Inputs, 0, 2, 4, inputBytes.data()},
        {MemoryArea::DataBlock, dataBlockNumber, 97, 3, blockBytes.data()},  // the block's end
        {MemoryArea::DataBlock, 99, 0, 2, refused.data()},                  // no such block
        {MemoryArea::DataBlock, dataBlockNumber, 99, 2, refused.data()},    // one byte beyond
    };
    ASSERT_EQ(client.readMultiVars(items), 0);
    EXPECT_EQ(items[0].result, 0);
    EXPECT_EQ(inputBytes, (std::array<uint8_t, 4>{0x12, 0x13, 0x14, 0x15}));
    EXPECT_EQ(items[1].result, 0);
    EXPECT_EQ(blockBytes, (std::array<uint8_t, 3>{0x40 + 97, 0x40 + 98, 0x40 + 99}));
    EXPECT_EQ(client.errorText(items[2].result), "CPU : Item not available");
    EXPECT_EQ(client.errorText(items[3].result), "CPU : Address out of range");
    EXPECT_EQ(refused, (std::array<uint8_t, 2>{0xEE, 0xEE}));
}

TEST_F(Ts7Client, ConnectsByTransportAddresses) {
    TS7Client logo;
    EXPECT_EQ(logo.setConnectionParams(address, 0x1000, 0x2000), 0);
    EXPECT_EQ(logo.connect(), 0);
    EXPECT_TRUE(logo.connected());
}

TEST(Ts7ClientWithoutPlc, FailsToConnectWhereNothingListens) {
    TS7Client client;
    EXPECT_EQ(client.setConnectionType(1), 0);
    const int code = client.connectTo(nobodyListens, 0, 2);
    EXPECT_GT(code, 0);
    EXPECT_FALSE(client.connected());
    EXPECT_NE(client.errorText(code).find("TCP : Connection refused"), std::string::npos);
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

    TS7Client client;
    EXPECT_EQ(client.setParam(ClientParam::RemotePort, ntohs(local.sin_port)), 0);
    EXPECT_EQ(client.setParam(ClientParam::RecvTimeout, 200), 0);
    const auto started = std::chrono::steady_clock::now();
    const int code = client.connectTo(nobodyListens, 0, 2);
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    close(listener);

    // Accepted, so the port was taken; then the connection confirm waited 200 ms, not 3 s.
    EXPECT_NE(client.errorText(code).find("Connection timed out"), std::string::npos)
        << client.errorText(code);
    EXPECT_GE(waited.count(), 0.19);
    EXPECT_LT(waited.count(), 2.5);
}

}  // namespace
}  // namespace ludmark
