#pragma once
// The PLC client on the Snap7 library: owns one client handle from Cli_Create to Cli_Destroy.
// A list read goes in Cli_ReadMultiVars requests; once the PLC refuses those as a function it
// does not offer, item by item in single reads; once it refuses a single read so too, it
// refuses reads as such and no further request is sent.

#include <ctime>

#include "plc/plc_client.h"
#include "plc/snap7/result_codes.h"

namespace ludmark {

// The clock value of a tm record as Cli_GetPlcDateTime fills it; the zero date/time when the
// date or the time in it is invalid.
PlcDateTime plcDateTimeFromTm(const std::tm& record);

// One client parameter as Cli_SetParam takes it: its number (p_u16_RemotePort, ...) and value.
struct ClientParameter {
    int number = 0;
    int32_t value = 0;

    bool operator==(const ClientParameter&) const = default;
};

// The client parameters that carry the settings, in the order they are set; none for no
// settings, so that Snap7's defaults apply.
std::vector<ClientParameter> clientParameters(const ConnectionSettings& settings,
                                              bool pingsBeforeConnecting);

class TS7Client final : public PlcClient {
public:
    explicit TS7Client(bool pingsBeforeConnecting);
    ~TS7Client() override;
    TS7Client(const TS7Client&) = delete;
    TS7Client& operator=(const TS7Client&) = delete;

    PlcAnswer connect(const PlcTarget& target) override;
    bool connected() override;
    void disconnect() override;
    PduLengths pduLengths() override;
    PlcAnswer readClock(PlcDateTime& value) override;
    PlcAnswer readRange(const ReadSpan& range, uint8_t* buffer) override;
    PlcAnswer uploadBlock(int32_t dbNumber, uint8_t* buffer, int32_t& size) override;
    ItemsRead readItems(std::vector<ReadItem>& items) override;
    PlcAnswer readSystemList(uint16_t id, uint16_t index, SystemList& list) override;
    int32_t itemCost() const override;

private:
    int readSingle(const ReadSpan& range, uint8_t* buffer);
    // False when the PLC refused the request as a function it does not offer.
    bool sendTogether(const std::vector<ReadSpan>& pieces, const std::vector<size_t>& from,
                      std::vector<ReadItem>& items, ItemsRead& read);
    void sendAlone(const ReadSpan& piece, ReadItem& item, ItemsRead& read);
    PlcAnswer answerOf(int code, Snap7Call call) const;

    uintptr_t handle_;  // Snap7's S7Object
    bool pingsBeforeConnecting_;
    bool singleReads_ = false;   // the PLC refused a multi-item read
    bool readsRefused_ = false;  // the PLC refused a single read as well
};

}  // namespace ludmark
