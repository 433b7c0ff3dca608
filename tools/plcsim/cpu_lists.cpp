#include "cpu_lists.h"

#include <cstring>

namespace plcsim {
namespace {

// The model's identification: as its order number, firmware and names read on a real CPU of
// the family; the most connections it holds; whether it answers the lists an S7-300/400 answers
// about protection, connections in use and its diagnostic buffer.
struct Identity {
    const char* model;
    const char* moduleName;
    const char* orderNumber;
    uint8_t firmware[3];
    int mostConnections;
    bool fullLists;
};
constexpr Identity identities[] = {
    {"S7-300", "CPU 315-2 PN/DP", "6ES7 315-2EH14-0AB0", {3, 2, 6}, 16, true},
    {"S7-1200", "CPU 1214C DC/DC/DC", "6ES7 214-1AG40-0XB0", {4, 5, 2}, 16, false},
    {"S7-1500", "CPU 1516-3 PN/DP", "6ES7 516-3AN02-0AB0", {2, 9, 4}, 128, false},
    {"LOGO!", "", "6ED1 052-1MD08-0BA1", {1, 83, 2}, 16, false},
};

const Identity& identityOf(const std::string& model) {
    for (const Identity& identity : identities) {
        if (model == identity.model) return identity;
    }
    return identities[0];  // the default is an S7-300
}

// A list refused as a CPU refuses it: "partial list not available" (error code 0xD401, return
// code 0x0A, object does not exist), and without PUT/GET access the function as such (error
// 0x8104, return code 0x03, access not allowed).
constexpr int listNotAvailable = 0xD4010A;
constexpr int accessNotAllowed = 0x810403;

// Mode IDs of the mode list: the low four bits the mode now, the high four the one before.
constexpr uint8_t stopMode = 0x4;
constexpr uint8_t restartMode = 0x7;
constexpr uint8_t runMode = 0x8;

class ListWriter {
public:
    ListWriter(int id, int index, int recordLength) : recordLength_(recordLength) {
        word(static_cast<uint16_t>(id));
        word(static_cast<uint16_t>(index));
        word(static_cast<uint16_t>(recordLength));
        word(0);  // the record count, set as records are added
    }
    void word(uint16_t value) {
        bytes_.push_back(static_cast<uint8_t>(value >> 8));
        bytes_.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    void byte(uint8_t value) { bytes_.push_back(value); }
    // A text field of `length` bytes, filled with blanks.
    void text(const char* value, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            bytes_.push_back(i < std::strlen(value) ? static_cast<uint8_t>(value[i]) : ' ');
        }
    }
    void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void dateAndTime(std::time_t time) {
        std::tm local{};
        localtime_r(&time, &local);
        const auto bcd = [](int value) {
            return static_cast<uint8_t>(value / 10 << 4 | value % 10);
        };
        byte(bcd(local.tm_year % 100));
        byte(bcd(local.tm_mon + 1));
        byte(bcd(local.tm_mday));
        byte(bcd(local.tm_hour));
        byte(bcd(local.tm_min));
        byte(bcd(local.tm_sec));
        byte(0x00);                                     // milliseconds 0
        byte(static_cast<uint8_t>(local.tm_wday + 1));  // 1 is Sunday
    }
    // Ends a record: pads it to the record length and counts it.
    void endRecord(size_t recordStart) {
        bytes_.resize(recordStart + recordLength_, 0);
        const uint16_t count = static_cast<uint16_t>((bytes_[6] << 8 | bytes_[7]) + 1);
        bytes_[6] = static_cast<uint8_t>(count >> 8);
        bytes_[7] = static_cast<uint8_t>(count & 0xFF);
    }
    size_t size() const { return bytes_.size(); }
    int copyTo(uint8_t* data, int& size) const {
        if (bytes_.size() > static_cast<size_t>(size)) return listNotAvailable;
        std::memcpy(data, bytes_.data(), bytes_.size());
        size = static_cast<int>(bytes_.size());
        return 1;
    }

private:
    size_t recordLength_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

CpuPicture::CpuPicture(std::string model, bool putGet, bool stopped)
    : model_(std::move(model)), putGet_(putGet), stopped_(stopped) {
    const std::time_t now = std::time(nullptr);
    // A plausible past: powered on an hour ago, a module fault since, started up.
    events_ = {{0x4302, now - 2}, {0x4301, now - 3}, {0x3942, now - 1800}, {0x4300, now - 3600}};
    if (stopped_) events_.insert(events_.begin(), {0x4303, now});
}

void CpuPicture::setStopped(bool stopped) {
    const std::lock_guard<std::mutex> guard(lock_);
    if (stopped == stopped_) return;
    stopped_ = stopped;
    const std::time_t now = std::time(nullptr);
    if (stopped) {
        events_.insert(events_.begin(), {0x4303, now});
    } else {
        events_.insert(events_.begin(), {0x4301, now});
        events_.insert(events_.begin(), {0x4302, now});
    }
    if (events_.size() > 10) events_.resize(10);  // the answer stays within the smallest PDU
}

bool CpuPicture::stopped() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return stopped_;
}

int CpuPicture::answer(int id, int index, uint8_t* data, int& size, int clients) const {
    const std::lock_guard<std::mutex> guard(lock_);
    if (!putGet_) return accessNotAllowed;
    const Identity& identity = identityOf(model_);
    const bool logo = model_ == "LOGO!";
    const bool full = identity.fullLists;

    if (id == 0x0011 && index == 0x0000) {
        ListWriter list(id, index, 28);
        for (const uint16_t record : {0x0001, 0x0006, 0x0007}) {
            const size_t start = list.size();
            list.word(record);
            list.text(record == 0x0007 ? "" : identity.orderNumber, 20);
            list.word(0x0000);
            if (record == 0x0007) {
                list.byte('V');
                list.byte(identity.firmware[0]);
                list.byte(identity.firmware[1]);
                list.byte(identity.firmware[2]);
            } else {
                list.word(0x0001);
                list.word(0x0001);
            }
            list.endRecord(start);
        }
        return list.copyTo(data, size);
    }
    if (logo) return listNotAvailable;
    if (id == 0x0424 && index == 0x0000) {
        ListWriter list(id, index, 20);
        const size_t start = list.size();
        list.word(stopped_ ? 0x4303 : 0x4302);
        list.byte(0xFF);
        list.byte(stopped_ ? static_cast<uint8_t>(runMode << 4 | stopMode)
                           : static_cast<uint8_t>(restartMode << 4 | runMode));
        list.zeros(8);
        list.dateAndTime(events_.front().time);
        list.endRecord(start);
        return list.copyTo(data, size);
    }
    if (id == 0x001C && index == 0x0000) {
        ListWriter list(id, index, 34);
        const std::pair<uint16_t, const char*> names[] = {{0x0001, "ludmark-plcsim"},
                                                          {0x0002, identity.moduleName},
                                                          {0x0003, "Line 2"},
                                                          {0x0005, "S C-X4U421302009"},
                                                          {0x0007, identity.moduleName}};
        for (const auto& [record, name] : names) {
            const size_t start = list.size();
            list.word(record);
            list.text(name, 24);
            list.endRecord(start);
        }
        return list.copyTo(data, size);
    }
    if (id == 0x0131 && index == 0x0001) {
        ListWriter list(id, index, 40);
        const size_t start = list.size();
        list.word(0x0001);
        list.word(960);
        list.word(static_cast<uint16_t>(identity.mostConnections));
        list.endRecord(start);
        return list.copyTo(data, size);
    }
    if (!full) return listNotAvailable;
    if (id == 0x0132 && index == 0x0001) {
        ListWriter list(id, index, 40);
        const size_t start = list.size();
        list.word(0x0001);
        list.word(1);  // one connection kept for a programming device
        list.word(1);  // and one for an operator station
        list.word(0);  // programming devices connected
        list.word(static_cast<uint16_t>(clients));  // the clients connected, as operator stations
        list.word(0);  // configured connections
        list.endRecord(start);
        return list.copyTo(data, size);
    }
    if (id == 0x0132 && index == 0x0004) {
        ListWriter list(id, index, 40);
        const size_t start = list.size();
        list.word(0x0004);
        list.word(1);                   // the key switch's level
        list.word(0);                   // no password assigned
        list.word(1);                   // level 1 in force
        list.word(stopped_ ? 3 : 1);    // the mode switch at STOP or RUN
        list.word(0);
        list.endRecord(start);
        return list.copyTo(data, size);
    }
    if (id == 0x00A0 && index == 0x0000) {
        ListWriter list(id, index, 20);
        for (const DiagnosticEntry& entry : events_) {
            const size_t start = list.size();
            list.word(entry.id);
            list.byte(0x01);  // priority class
            list.byte(entry.id == 0x3942 ? 0x53 : 0x64);  // OB 83 for a module, else none
            list.zeros(8);
            list.dateAndTime(entry.time);
            list.endRecord(start);
        }
        return list.copyTo(data, size);
    }
    return listNotAvailable;
}

int S7API answerSystemList(void* context, int id, int index, void* data, int* size) {
    const ListContext& lists = *static_cast<ListContext*>(context);
    int serverStatus = 0;
    int cpuStatus = 0;
    int clients = 0;
    Srv_GetStatus(lists.server, &serverStatus, &cpuStatus, &clients);
    return lists.picture->answer(id, index, static_cast<uint8_t*>(data), *size, clients);
}

}  // namespace plcsim
