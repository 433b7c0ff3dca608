#pragma once
// The PLC client as the run uses it, whatever protocol library stands behind it: connect to a
// target, read the clock, read a range of one memory, upload a whole data block, read a list of
// items. Each step is answered with a status from one small closed set and the library's own
// text for it. The Snap7 client (plc/snap7/) is the real one; tests substitute a fake.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/profile.h"
#include "plc/plc_status.h"
#include "values/read_span.h"

namespace ludmark {

// A PLC clock reading; the zero value is the zero date/time, 30.12.1899 00:00:00.
struct PlcDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const PlcDateTime&) const = default;
};

// Where and how to reach the PLC: an S7 controller by rack and slot, or a LOGO! by its transport
// addresses (TSAPs); the profile's port, time-out and ping settings for either.
struct PlcTarget {
    std::string address;
    bool byTsaps = false;         // the LOGO! way
    uint16_t connectionType = 1;  // the S7 way: 1 PG, 2 OP, 3 S7 Basic, others as they are
    int32_t rack = 0;
    int32_t slot = 0;
    uint16_t localTsap = 0;
    uint16_t remoteTsap = 0;
    ConnectionSettings settings;
    // A connection over TLS (S7CommPlus): the file of the CA or of the certificate itself the
    // CPU's certificate must verify against; else the fingerprint pinned for it in pinFile,
    // which it must have; else none, and the run pins the one it meets.
    std::optional<std::string> certificateFile;
    std::string pinnedFingerprint;
    std::string pinFile;
};

struct PduLengths {
    int requested = 0;
    int negotiated = 0;
};

// One item of a list read: the bytes of `span` into `buffer`, which holds span.count of them.
struct ReadItem {
    ReadSpan span;
    uint8_t* buffer = nullptr;
    PlcAnswer answer;  // how the PLC answered it: Read, or why its bytes are not in the buffer
};

// One request sent for a list read, as the trace shows it: its items (an item of the list may
// be cut into pieces over several requests) with their answers, and the answer of the request
// as a whole (Read, or the refusal that stands for every item of it).
struct SentRequest {
    struct Item {
        ReadSpan span;
        PlcAnswer answer;
    };
    std::vector<Item> items;
    PlcAnswer answer;
    // What the client concluded from this request and does from now on, for the trace; empty
    // when nothing changed ("the PLC refuses multi-item reads: reading item by item").
    std::string note;
};

// What a list read did: the requests in the order sent, and the failure that ended it, if any.
struct ItemsRead {
    std::vector<SentRequest> requests;
    // A request that failed for a reason after which nothing read can be trusted (the connection
    // gone, a broken answer); the items after it were not sent. Read when none.
    PlcAnswer failure;
};

// A system status list as the CPU keeps it about itself: its records, each of recordLength
// bytes, as the CPU sent them (big-endian).
struct SystemList {
    uint16_t recordLength = 0;
    uint16_t recordCount = 0;
    std::vector<uint8_t> records;
};

// A member of the PLC program's data blocks as a PLC that is read by name describes it.
struct NamedMember {
    std::string symbol;  // as a channel line writes it: "Tank".Pumps[1].Running
    std::string type;    // as a channel line writes it: "BOOL", "STRING[20]"; empty: none
    std::string reason;  // why a member of no type a channel reads has none
    int32_t dbNumber = 0;
};

class PlcClient {
public:
    virtual ~PlcClient() = default;

    // One attempt to connect, with the target's settings applied before it.
    virtual PlcAnswer connect(const PlcTarget& target) = 0;
    // The client's own view: true only while a connection is up.
    virtual bool connected() = 0;
    virtual void disconnect() = 0;
    // The PDU lengths asked for and agreed on when connecting, for the trace.
    virtual PduLengths pduLengths() = 0;
    // On Read `value` holds the clock, or the zero date/time when the PLC delivered an invalid
    // date or time; otherwise `value` is left as it was.
    virtual PlcAnswer readClock(PlcDateTime& value) = 0;
    // The bytes of `range` of one memory into `buffer`, in one request.
    virtual PlcAnswer readRange(const ReadSpan& range, uint8_t* buffer) = 0;
    // The whole data block into `buffer`: `size` holds the buffer's capacity on entry and the
    // block's size as the PLC gives it on return.
    virtual PlcAnswer uploadBlock(int32_t dbNumber, uint8_t* buffer, int32_t& size) = 0;
    // Every item in the fewest requests the protocol allows; each item gets its own answer. A
    // client that learns the PLC refuses a kind of request keeps that for its later list reads.
    virtual ItemsRead readItems(std::vector<ReadItem>& items) = 0;
    // The system status list `id` with `index` into `list`; on a failure `list` is left as it was.
    virtual PlcAnswer readSystemList(uint16_t id, uint16_t index, SystemList& list) = 0;
    // Bytes a further item costs in a request and its answer: a gap between two spans of one
    // memory of fewer bytes is cheaper read along than asked for separately.
    virtual int32_t itemCost() const = 0;

    // A PLC read by name: the members of the data blocks named in `blocks` (any letter case),
    // or of every block when it is empty, into `members`. The items of readItems then name
    // their members by span.symbol. A PLC read by address answers FunctionNotAvailable.
    virtual PlcAnswer browseMembers(const std::vector<std::string>& blocks,
                                    std::vector<NamedMember>& members) {
        (void)blocks;
        (void)members;
        return {PlcStatus::FunctionNotAvailable, "the PLC is read by address, not by name"};
    }
    // The SHA-256 fingerprint of the certificate the connected PLC showed ("AB:CD:..."); empty
    // for a connection without TLS.
    virtual std::string certificateFingerprint() { return {}; }
};

}  // namespace ludmark
