#include "plc/ts7_client.h"

#include "snap7.h"

namespace ludmark {
namespace {

// The size of the buffer Cli_ErrorText writes into.
constexpr int errorTextLength = 1024;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

bool isValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

bool isValidTime(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

int s7AreaOf(MemoryArea memory) {
    switch (memory) {
        case MemoryArea::Inputs: return S7AreaPE;
        case MemoryArea::Outputs: return S7AreaPA;
        case MemoryArea::Flags: return S7AreaMK;
        case MemoryArea::DataBlock: return S7AreaDB;
    }
    return S7AreaDB;
}

}  // namespace

PlcDateTime plcDateTimeFromTm(const std::tm& record) {
    PlcDateTime value;
    value.year = record.tm_year + 1900;
    value.month = record.tm_mon + 1;
    value.day = record.tm_mday;
    value.hour = record.tm_hour;
    value.minute = record.tm_min;
    value.second = record.tm_sec;
    if (!isValidDate(value.year, value.month, value.day) ||
        !isValidTime(value.hour, value.minute, value.second)) {
        return PlcDateTime{};
    }
    return value;
}

TS7Client::TS7Client() : handle_(Cli_Create()) {}

TS7Client::~TS7Client() { Cli_Destroy(&handle_); }

int TS7Client::setParam(ClientParam param, int32_t value) {
    // Each parameter in the width Snap7 reads it with.
    switch (param) {
        case ClientParam::RemotePort: {
            uint16_t port = static_cast<uint16_t>(value);
            return Cli_SetParam(handle_, p_u16_RemotePort, &port);
        }
        case ClientParam::PingTimeout: return Cli_SetParam(handle_, p_i32_PingTimeout, &value);
        case ClientParam::RecvTimeout: return Cli_SetParam(handle_, p_i32_RecvTimeout, &value);
    }
    return errCliInvalidParamNumber;
}

int TS7Client::setConnectionType(uint16_t connectionType) {
    return Cli_SetConnectionType(handle_, connectionType);
}

int TS7Client::connectTo(const std::string& address, int32_t rack, int32_t slot) {
    return Cli_ConnectTo(handle_, address.c_str(), rack, slot);
}

int TS7Client::setConnectionParams(const std::string& address, uint16_t localTsap,
                                   uint16_t remoteTsap) {
    return Cli_SetConnectionParams(handle_, address.c_str(), localTsap, remoteTsap);
}

int TS7Client::connect() { return Cli_Connect(handle_); }

int TS7Client::disconnect() { return Cli_Disconnect(handle_); }

bool TS7Client::connected() {
    int flag = 0;
    return Cli_GetConnected(handle_, &flag) == 0 && flag != 0;
}

int TS7Client::requestedPduLength() {
    int requested = 0;
    int negotiated = 0;
    Cli_GetPduLength(handle_, &requested, &negotiated);
    return requested;
}

int TS7Client::negotiatedPduLength() {
    int requested = 0;
    int negotiated = 0;
    Cli_GetPduLength(handle_, &requested, &negotiated);
    return negotiated;
}

int TS7Client::ebRead(int32_t start, int32_t size, void* buffer) {
    return Cli_EBRead(handle_, start, size, buffer);
}

int TS7Client::abRead(int32_t start, int32_t size, void* buffer) {
    return Cli_ABRead(handle_, start, size, buffer);
}

int TS7Client::mbRead(int32_t start, int32_t size, void* buffer) {
    return Cli_MBRead(handle_, start, size, buffer);
}

int TS7Client::dbRead(int32_t dbNumber, int32_t start, int32_t size, void* buffer) {
    return Cli_DBRead(handle_, dbNumber, start, size, buffer);
}

int TS7Client::readMultiVars(std::vector<ReadItem>& items) {
    std::vector<TS7DataItem> dataItems(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        TS7DataItem& data = dataItems[i];
        data.Area = s7AreaOf(items[i].memory);
        data.WordLen = S7WLByte;  // bytes, also for a BOOL: its value is taken from its byte
        data.DBNumber = items[i].dbNumber;
        data.Start = items[i].start;
        data.Amount = items[i].count;
        data.pdata = items[i].buffer;
    }
    const int code =
        Cli_ReadMultiVars(handle_, dataItems.data(), static_cast<int>(dataItems.size()));
    for (size_t i = 0; i < items.size(); ++i) items[i].result = dataItems[i].Result;
    return code;
}

int TS7Client::dbGet(int32_t dbNumber, void* buffer, int32_t& size) {
    return Cli_DBGet(handle_, dbNumber, buffer, &size);
}

int TS7Client::getPlcDateTime(PlcDateTime& value) {
    std::tm record{};
    const int code = Cli_GetPlcDateTime(handle_, &record);
    if (code == 0) value = plcDateTimeFromTm(record);
    return code;
}

std::string TS7Client::errorText(int code) {
    char text[errorTextLength] = {};
    if (Cli_ErrorText(code, text, errorTextLength) != 0) return "LIB : Error getting text";
    return text;
}

}  // namespace ludmark
