#pragma once
// The PLC client on the Snap7 library: owns one client handle from Cli_Create to Cli_Destroy.

#include <ctime>

#include "plc/plc_client.h"

namespace ludmark {

// The clock value of a tm record as Cli_GetPlcDateTime fills it; the zero date/time when the
// date or the time in it is invalid.
PlcDateTime plcDateTimeFromTm(const std::tm& record);

class TS7Client final : public PlcClient {
public:
    TS7Client();
    ~TS7Client() override;
    TS7Client(const TS7Client&) = delete;
    TS7Client& operator=(const TS7Client&) = delete;

    int setParam(ClientParam param, int32_t value) override;
    int setConnectionType(uint16_t connectionType) override;
    int connectTo(const std::string& address, int32_t rack, int32_t slot) override;
    int setConnectionParams(const std::string& address, uint16_t localTsap,
                            uint16_t remoteTsap) override;
    int connect() override;
    int disconnect() override;
    bool connected() override;
    int requestedPduLength() override;
    int negotiatedPduLength() override;
    int ebRead(int32_t start, int32_t size, void* buffer) override;
    int abRead(int32_t start, int32_t size, void* buffer) override;
    int mbRead(int32_t start, int32_t size, void* buffer) override;
    int dbRead(int32_t dbNumber, int32_t start, int32_t size, void* buffer) override;
    int readMultiVars(std::vector<ReadItem>& items) override;
    int dbGet(int32_t dbNumber, void* buffer, int32_t& size) override;
    int getPlcDateTime(PlcDateTime& value) override;
    std::string errorText(int code) override;

private:
    uintptr_t handle_;  // Snap7's S7Object
};

}  // namespace ludmark
