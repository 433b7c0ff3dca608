#pragma once
// An in-memory PLC for in-process tests. FakePlc holds what the PLC answers and records every
// call the client gets, with its arguments, as a readable line ("connect 192.0.2.10 rack 0
// slot 2 type 1"). It outlives the FakePlcClient that the run creates and releases, so a test
// can inspect the calls after the run, the release ("release") included.

#include <algorithm>
#include <cstdio>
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

    // The answer per call ("connect", "readRange", "uploadBlock", "readClock", "readItems");
    // Done when absent. For "readItems" it is the failure that ends the list read.
    std::map<std::string, PlcAnswer> answers;
    // Answers of successive connect attempts; once used up, the answer comes from `answers`.
    std::deque<PlcAnswer> connectAnswers;
    // Successive answers to whether the client is connected; once used up, whether the last
    // connect was Done and no disconnect followed.
    std::deque<bool> connectedAnswers;

    PduLengths pdu{480, 240};

    // Copied into the buffer of a successful range read, as far as the read asks for.
    std::vector<uint8_t> areaBytes;
    // The bytes of each memory by its name ("I", "Q", "M", "DB10"), from byte 0, as list reads
    // and range reads of these memories find them: bytes beyond the end are refused as out of
    // range, and a list read's item of a memory not named here as no such item.
    std::map<std::string, std::vector<uint8_t>> memories;
    // The answer a list read gives each item of a memory, by the memory's name, in place of the
    // above.
    std::map<std::string, PlcAnswer> itemAnswers;
    // Copied into the buffer of a successful upload, as far as the buffer holds.
    std::vector<uint8_t> dataBlock;
    // The size an upload reports on success; by default the number of bytes it copied.
    std::optional<int32_t> deliveredSize;

    // The system status lists the PLC gives, by "0x0424/0x0000"; any other is refused as a
    // function not available, every one with the answer of "readSystemList" where it is set.
    std::map<std::string, SystemList> systemLists;

    // The members a PLC read by name describes; browseMembers gives those of the blocks asked
    // for (all when none is), with the answer of "browseMembers".
    std::vector<NamedMember> namedMembers;
    // The fingerprint of the certificate a PLC connected over TLS shows.
    std::string fingerprint;

    // The clock of a successful clock read; a failure message makes it throw instead.
    PlcDateTime clock{2021, 3, 5, 7, 5, 9};
    std::optional<std::string> clockFailure;

    PlcAnswer answerOf(const std::string& call) const {
        const auto found = answers.find(call);
        return found == answers.end() ? PlcAnswer{} : found->second;
    }
};

// The memory's name as FakePlc keys it: "I", "Q", "M", "DB10"; the symbol of a value read by
// name ("\"Tank\".Level").
inline std::string memoryName(const ReadSpan& span) {
    if (!span.symbol.empty()) return span.symbol;
    const char* names[] = {"I", "Q", "M", "DB"};
    const std::string name = names[static_cast<int>(span.memory)];
    return span.memory == MemoryArea::DataBlock ? name + std::to_string(span.dbNumber) : name;
}

class FakePlcClient : public PlcClient {
public:
    explicit FakePlcClient(FakePlc& plc) : plc_(plc) { plc_.calls.push_back("make"); }
    ~FakePlcClient() override { plc_.calls.push_back("release"); }
    FakePlcClient(const FakePlcClient&) = delete;
    FakePlcClient& operator=(const FakePlcClient&) = delete;

    // Recorded as "connect 192.0.2.10 rack 0 slot 2 type 1" or "connect 192.0.2.10 tsaps 4096
    // 8192", followed by the settings given ("port 10102", "timeout 500", "ping off").
    PlcAnswer connect(const PlcTarget& target) override {
        std::string line = "connect " + target.address;
        line += target.byTsaps ? " tsaps " + std::to_string(target.localTsap) + " " +
                                     std::to_string(target.remoteTsap)
                               : " rack " + std::to_string(target.rack) + " slot " +
                                     std::to_string(target.slot) + " type " +
                                     std::to_string(target.connectionType);
        const ConnectionSettings& settings = target.settings;
        if (settings.port) line += " port " + std::to_string(*settings.port);
        if (settings.timeoutMs) line += " timeout " + std::to_string(*settings.timeoutMs);
        if (settings.ping) line += std::string(" ping ") + (*settings.ping ? "on" : "off");
        if (target.certificateFile) line += " certificate " + *target.certificateFile;
        if (!target.pinnedFingerprint.empty()) line += " pinned " + target.pinnedFingerprint;
        plc_.calls.push_back(line);
        PlcAnswer answer = plc_.answerOf("connect");
        if (!plc_.connectAnswers.empty()) {
            answer = plc_.connectAnswers.front();
            plc_.connectAnswers.pop_front();
        }
        connected_ = answer.done();
        return answer;
    }
    bool connected() override {
        plc_.calls.push_back("connected");
        if (plc_.connectedAnswers.empty()) return connected_;
        const bool answer = plc_.connectedAnswers.front();
        plc_.connectedAnswers.pop_front();
        return answer;
    }
    void disconnect() override {
        connected_ = false;
        plc_.calls.push_back("disconnect");
    }
    PduLengths pduLengths() override {
        plc_.calls.push_back("pduLengths");
        return plc_.pdu;
    }
    PlcAnswer readClock(PlcDateTime& value) override {
        plc_.calls.push_back("readClock");
        if (plc_.clockFailure) throw std::runtime_error(*plc_.clockFailure);
        const PlcAnswer answer = plc_.answerOf("readClock");
        if (answer.done()) value = plc_.clock;
        return answer;
    }
    // Recorded as "readRange DB10 2 4".
    PlcAnswer readRange(const ReadSpan& range, uint8_t* buffer) override {
        plc_.calls.push_back("readRange " + spanText(range));
        const PlcAnswer answer = plc_.answerOf("readRange");
        if (!answer.done()) return answer;
        if (plc_.memories.contains(memoryName(range))) return copyFrom(range, buffer);
        copyInto(plc_.areaBytes, range.count, buffer);
        return answer;
    }
    PlcAnswer uploadBlock(int32_t dbNumber, uint8_t* buffer, int32_t& size) override {
        plc_.calls.push_back("uploadBlock " + std::to_string(dbNumber) + " " +
                             std::to_string(size));
        const PlcAnswer answer = plc_.answerOf("uploadBlock");
        if (!answer.done()) return answer;
        const int32_t copied = copyInto(plc_.dataBlock, size, buffer);
        size = plc_.deliveredSize.value_or(copied);
        return answer;
    }
    // Every item in one request, recorded as "readItems DB10 0 16, I 0 8".
    ItemsRead readItems(std::vector<ReadItem>& items) override {
        std::string line = "readItems";
        for (const ReadItem& item : items) {
            line += (&item == &items.front() ? " " : ", ") + spanText(item.span);
        }
        plc_.calls.push_back(line);
        ItemsRead read;
        read.failure = plc_.answerOf("readItems");
        if (!read.failure.done()) return read;
        SentRequest& sent = read.requests.emplace_back();
        for (ReadItem& item : items) {
            const auto scripted = plc_.itemAnswers.find(memoryName(item.span));
            item.answer = scripted != plc_.itemAnswers.end() ? scripted->second
                          : plc_.memories.contains(memoryName(item.span))
                              ? copyFrom(item.span, item.buffer)
                              : PlcAnswer{PlcStatus::NoSuchItem, "no such item"};
            sent.items.push_back({item.span, item.answer});
        }
        return read;
    }
    int32_t itemCost() const override { return 16; }
    std::string certificateFingerprint() override { return plc_.fingerprint; }
    // Recorded as "browseMembers Tank, Line".
    PlcAnswer browseMembers(const std::vector<std::string>& blocks,
                            std::vector<NamedMember>& members) override {
        std::string line = "browseMembers";
        for (const std::string& block : blocks) line += (line.size() > 13 ? ", " : " ") + block;
        plc_.calls.push_back(line);
        const PlcAnswer answer = plc_.answerOf("browseMembers");
        if (!answer.done()) return answer;
        for (const NamedMember& member : plc_.namedMembers) {
            const bool asked = std::any_of(blocks.begin(), blocks.end(), [&](const std::string& block) {
                return member.symbol.starts_with("\"" + block + "\"");
            });
            if (blocks.empty() || asked) members.push_back(member);
        }
        return answer;
    }
    // Recorded as "readSystemList 0x0424/0x0000".
    PlcAnswer readSystemList(uint16_t id, uint16_t index, SystemList& list) override {
        const std::string key = listKey(id, index);
        plc_.calls.push_back("readSystemList " + key);
        const PlcAnswer scripted = plc_.answerOf("readSystemList");
        if (!scripted.done()) return scripted;
        const auto found = plc_.systemLists.find(key);
        if (found == plc_.systemLists.end()) {
            return {PlcStatus::FunctionNotAvailable, "function not available"};
        }
        list = found->second;
        return {};
    }
    static std::string listKey(uint16_t id, uint16_t index) {
        char key[16];
        std::snprintf(key, sizeof key, "0x%04X/0x%04X", id, index);
        return key;
    }

private:
    static std::string spanText(const ReadSpan& span) {
        return memoryName(span) + " " + std::to_string(span.start) + " " +
               std::to_string(span.count);
    }

    // Copies the span's bytes of its memory; out of range for bytes beyond its end.
    PlcAnswer copyFrom(const ReadSpan& span, uint8_t* buffer) const {
        const std::vector<uint8_t>& bytes = plc_.memories.at(memoryName(span));
        if (span.start < 0 || span.count < 0 ||
            size_t(span.start) + size_t(span.count) > bytes.size()) {
            return {PlcStatus::OutOfRange, "out of range"};
        }
        std::copy_n(bytes.begin() + span.start, span.count, buffer);
        return {};
    }

    // Copies as many of `bytes` as `room` allows; returns how many.
    static int32_t copyInto(const std::vector<uint8_t>& bytes, int32_t room, uint8_t* buffer) {
        const auto count = std::min(static_cast<int64_t>(bytes.size()), int64_t{std::max(room, 0)});
        std::copy_n(bytes.begin(), count, buffer);
        return static_cast<int32_t>(count);
    }

    FakePlc& plc_;
    bool connected_ = false;
};

}  // namespace ludmark::testing
