#pragma once
// An in-memory PLC for in-process tests. FakePlc holds what the PLC answers and records every
// library call the client makes, with its arguments, as a readable line ("Cli_ConnectTo
// 192.0.2.10 0 2"). It outlives the FakePlcClient that the run creates and releases, so a test
// can inspect the calls after the run, the release ("Cli_Destroy") included.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plc/plc_client.h"

namespace ludmark::testing {

struct FakePlc {
    std::vector<std::string> calls;

    // Result code per library call name ("Cli_EBRead", "Cli_DBGet", ...); 0 when absent.
    std::map<std::string, int> codes;
    // Codes of successive connect attempts (Cli_ConnectTo or Cli_Connect); once used up, the
    // code comes from `codes`.
    std::deque<int> connectCodes;
    // Successive Cli_GetConnected answers; once used up, whether the last connect returned 0
    // and no disconnect followed.
    std::deque<bool> connectedAnswers;

    int requestedPdu = 480;
    int negotiatedPdu = 240;

    // Copied into the buffer of a successful range read, as far as the read asks for.
    std::vector<uint8_t> areaBytes;
    // The bytes of each memory by its name ("I", "Q", "M", "DB10"), from byte 0, as a multi-item
    // read's items and the range reads of these memories find them: bytes beyond the end are
    // refused as out of range, and a multi-item read's item of a memory not named here as not
    // available.
    std::map<std::string, std::vector<uint8_t>> memories;
    // The code a multi-item read gives each item of a memory, by the memory's name, in place of
    // the above.
    std::map<std::string, int> itemCodes;
    // Copied into the buffer of a successful Cli_DBGet, as far as the buffer holds.
    std::vector<uint8_t> dataBlock;
    // The size Cli_DBGet reports on success; by default the number of bytes it copied.
    std::optional<int32_t> deliveredSize;

    // The clock of a successful Cli_GetPlcDateTime; a failure message makes it throw instead.
    PlcDateTime clock{2021, 3, 5, 7, 5, 9};
    std::optional<std::string> clockFailure;

    // Cli_ErrorText per code; codes without an entry get "Error text of <code>".
    std::map<int, std::string> errorTexts;

    int codeOf(const std::string& call) const {
        const auto found = codes.find(call);
        return found == codes.end() ? 0 : found->second;
    }
};

class FakePlcClient : public PlcClient {
public:
    explicit FakePlcClient(FakePlc& plc) : plc_(plc) { plc_.calls.push_back("Cli_Create"); }
    ~FakePlcClient() override { plc_.calls.push_back("Cli_Destroy"); }
    FakePlcClient(const FakePlcClient&) = delete;
    FakePlcClient& operator=(const FakePlcClient&) = delete;

    int setParam(ClientParam param, int32_t value) override {
        const char* names[] = {"p_u16_RemotePort", "p_i32_PingTimeout", "p_i32_RecvTimeout"};
        return record("Cli_SetParam", {names[static_cast<int>(param)], std::to_string(value)});
    }
    int setConnectionType(uint16_t connectionType) override {
        return record("Cli_SetConnectionType", {std::to_string(connectionType)});
    }
    int connectTo(const std::string& address, int32_t rack, int32_t slot) override {
        record("Cli_ConnectTo", {address, std::to_string(rack), std::to_string(slot)});
        return nextConnectCode("Cli_ConnectTo");
    }
    int setConnectionParams(const std::string& address, uint16_t localTsap,
                            uint16_t remoteTsap) override {
        return record("Cli_SetConnectionParams",
                      {address, std::to_string(localTsap), std::to_string(remoteTsap)});
    }
    int connect() override {
        record("Cli_Connect", {});
        return nextConnectCode("Cli_Connect");
    }
    int disconnect() override {
        connected_ = false;
        return record("Cli_Disconnect", {});
    }
    bool connected() override {
        record("Cli_GetConnected", {});
        if (plc_.connectedAnswers.empty()) return connected_;
        const bool answer = plc_.connectedAnswers.front();
        plc_.connectedAnswers.pop_front();
        return answer;
    }
    int requestedPduLength() override {
        record("Cli_GetPduLength", {});
        return plc_.requestedPdu;
    }
    int negotiatedPduLength() override {
        record("Cli_GetPduLength", {});
        return plc_.negotiatedPdu;
    }
    int ebRead(int32_t start, int32_t size, void* buffer) override {
        return rangeRead("Cli_EBRead", {std::to_string(start), std::to_string(size)}, "I", start,
                         size, buffer);
    }
    int abRead(int32_t start, int32_t size, void* buffer) override {
        return rangeRead("Cli_ABRead", {std::to_string(start), std::to_string(size)}, "Q", start,
                         size, buffer);
    }
    int mbRead(int32_t start, int32_t size, void* buffer) override {
        return rangeRead("Cli_MBRead", {std::to_string(start), std::to_string(size)}, "M", start,
                         size, buffer);
    }
    int dbRead(int32_t dbNumber, int32_t start, int32_t size, void* buffer) override {
        return rangeRead("Cli_DBRead",
                         {std::to_string(dbNumber), std::to_string(start), std::to_string(size)},
                         "DB" + std::to_string(dbNumber), start, size, buffer);
    }
    // Recorded as "Cli_ReadMultiVars DB10 0 16, I 0 8".
    int readMultiVars(std::vector<ReadItem>& items) override {
        std::string line = "Cli_ReadMultiVars";
        for (const ReadItem& item : items) {
            line += (&item == &items.front() ? " " : ", ") + memoryName(item.memory, item.dbNumber) +
                    " " + std::to_string(item.start) + " " + std::to_string(item.count);
        }
        plc_.calls.push_back(line);
        const int code = plc_.codeOf("Cli_ReadMultiVars");
        if (code != 0) return code;
        for (ReadItem& item : items) {
            const std::string name = memoryName(item.memory, item.dbNumber);
            const auto itemCode = plc_.itemCodes.find(name);
            item.result = itemCode != plc_.itemCodes.end() ? itemCode->second
                          : plc_.memories.contains(name)
                              ? copyFrom(name, item.start, item.count, item.buffer)
                              : itemNotAvailableCode;
        }
        return 0;
    }
    int dbGet(int32_t dbNumber, void* buffer, int32_t& size) override {
        const int code = record("Cli_DBGet", {std::to_string(dbNumber), std::to_string(size)});
        if (code != 0) return code;
        const int32_t copied = copyInto(plc_.dataBlock, size, buffer);
        size = plc_.deliveredSize.value_or(copied);
        return code;
    }
    int getPlcDateTime(PlcDateTime& value) override {
        const int code = record("Cli_GetPlcDateTime", {});
        if (plc_.clockFailure) throw std::runtime_error(*plc_.clockFailure);
        if (code == 0) value = plc_.clock;
        return code;
    }
    std::string errorText(int code) override {
        record("Cli_ErrorText", {std::to_string(code)});
        const auto found = plc_.errorTexts.find(code);
        return found == plc_.errorTexts.end() ? "Error text of " + std::to_string(code)
                                              : found->second;
    }

private:
    // Records the call and returns its scripted code.
    int record(const std::string& call, const std::vector<std::string>& arguments) {
        std::string line = call;
        for (const auto& argument : arguments) line += " " + argument;
        plc_.calls.push_back(line);
        return plc_.codeOf(call);
    }

    int nextConnectCode(const std::string& call) {
        int code = plc_.codeOf(call);
        if (!plc_.connectCodes.empty()) {
            code = plc_.connectCodes.front();
            plc_.connectCodes.pop_front();
        }
        connected_ = code == 0;
        return code;
    }

    int rangeRead(const std::string& call, const std::vector<std::string>& arguments,
                  const std::string& memory, int32_t start, int32_t size, void* buffer) {
        const int code = record(call, arguments);
        if (code != 0) return code;
        if (plc_.memories.contains(memory)) return copyFrom(memory, start, size, buffer);
        copyInto(plc_.areaBytes, size, buffer);
        return code;
    }

    static std::string memoryName(MemoryArea memory, int32_t dbNumber) {
        const char* names[] = {"I", "Q", "M", "DB"};
        const std::string name = names[static_cast<int>(memory)];
        return memory == MemoryArea::DataBlock ? name + std::to_string(dbNumber) : name;
    }

    // Copies `count` bytes of the named memory from `start`; the code of a range beyond its end.
    int copyFrom(const std::string& memory, int32_t start, int32_t count, void* buffer) const {
        const std::vector<uint8_t>& bytes = plc_.memories.at(memory);
        if (start < 0 || count < 0 || size_t(start) + size_t(count) > bytes.size()) {
            return addressOutOfRangeCode;
        }
        std::copy_n(bytes.begin() + start, count, static_cast<uint8_t*>(buffer));
        return 0;
    }

    static constexpr int itemNotAvailableCode = 0x00C00000;

    // Copies as many of `bytes` as `room` allows; returns how many.
    static int32_t copyInto(const std::vector<uint8_t>& bytes, int32_t room, void* buffer) {
        const auto count = std::min(static_cast<int64_t>(bytes.size()), int64_t{std::max(room, 0)});
        std::copy_n(bytes.begin(), count, static_cast<uint8_t*>(buffer));
        return static_cast<int32_t>(count);
    }

    FakePlc& plc_;
    bool connected_ = false;
};

}  // namespace ludmark::testing
