#pragma once
// The PLC client as the run uses it: each operation is one Snap7 client call on one handle and
// returns the library's result code (0 is success) unless it says otherwise. TS7Client is the
// real one; tests substitute a fake for what a real PLC cannot be made to do.

#include <cstdint>
#include <string>
#include <vector>

#include "values/value_channel.h"

namespace ludmark {

// A PLC clock reading; the zero value is the zero date/time, 30.12.1899 00:00:00.
struct PlcDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// One item of a multi-item read: `count` bytes from `start` of one memory (of data block
// dbNumber) into `buffer`, which holds them; `result` gets the PLC's code for the item.
struct ReadItem {
    MemoryArea memory = MemoryArea::Inputs;
    int32_t dbNumber = 0;
    int32_t start = 0;
    int32_t count = 0;
    uint8_t* buffer = nullptr;
    int result = 0;
};

// Snap7's code (errCliFunNotAvailable) for a PLC that does not offer the function it was asked
// for, as PLCs without multi-item reads answer Cli_ReadMultiVars.
constexpr int functionNotAvailableCode = 0x01400000;
// Snap7's code (errCliAddressOutOfRange) for bytes beyond the end of their area or data block.
constexpr int addressOutOfRangeCode = 0x00900000;
// Snap7's code (errCliFunctionRefused) for a refusal of a kind the library does not name: for an
// item, access to the object denied (an optimized data block); for a request, an error class
// of the answer's header.
constexpr int functionRefusedCode = 0x02300000;

// The Snap7 client parameters a profile can set, by the library's names (p_u16_RemotePort,
// p_i32_PingTimeout, p_i32_RecvTimeout) without their type prefix.
enum class ClientParam { RemotePort, PingTimeout, RecvTimeout };

class PlcClient {
public:
    virtual ~PlcClient() = default;

    virtual int setParam(ClientParam param, int32_t value) = 0;                  // Cli_SetParam
    virtual int setConnectionType(uint16_t connectionType) = 0;                  // Cli_SetConnectionType
    virtual int connectTo(const std::string& address, int32_t rack, int32_t slot) = 0;  // Cli_ConnectTo
    virtual int setConnectionParams(const std::string& address, uint16_t localTsap,
                                    uint16_t remoteTsap) = 0;                    // Cli_SetConnectionParams
    virtual int connect() = 0;                                                   // Cli_Connect
    virtual int disconnect() = 0;                                                // Cli_Disconnect
    // Cli_GetConnected: true only when the query succeeds and reports a connection.
    virtual bool connected() = 0;
    // Cli_GetPduLength, one of its two lengths each; the query's code is not examined.
    virtual int requestedPduLength() = 0;
    virtual int negotiatedPduLength() = 0;
    virtual int ebRead(int32_t start, int32_t size, void* buffer) = 0;            // Cli_EBRead
    virtual int abRead(int32_t start, int32_t size, void* buffer) = 0;            // Cli_ABRead
    virtual int mbRead(int32_t start, int32_t size, void* buffer) = 0;            // Cli_MBRead
    virtual int dbRead(int32_t dbNumber, int32_t start, int32_t size, void* buffer) = 0;  // Cli_DBRead
    // Cli_ReadMultiVars: every item in one request; a code other than 0 concerns the request as a
    // whole, and each item's own code is its `result`.
    virtual int readMultiVars(std::vector<ReadItem>& items) = 0;
    // Cli_DBGet: `size` holds the buffer's capacity on entry and the delivered bytes on return.
    virtual int dbGet(int32_t dbNumber, void* buffer, int32_t& size) = 0;
    // Cli_GetPlcDateTime: on code 0 `value` holds the clock, or the zero date/time when the PLC
    // delivered an invalid date or time; on any other code `value` is left as it was.
    virtual int getPlcDateTime(PlcDateTime& value) = 0;
    // Cli_ErrorText: the library's text for a result code, or "LIB : Error getting text".
    virtual std::string errorText(int code) = 0;
};

}  // namespace ludmark
