#include "plc/snap7/ts7_client.h"

#include <algorithm>
#include <memory>

#include "base/text.h"
#include "plc/snap7/request_packing.h"
#include "plc/snap7/snap7_client.h"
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

// The first refused piece of an item stands for the item.
void settle(ReadItem& item, const PlcAnswer& answer) {
    if (item.answer.done() && !answer.done()) item.answer = answer;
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

std::vector<ClientParameter> clientParameters(const ConnectionSettings& settings,
                                              bool pingsBeforeConnecting) {
    std::vector<ClientParameter> parameters;
    if (settings.port) parameters.push_back({p_u16_RemotePort, *settings.port});
    // Where Snap7 pings first, a ping time-out of 0 skips the ping; where it does not, the same
    // parameter is the connect time-out, and the setting has nothing to switch off.
    if (settings.ping == false && pingsBeforeConnecting) {
        parameters.push_back({p_i32_PingTimeout, 0});
    } else if (settings.timeoutMs) {
        parameters.push_back({p_i32_PingTimeout, *settings.timeoutMs});
    }
    if (settings.timeoutMs) parameters.push_back({p_i32_RecvTimeout, *settings.timeoutMs});
    return parameters;
}

std::unique_ptr<PlcClient> makeSnap7Client(bool pingsBeforeConnecting) {
    return std::make_unique<TS7Client>(pingsBeforeConnecting);
}

TS7Client::TS7Client(bool pingsBeforeConnecting)
    : handle_(Cli_Create()), pingsBeforeConnecting_(pingsBeforeConnecting) {}

TS7Client::~TS7Client() { Cli_Destroy(&handle_); }

PlcAnswer TS7Client::connect(const PlcTarget& target) {
    // Each parameter in the width Snap7 reads it with. Cli_SetParam fails only for an unknown
    // parameter or a port changed while connected, so its codes are not examined.
    const auto parameters = clientParameters(target.settings, pingsBeforeConnecting_);
    for (const ClientParameter& parameter : parameters) {
        if (parameter.number == p_u16_RemotePort) {
            uint16_t port = static_cast<uint16_t>(parameter.value);
            Cli_SetParam(handle_, parameter.number, &port);
        } else {
            int32_t value = parameter.value;
            Cli_SetParam(handle_, parameter.number, &value);
        }
    }
    int code = 0;
    if (target.byTsaps) {
        Cli_SetConnectionParams(handle_, target.address.c_str(), target.localTsap,
                                target.remoteTsap);
        code = Cli_Connect(handle_);
    } else {
        Cli_SetConnectionType(handle_, target.connectionType);
        code = Cli_ConnectTo(handle_, target.address.c_str(), target.rack, target.slot);
    }
    return answerOf(code, Snap7Call::Connect);
}

bool TS7Client::connected() {
    int flag = 0;
    return Cli_GetConnected(handle_, &flag) == 0 && flag != 0;
}

void TS7Client::disconnect() { Cli_Disconnect(handle_); }

PduLengths TS7Client::pduLengths() {
    PduLengths lengths;
    Cli_GetPduLength(handle_, &lengths.requested, &lengths.negotiated);
    return lengths;
}

PlcAnswer TS7Client::readClock(PlcDateTime& value) {
    std::tm record{};
    const int code = Cli_GetPlcDateTime(handle_, &record);
    if (code == 0) value = plcDateTimeFromTm(record);
    return answerOf(code, Snap7Call::Clock);
}

int TS7Client::readSingle(const ReadSpan& range, uint8_t* buffer) {
    switch (range.memory) {
        case MemoryArea::Inputs: return Cli_EBRead(handle_, range.start, range.count, buffer);
        case MemoryArea::Outputs: return Cli_ABRead(handle_, range.start, range.count, buffer);
        case MemoryArea::Flags: return Cli_MBRead(handle_, range.start, range.count, buffer);
        case MemoryArea::DataBlock: break;
    }
    return Cli_DBRead(handle_, range.dbNumber, range.start, range.count, buffer);
}

PlcAnswer TS7Client::readRange(const ReadSpan& range, uint8_t* buffer) {
    return answerOf(readSingle(range, buffer), Snap7Call::SingleRead);
}

PlcAnswer TS7Client::readSystemList(uint16_t id, uint16_t index, SystemList& list) {
    // 16 KiB: on the heap, not on the stack of the run
    const auto answer = std::make_unique<TS7SZL>();
    int size = sizeof(TS7SZL);
    const int code = Cli_ReadSZL(handle_, id, index, answer.get(), &size);
    if (code == 0) {
        // The size counts the list's header of record length and count before the records.
        const size_t bytes = std::clamp<size_t>(size < 4 ? 0 : size - 4, 0, sizeof answer->Data);
        list.recordLength = answer->Header.LENTHDR;
        list.recordCount = answer->Header.N_DR;
        list.records.assign(answer->Data, answer->Data + bytes);
    }
    return answerOf(code, Snap7Call::SystemList);
}

PlcAnswer TS7Client::uploadBlock(int32_t dbNumber, uint8_t* buffer, int32_t& size) {
    return answerOf(Cli_DBGet(handle_, dbNumber, buffer, &size), Snap7Call::Upload);
}

ItemsRead TS7Client::readItems(std::vector<ReadItem>& items) {
    std::vector<ReadSpan> spans;
    spans.reserve(items.size());
    for (const ReadItem& item : items) spans.push_back(item.span);
    ItemsRead read;
    for (const ReadCall& call : packSpans(spans, pduLengths().negotiated)) {
        if (!read.failure.done()) break;
        if (!singleReads_ && sendTogether(call.items, call.spans, items, read)) continue;
        for (size_t i = 0; i < call.items.size() && read.failure.done(); ++i) {
            sendAlone(call.items[i], items[call.spans[i]], read);
        }
    }
    return read;
}

int32_t TS7Client::itemCost() const { return ludmark::itemCost; }

bool TS7Client::sendTogether(const std::vector<ReadSpan>& pieces, const std::vector<size_t>& from,
                             std::vector<ReadItem>& items, ItemsRead& read) {
    std::vector<TS7DataItem> dataItems(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const ReadItem& item = items[from[i]];
        TS7DataItem& data = dataItems[i];
        data.Area = s7AreaOf(pieces[i].memory);
        data.WordLen = S7WLByte;  // bytes, also for a BOOL: its value is taken from its byte
        data.DBNumber = pieces[i].dbNumber;
        data.Start = pieces[i].start;
        data.Amount = pieces[i].count;
        data.pdata = item.buffer + (pieces[i].start - item.span.start);
    }
    const int code =
        Cli_ReadMultiVars(handle_, dataItems.data(), static_cast<int>(dataItems.size()));
    SentRequest& sent = read.requests.emplace_back();
    sent.answer = answerOf(code, Snap7Call::MultiRequest);
    for (size_t i = 0; i < pieces.size(); ++i) {
        sent.items.push_back(
            {pieces[i], code == 0 ? answerOf(dataItems[i].Result, Snap7Call::MultiItem)
                                  : sent.answer});
    }
    if (static_cast<longword>(code) == errCliFunNotAvailable) {
        singleReads_ = true;
        sent.note = "the PLC refuses multi-item reads: reading item by item";
        return false;
    }
    if (code != 0 && !isRefusalCode(code)) {
        read.failure = sent.answer;
        return true;
    }
    // A request refused as a whole (an error in the answer's header) refuses its items with it;
    // what the other requests read stands.
    for (size_t i = 0; i < pieces.size(); ++i) settle(items[from[i]], sent.items[i].answer);
    return true;
}

void TS7Client::sendAlone(const ReadSpan& piece, ReadItem& item, ItemsRead& read) {
    if (readsRefused_) {
        settle(item, answerOf(static_cast<int>(errCliFunNotAvailable), Snap7Call::SingleRead));
        return;
    }
    const int code = readSingle(piece, item.buffer + (piece.start - item.span.start));
    SentRequest& sent = read.requests.emplace_back();
    const PlcAnswer answer = answerOf(code, Snap7Call::SingleRead);
    sent.items.push_back({piece, answer});
    if (code != 0 && !isRefusalCode(code)) {
        sent.answer = answer;
        read.failure = answer;
        return;
    }
    // A single read has no item of its own to refuse: the function itself is refused.
    if (static_cast<longword>(code) == errCliFunNotAvailable) {
        readsRefused_ = true;
        sent.note = "the PLC refuses reads as such: no further request sent";
    }
    settle(item, answer);
}

PlcAnswer TS7Client::answerOf(int code, Snap7Call call) const {
    if (code == 0) return {};
    if (code < 0) return {PlcStatus::Failed, "Library Error (-1)"};
    char text[errorTextLength] = {};
    const bool found = Cli_ErrorText(code, text, errorTextLength) == 0;
    return {statusOfCode(code, call), found ? trimText(text) : "LIB : Error getting text"};
}

}  // namespace ludmark
