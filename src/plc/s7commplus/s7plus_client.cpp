/*
 * Makes a PlcClient that reaches a CPU over S7CommPlus and reads data block members by name.
 * connect opens the TLS pipe and a Session on it, keeping the certificate fingerprint and the CPU
 * identity. browseMembers lists blocks and members and records each member's address under its
 * symbol's key. readItems can only find the symbols one of those browses recorded, so a browse
 * must come first on each connection. Reads go in batches of up to 48 items. Address-based
 * functions answer that the protocol reads by name. Transport and session faults become PlcStatus
 * answers with advice attached.
 */
#include "plc/s7commplus/s7plus_client.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <span>

#include "plc/s7commplus/session.h"
#include "plc/s7commplus/transport.h"
#include "symbols/layout.h"
#include "symbols/source_model.h"
#include "symbols/symbol_sources.h"

namespace ludmark {
namespace {

using s7plus::SessionError;
using s7plus::SessionFault;
using s7plus::TransportError;
using s7plus::TransportFault;

// The time-out of a profile that sets none: a CPU answers a browse of a large block in pieces.
constexpr int32_t defaultTimeoutMs = 5000;
// The ISO-on-TCP port, used when the profile sets none.
constexpr uint16_t s7Port = 102;
// Items per read request; a CPU takes far more, a profile holds at most 48 channels.
constexpr size_t itemsPerRequest = 48;

// What to change after the transport failed with `error`; `pinFile` holds the pinned
// fingerprint.
std::string transportAdvice(const TransportError& error, const std::string& pinFile) {
    // Only the three faults the administrator can act on get advice; every other fault gets an
    // empty text, and the caller then passes on the transport's text alone.
    switch (error.fault) {
        case TransportFault::NoSecureCommunication:
            return "S7CommPlus needs TLS: an S7-1500 from firmware V2.9, an S7-1200 from V4.5, "
                   "with secure PG/PC and HMI communication on (TIA Portal V17 or later, the "
                   "CPU's properties, Protection & Security)";
        case TransportFault::CertificateChanged:
            return "if the CPU or its certificate was renewed on purpose (compare the new "
                   "fingerprint with TIA Portal's Certificate manager), delete " + pinFile +
                   ": the next run pins the new one";
        case TransportFault::CertificateUntrusted:
            return "name the file of the CA that signed the CPU's certificate, or of the "
                   "certificate itself, in SPS-Cert...: ";
        default: return "";
    }
}

// Timeouts and closed connections keep their own statuses, and certificate and TLS refusals count
// as Refused. Unreachable, TLS, framing and size faults fall through to Failed. The pin file
// defaults to empty, as from sessionAnswer, which has none to name.
PlcAnswer transportAnswer(const TransportError& error, const std::string& pinFile = "") {
    const std::string advice = transportAdvice(error, pinFile);
    const std::string text = advice.empty() ? error.text : error.text + "; " + advice;
    switch (error.fault) {
        case TransportFault::None: return {};
        case TransportFault::TimedOut: return {PlcStatus::TimedOut, text};
        case TransportFault::Closed: return {PlcStatus::ConnectionLost, text};
        case TransportFault::NoSecureCommunication:
        case TransportFault::CertificateChanged:
        case TransportFault::CertificateUntrusted: return {PlcStatus::Refused, text};
        case TransportFault::Unreachable:
        case TransportFault::Tls:
        case TransportFault::Malformed:
        case TransportFault::TooLarge: break;
    }
    return {PlcStatus::Failed, text};
}

// What to change after the CPU refused with `fault`: the access level, the session.
std::string sessionAdvice(SessionFault fault) {
    switch (fault) {
        case SessionFault::AccessDenied:
            return "this client reads with HMI access and no password: in TIA Portal set the "
                   "CPU's access level (its properties, Protection & Security) to HMI access, "
                   "Read access or Full access without a password, and download; a protected "
                   "level's password is not supported yet";
        case SessionFault::Refused:
            return "the CPU has no free connection for the session or refuses S7CommPlus "
                   "sessions: free a connection (an HMI, a TIA Portal online) or check the "
                   "CPU's connection resources";
        case SessionFault::Unsupported:
            return "this client speaks S7CommPlus over TLS, of S7-1500 firmware V2.9 and "
                   "S7-1200 firmware V4.5 and later";
        default: return "";
    }
}

PlcAnswer sessionAnswer(const SessionError& error) {
    const std::string advice = sessionAdvice(error.kind);
    const std::string text = advice.empty() ? error.text : error.text + "; " + advice;
    switch (error.kind) {
        case SessionFault::None: return {};
        // A session that failed in its transport is answered by the transport's fault, not the
        // session's.
        case SessionFault::Transport: return transportAnswer(error.transport);
        case SessionFault::NotFound: return {PlcStatus::Refused, text};
        case SessionFault::Refused:
        case SessionFault::AccessDenied:
        case SessionFault::Unsupported: return {PlcStatus::Refused, text};
        case SessionFault::Malformed: break;
    }
    return {PlcStatus::Failed, text};
}

// The module identification list and the size of its records.
constexpr uint16_t identificationList = 0x0011;
// Both records are this long; the firmware numbers sit in the last four bytes.
constexpr uint16_t identificationRecordLength = 28;

// The identification list's records of the order number (index 1) and of the firmware (index 7:
// 'V' and the major, minor and patch numbers in its last four bytes).
SystemList identificationRecords(const s7plus::CpuIdentity& identity) {
    // Two records, each filled with spaces first, so the text fields stay space-padded where the
    // identity is shorter.
    SystemList list{identificationRecordLength, 2,
                    std::vector<uint8_t>(2 * identificationRecordLength, ' ')};
    uint8_t* module = list.records.data();
    uint8_t* firmware = module + identificationRecordLength;
    module[0] = 0;
    module[1] = 1;
    // At most 20 characters of the order number, at bytes 2 to 21.
    std::copy_n(identity.orderNumber.begin(), std::min<size_t>(identity.orderNumber.size(), 20),
                module + 2);
    std::fill(module + 22, module + 28, 0);
    firmware[0] = 0;
    firmware[1] = 7;
    std::fill(firmware + 22, firmware + 28, 0);
    firmware[24] = 'V';
    // "V3.1" or "V2.9.4": up to three numbers after the V.
    const std::string& text = identity.firmware;
    // Example: for "V2.9.4" bytes 24 to 27 become 'V', 2, 9, 4. For "V3.1" the third number is
    // never reached and byte 27 keeps its 0. A number above 255 is stored as 255. A character
    // other than a digit or '.' stops the reading, and the numbers after it are 0.
    size_t at = text.starts_with('V') ? 1 : 0;
    for (int part = 0; part < 3 && at < text.size(); ++part) {
        int number = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            number = number * 10 + (text[at++] - '0');
        }
        firmware[25 + part] = static_cast<uint8_t>(std::min(number, 255));
        if (at < text.size() && text[at] == '.') ++at;
    }
    return list;
}

// A name as a symbol writes it: in double quotes unless it is a plain word.
std::string blockSymbol(const std::string& name) { return "\"" + name + "\""; }

// The type as a channel line writes it: "REAL", "STRING[20]".
std::string typeText(const s7plus::MemberEntry& member) {
    // Only the string types carry a length, from the member's stringLength.
    const std::string name = typeName(*member.type);
    const bool text = *member.type == ValueType::String || *member.type == ValueType::Wstring;
    return text ? name + "[" + std::to_string(member.stringLength) + "]" : name;
}

// The key of a symbol as written, equal for every way of writing it; empty for no symbol.
std::string keyOf(const std::string& symbol) {
    // A symbol that parsePath rejects gives an empty key.
    const auto steps = parsePath(symbol);
    return steps ? symbolKey(*steps) : std::string();
}

class S7CommPlusClient final : public PlcClient {
public:
    PlcAnswer connect(const PlcTarget& target) override {
        // Dropping any earlier connection also drops its cached blocks and member addresses, which
        // belong to that CPU.
        disconnect();
        s7plus::Endpoint endpoint;
        endpoint.address = target.address;
        endpoint.port = target.settings.port.value_or(s7Port);
        endpoint.timeoutMs = target.settings.timeoutMs.value_or(defaultTimeoutMs);
        // The convention of TLS libraries and network analysers: only when asked for.
        if (const char* keyLog = std::getenv("SSLKEYLOGFILE")) endpoint.keyLogFile = keyLog;
        s7plus::TlsTrust trust;
        trust.caFile = target.certificateFile.value_or("");
        trust.pinnedFingerprint = target.pinnedFingerprint;
        s7plus::PeerCertificate peer;
        TransportError error;
        // On failure the pipe is null and `error` holds the reason; the pin file is named in the
        // advice for a changed certificate.
        pipe_ = s7plus::openPipe(endpoint, trust, peer, error);
        if (pipe_ == nullptr) return transportAnswer(error, target.pinFile);
        fingerprint_ = peer.fingerprint;
        // The session works on the pipe by reference, so the pipe must outlive it.
        session_ = std::make_unique<s7plus::Session>(*pipe_);
        s7plus::CpuIdentity identity;
        SessionError sessionError;
        // On failure the session is reset before the pipe it refers to, and the client is left
        // unconnected.
        if (!session_->open(identity, sessionError)) {
            session_.reset();
            pipe_.reset();
            return sessionAnswer(sessionError);
        }
        identity_ = identity;
        return {};
    }

    // Connected means a session is open, which connect sets only after it succeeded.
    bool connected() override { return session_ != nullptr; }

    void disconnect() override {
        // The session is closed before both are released, session first.
        if (session_ != nullptr) session_->close();
        session_.reset();
        pipe_.reset();
        blocks_.clear();
        members_.clear();
    }

    PduLengths pduLengths() override { return {}; }

    PlcAnswer readClock(PlcDateTime&) override { return byNameOnly(); }
    PlcAnswer readRange(const ReadSpan&, uint8_t*) override { return byNameOnly(); }
    PlcAnswer uploadBlock(int32_t, uint8_t*, int32_t&) override { return byNameOnly(); }
    // The session's version string names the CPU's order number and firmware: the one list of
    // what a CPU tells about itself that this client answers, in that list's own layout, so
    // that Status reports it as for any CPU.
    PlcAnswer readSystemList(uint16_t id, uint16_t index, SystemList& list) override {
        // Only the identification list at index 0 is answered, and only once the session has told
        // the CPU's order number.
        if (id != identificationList || index != 0 || identity_.orderNumber.empty()) {
            return {PlcStatus::FunctionNotAvailable,
                    "S7CommPlus tells this client the CPU's order number and firmware alone"};
        }
        list = identificationRecords(identity_);
        return {};
    }
    int32_t itemCost() const override { return 0; }

    std::string certificateFingerprint() override { return fingerprint_; }

    PlcAnswer browseMembers(const std::vector<std::string>& blocks,
                            std::vector<NamedMember>& members) override {
        if (session_ == nullptr) return {PlcStatus::ConnectionLost, "not connected"};
        SessionError error;
        // The block list is fetched once per connection and kept in blocks_ until disconnect.
        if (blocks_.empty() && !session_->listBlocks(blocks_, error)) return sessionAnswer(error);
        std::vector<s7plus::BlockEntry*> wanted;
        for (s7plus::BlockEntry& block : blocks_) {
            const bool named = std::any_of(blocks.begin(), blocks.end(),
                                           [&](const std::string& name) {
                                               return nameKey(name) == nameKey(block.name);
                                           });
            // An empty list of names asks for every block; names are matched by nameKey.
            if (blocks.empty() || named) wanted.push_back(&block);
        }
        // Each name the CPU does not hold still yields one entry, its reason listing the closest
        // names.
        for (const std::string& name : blocks) {
            const bool held = std::any_of(blocks_.begin(), blocks_.end(), [&](const auto& block) {
                return nameKey(name) == nameKey(block.name);
            });
            if (!held) members.push_back(missingBlock(name));
        }
        for (s7plus::BlockEntry* block : wanted) {
            std::vector<s7plus::MemberEntry> entries;
            // A failure here ends the browse with members already partly filled.
            if (!session_->listMembers(*block, entries, error)) return sessionAnswer(error);
            for (const s7plus::MemberEntry& entry : entries) {
                NamedMember member;
                member.symbol = blockSymbol(block->name) +
                                (entry.path.starts_with('[') ? "" : ".") + entry.path;
                member.dbNumber = static_cast<int32_t>(block->number);
                if (entry.type) {
                    member.type = typeText(entry);
                } else {
                    member.reason = entry.reason;
                }
                // Every entry's address is recorded under its symbol's key, including entries
                // without a type, so a later read finds it however the symbol is written.
                members_[keyOf(member.symbol)] = s7plus::memberAddress(*block, entry);
                members.push_back(std::move(member));
            }
        }
        return {};
    }

    ItemsRead readItems(std::vector<ReadItem>& items) override {
        ItemsRead done;
        if (session_ == nullptr) {
            done.failure = {PlcStatus::ConnectionLost, "not connected"};
            return done;
        }
        // Batches of itemsPerRequest, each with its own SentRequest. For example, 100 items go as
        // 48, 48 and 4. The loop stops after the first batch whose answer is not Done.
        for (size_t first = 0; first < items.size() && done.failure.done();
             first += itemsPerRequest) {
            const std::span<ReadItem> request(items.begin() + first,
                                              std::min(items.size() - first, itemsPerRequest));
            done.failure = readRequest(request, done.requests.emplace_back());
        }
        return done;
    }

private:
    // One request for `items`, each by the member its symbol names; the answer that ends the
    // whole read (the connection, an answer that cannot be decoded), else Done.
    PlcAnswer readRequest(std::span<ReadItem> items, SentRequest& sent) {
        std::vector<s7plus::MemberAddress> addresses;
        std::vector<ReadItem*> asked;
        // A symbol no browse recorded gets the by-name-only answer and is left out of the request.
        for (ReadItem& item : items) {
            const auto found = members_.find(keyOf(item.span.symbol));
            if (found == members_.end()) {
                item.answer = byNameOnly();
            } else {
                addresses.push_back(found->second);
                asked.push_back(&item);
            }
        }
        std::vector<s7plus::ValueAnswer> answers;
        SessionError error;
        // With nothing to read, no request is sent and the error stays None.
        if (!addresses.empty() && !session_->read(addresses, answers, error)) {
            sent.answer = sessionAnswer(error);
            // A failed read gives every asked item the same answer.
            for (ReadItem* item : asked) item->answer = sent.answer;
        }
        // Answers match the asked items by position.
        for (size_t a = 0; a < answers.size() && a < asked.size(); ++a) {
            ReadItem& item = *asked[a];
            if (!answers[a].read) {
                const std::string advice = sessionAdvice(answers[a].refusalKind);
                item.answer = {PlcStatus::Refused, advice.empty() ? answers[a].refusal
                                                                  : answers[a].refusal + "; " + advice};
                continue;
            }
            // A negative count leaves no room; at most count bytes of the answer are copied.
            const size_t room = static_cast<size_t>(std::max(item.span.count, 0));
            std::copy_n(answers[a].bytes.begin(), std::min(answers[a].bytes.size(), room),
                        item.buffer);
            item.answer = {};
        }
        // Every item of the batch is recorded, including those never sent.
        for (const ReadItem& item : items) sent.items.push_back({item.span, item.answer});
        // Only transport and decoding faults end the whole read. A refusal of the request still
        // lets the next batch go.
        const bool fatal =
            error.kind == SessionFault::Transport || error.kind == SessionFault::Malformed;
        return fatal ? sent.answer : PlcAnswer{};
    }

    static PlcAnswer byNameOnly() {
        return {PlcStatus::FunctionNotAvailable,
                "S7CommPlus reads the members of data blocks by name, not by address"};
    }

    // The entry for a block the CPU does not hold, with the names of those closest to it.
    NamedMember missingBlock(const std::string& name) const {
        std::vector<std::string> names;
        for (const s7plus::BlockEntry& block : blocks_) names.push_back(block.name);
        std::string closest;
        // Example of the text: the CPU holds no data block "Mtr"; closest: "Motor", "Meter".
        for (const std::string& each : closestNames(name, names, closestCount)) {
            closest += (closest.empty() ? "; closest: " : ", ") + blockSymbol(each);
        }
        NamedMember member;
        member.symbol = blockSymbol(name);
        member.reason = "the CPU holds no data block " + blockSymbol(name) + closest;
        return member;
    }

    // The session is declared after the pipe, so it is destroyed first, before the pipe it refers
    // to.
    std::unique_ptr<s7plus::MessagePipe> pipe_;
    std::unique_ptr<s7plus::Session> session_;
    std::string fingerprint_;
    s7plus::CpuIdentity identity_;
    std::vector<s7plus::BlockEntry> blocks_;
    // Filled by browseMembers and cleared on disconnect; readRequest finds each item's address
    // here.
    std::map<std::string, s7plus::MemberAddress> members_;  // by the symbol's key
};

}  // namespace

// The one way to get this client: the class sits in an anonymous namespace.
std::unique_ptr<PlcClient> makeS7CommPlusClient() { return std::make_unique<S7CommPlusClient>(); }

}  // namespace ludmark
