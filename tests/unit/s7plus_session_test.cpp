// The client session over an in-memory pipe to a CPU that answers with the real frames of a CPU
// 1511 and an S7-1500's type information (their sequence numbers and integrity ids those of the
// requests): opening, the blocks, a block's members, reads of every type, and how refusals,
// faulty answers and a failing transport end.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_message_pipe.h"
#include "plc/s7commplus/session.h"
#include "plc/s7commplus/typed_values.h"
#include "support/s7plus_frames.h"
#include "values/texts_and_times.h"

namespace ludmark::s7plus {
namespace {

using testing::FakeMessagePipe;
using testing::fixtureBytes;
using testing::fixtureMessage;

// Capture whose frames the fake CPU replays for opening, writing and reading.
const std::string s1511 = "pcap/S7-1511-opc-request-all-types/";
// Relation ids of data blocks 6 and 41, formed by adding the block number to the data block base;
// the fake's program listing uses the same sums.
constexpr uint32_t db6 = ids::dataBlockBase + 6;
constexpr uint32_t db41 = ids::dataBlockBase + 41;
// The relation id that the fake answers for a read of DB41's LID 1, and the explore id for which
// it serves DB41's type information.
constexpr uint32_t db41TypeInfo = 0x92000029;

// The integrity id an answer must carry: the request's id, or 0 when it has none, plus the
// request's sequence number. A request with id 1 and sequence 3 expects 4.
uint32_t integrityOf(const Integrity& integrity, const DataHeader& header) {
    return integrity.id.value_or(0) + header.sequence;
}

// The answer copies the request's function and sequence, so the session can match it to its
// request; the last two fields are fixed.
DataHeader answerHeader(const DataHeader& request) {
    return {responseOpcode, request.function, request.sequence, 0, 0x34};
}

// A CPU made of recorded answers: the 1511's session, a PLC program of three data blocks (one in
// load memory only), DB6's values by LID from the read of every type, DB41's type information.
class RecordedCpu {
public:
    // Pairs each value of the recorded answer with its item in the recorded request: items count
    // from 1, so value.item - 1 indexes the addresses, and the value is stored under that
    // address's LIDs.
    RecordedCpu() {
        GetMultiVariablesRequest request;
        GetMultiVariablesResponse response;
        std::string fault;
        parse(fixtureMessage(s1511 + "f062_seq09_GetMultiVariables_req.hex"), request, fault);
        parse(fixtureMessage(s1511 + "f064_seq09_GetMultiVariables_res.hex"), response, fault);
        for (const ItemValue& value : response.values)
            db6Values[request.addresses[value.item - 1].lids] = value.value;
    }

    // Dispatches on the function read from the request's header and returns one answer; a function
    // not handled here gets no answer at all.
    std::vector<Message> answer(const Message& request) {
        MessageKind kind;
        std::string fault;
        peekKind(request, kind, fault);
        switch (kind.function) {
            // The create answer is sent unchanged, with its recorded sequence; tests replace it
            // before opening to test refusals and faulty answers.
            case function::createObject: return {createAnswer};
            case function::setMultiVariables:
                // The recorded write answer is replayed unchanged; its recorded sequence 2 is that
                // of the session's second request.
                return {fixtureMessage(s1511 + "f016_seq02_SetMultiVariables_res.hex")};
            case function::explore: return {explore(request)};
            case function::getMultiVariables: return {read(request)};
            // Builds a fresh answer that echoes the object id and sets no integrity id.
            case function::deleteObject: {
                DeleteObjectRequest deletion;
                parse(request, deletion, fault);
                DeleteObjectResponse response;
                response.header = answerHeader(deletion.header);
                response.objectId = deletion.objectId;
                return {build(response)};
            }
        }
        return {};
    }

    Message createAnswer = fixtureMessage(s1511 + "f011_seq01_CreateObject_res.hex");
    // Each value is the return value sent as that item's error; reads check it before DB6's
    // recorded values, so a refusal wins over a recorded value.
    std::map<std::vector<uint32_t>, uint64_t> refusals;  // LIDs of DB6 whose read is refused
    // The offset is added only to the integrity ids of explore and read answers.
    int integrityOffset = 0;                             // 1: answers with a wrong integrity id

private:
    // Explores get one of three answers: DB41's type information, a listing of the PLC program, or
    // error -12/10 for any other id.
    Message explore(const Message& message) {
        ExploreRequest request;
        std::string fault;
        parse(message, request, fault);
        ExploreResponse response;
        if (request.exploreId == db41TypeInfo) {
            // These ten bytes go in front of the recorded body to make a whole message for the
            // parse. The header, explore id and integrity id set after the if then replace the
            // parsed ones.
            std::vector<uint8_t> data = {0x32, 0x00, 0x00, 0x04, 0xbb,
                                         0x00, 0x00, 0x00, 0x01, 0x34};
            std::vector<uint8_t> body =
                fixtureBytes("gijzelaerr/s7_1500_db41_explore_typeinfo_body.hex");
            data.insert(data.end(), body.begin(), body.end());
            parse(Message{version2, data}, response, fault);
        } else if (request.exploreId == ids::plcProgram) {
            // The children list DB41 before DB6, a data block that the reads answer with no type
            // information, and an object of another class.
            Object program = makeObject(ids::plcProgram, ids::classPlcProgram);
            auto dataBlock = [](uint32_t relationId, const std::string& name) {
                Object block = makeObject(relationId, ids::classDb);
                block.attributes = {
                    {ids::objectVariableTypeName, makeText(name)},
                    {ids::blockNumber, makeValue(Datatype::UInt, relationId & 0xffff)}};
                return block;
            };
            program.children = {dataBlock(db41, "Db41"),
                                dataBlock(ids::dataBlockBase + 2, "InLoadMemory"),
                                makeObject(0x8a320001, 2647), dataBlock(db6, "AllTypes")};
            response.objects = {program};
        } else {
            // This branch also answers the structure's type information that listMembers asks for,
            // so that member is left without type.
            response.returnValue = makeReturnValue(-12, 10);
        }
        response.exploreId = request.exploreId;
        response.header = answerHeader(request.header);
        response.integrityId = integrityOf(request.integrity, request.header) + integrityOffset;
        return build(response);
    }

    // For each item the first rule that matches wins: LID 1 of DB6 or DB41 gives that block's
    // type-information relation id, then refusals, then DB6's recorded values, and any other item
    // gets error -12/10.
    Message read(const Message& message) {
        GetMultiVariablesRequest request;
        std::string fault;
        parse(message, request, fault);
        GetMultiVariablesResponse response;
        response.header = answerHeader(request.header);
        response.integrity.id = integrityOf(request.integrity, request.header) + integrityOffset;
        for (size_t index = 0; index < request.addresses.size(); ++index) {
            const ItemAddress& address = request.addresses[index];
            uint32_t item = uint32_t(index + 1);
            auto refused = refusals.find(address.lids);
            // LID 1 is checked before the refusals, so a refusal set for {1} never reaches DB6 or
            // DB41.
            if (address.lids == std::vector<uint32_t>{1} && address.area == db6)
                response.values.push_back({item, makeValue(Datatype::Rid, 0x92000006)});
            else if (address.lids == std::vector<uint32_t>{1} && address.area == db41)
                response.values.push_back({item, makeValue(Datatype::Rid, db41TypeInfo)});
            else if (refused != refusals.end())
                response.errors.push_back({item, refused->second});
            else if (address.area == db6 && db6Values.count(address.lids))
                response.values.push_back({item, db6Values[address.lids]});
            else
                response.errors.push_back({item, makeReturnValue(-12, 10)});
        }
        return build(response);
    }

    // The key is the whole LID path, so {130, 11} is a different entry from {130}.
    std::map<std::vector<uint32_t>, Value> db6Values;
};

// Members are built in the order declared: the CPU exists before the pipe's lambda can call it
// through this, and the session is built on a pipe that is already constructed.
struct Connected {
    RecordedCpu cpu;
    FakeMessagePipe pipe{[this](const Message& request) { return cpu.answer(request); }};
    Session session{pipe};
    CpuIdentity identity;
    SessionError error;

    // A successful open fills identity, and a failed one fills error.
    bool open() { return session.open(identity, error); }
};

TEST(S7PlusSession, OpensTheSessionAndWritesTheCpusVersionBackUnchanged) {
    Connected connected;
    ASSERT_TRUE(connected.open()) << connected.error.text;
    EXPECT_EQ(connected.identity.version, "1;6ES7 511-1AK00-0AB0;V1.0");
    EXPECT_EQ(connected.identity.orderNumber, "6ES7 511-1AK00-0AB0");
    EXPECT_EQ(connected.identity.firmware, "V1.0");
    // Opening sends exactly two messages: the create and the write-back of the version.
    ASSERT_EQ(connected.pipe.sent.size(), 2u);

    CreateObjectRequest create;
    std::string fault;
    ASSERT_TRUE(parse(connected.pipe.sent[0], create, fault)) << fault;
    EXPECT_EQ(connected.pipe.sent[0].version, version1);
    EXPECT_EQ(create.header.sessionId, 288u);  // no session yet
    EXPECT_EQ(create.header.transportFlags, 0x36);
    // The create goes out as version 1 and has no integrity id.
    EXPECT_FALSE(create.integrityId);
    EXPECT_EQ(create.object.classId, ids::classServerSession);

    SetMultiVariablesRequest writeBack;
    ASSERT_TRUE(parse(connected.pipe.sent[1], writeBack, fault)) << fault;
    EXPECT_EQ(connected.pipe.sent[1].version, version2);
    EXPECT_EQ(writeBack.header.sessionId, 902u);  // the first object id the CPU created
    EXPECT_EQ(writeBack.objectId, 902u);
    EXPECT_EQ(writeBack.attributeIds, (std::vector<uint32_t>{ids::serverSessionVersion}));
    CreateObjectResponse created;
    parse(connected.cpu.createAnswer, created, fault);
    ASSERT_EQ(writeBack.values.size(), 1u);
    // The value written back is the CPU's own version attribute, compared whole with the one in
    // the create answer.
    EXPECT_EQ(writeBack.values[0],
              findAttribute(created.object->attributes, ids::serverSessionVersion)->value);
    // The write-back has no integrity id either; the first id, 1, goes to a later request such as
    // the delete.
    EXPECT_FALSE(writeBack.integrity.id);
}

// The recorded version text has a space before the ';' that the order number drops, and the
// answer's return value 17 does not stop the opening.
TEST(S7PlusSession, AnS71200sPreLegitimatedSessionOpensWithItsTrimmedOrderNumber) {
    Connected connected;
    connected.cpu.createAnswer =
        fixtureMessage("pcap/S7-1200-Uploading-OB1-TIAV12/f008_seq01_CreateObject_res.hex");
    ASSERT_TRUE(connected.open()) << connected.error.text;
    EXPECT_EQ(connected.identity.orderNumber, "6ES7 214-1HE30-0XB0");
    EXPECT_EQ(connected.identity.firmware, "V2.2");
}

TEST(S7PlusSession, ASessionTheCpuRefusesOrCannotServeIsTold) {
    CreateObjectResponse refused;
    // Sequence 1 answers the create, which is the session's first request; the late case changes
    // only the sequence, to 5.
    refused.header = {responseOpcode, function::createObject, 1, 0, 0x36};
    refused.returnValue = makeReturnValue(-113, 24);
    CreateObjectResponse versionless = refused;
    versionless.returnValue = 0;
    versionless.objectIds = {902, 903};
    // The session object has no version attribute, so opening cannot go on.
    versionless.object = makeObject(288, ids::classServerSession);
    Message legacy = fixtureMessage(s1511 + "f011_seq01_CreateObject_res.hex");
    // The same recorded bytes, marked as protocol version 3.
    legacy.version = version3;
    CreateObjectResponse late = refused;
    late.header.sequence = 5;
    struct Case {
        std::string what;
        Message answer;
        SessionFault kind;
        std::string text;
    };
    const Case cases[] = {
        {"refused", build(refused), SessionFault::Refused,
         "the CPU refused the session (error code -113, generic error code 24)"},
        {"no version", build(versionless), SessionFault::Unsupported,
         "the CPU's session has no version: it speaks an older S7CommPlus"},
        {"version 3", legacy, SessionFault::Unsupported,
         "the CPU answers in protocol version 3, whose integrity scheme this client does not "
         "speak"},
        {"an error answer", buildErrorResponse(1, makeReturnValue(-100, 3)),
         SessionFault::AccessDenied,
         "the CPU's protection level forbids it (error code -100, generic error code 3)"},
        {"a faulty answer", Message{version1, {0x32, 0x00, 0x00, 0x04, 0xca}},
         SessionFault::Malformed, "the answer ends early at byte 5"},
        {"the answer to another request", build(late), SessionFault::Malformed,
         "the CPU answered request 5 to request 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connected connected;
        connected.cpu.createAnswer = c.answer;
        // Each case uses a new pipe and session, so one case's state cannot reach the next.
        EXPECT_FALSE(connected.open());
        EXPECT_EQ(connected.error.kind, c.kind);
        EXPECT_EQ(connected.error.text, c.text);
    }
}

TEST(S7PlusSession, AFailingTransportIsToldWithItsOwnFault) {
    Connected connected;
    // A closed pipe fails the first send, and the session reports the transport's own fault kind.
    connected.pipe.closed = true;
    EXPECT_FALSE(connected.open());
    EXPECT_EQ(connected.error.kind, SessionFault::Transport);
    EXPECT_EQ(connected.error.transport.fault, TransportFault::Closed);
    EXPECT_EQ(connected.error.text, "the CPU closed the connection");

    // A pipe that never answers makes open time out.
    FakeMessagePipe silent([](const Message&) { return std::vector<Message>{}; });
    Session session(silent);
    CpuIdentity identity;
    SessionError error;
    EXPECT_FALSE(session.open(identity, error));
    EXPECT_EQ(error.transport.fault, TransportFault::TimedOut);
}

// Blocks come back sorted by number: AllTypes (6) before Db41 (41), although the program lists
// DB41 first.
TEST(S7PlusSession, ListsTheDataBlocksThatHoldTypeInformationByNumber) {
    Connected connected;
    ASSERT_TRUE(connected.open());
    std::vector<BlockEntry> blocks;
    ASSERT_TRUE(connected.session.listBlocks(blocks, connected.error)) << connected.error.text;
    ASSERT_EQ(blocks.size(), 2u);  // the block in load memory answers no type information
    EXPECT_EQ(blocks[0], (BlockEntry{"AllTypes", 6, db6, 0x92000006, false}));
    EXPECT_EQ(blocks[1], (BlockEntry{"Db41", 41, db41, db41TypeInfo, false}));

    ExploreRequest explore;
    std::string fault;
    // Messages 0 and 1 belong to opening, so the explore of the program is message 2 and the read
    // is message 3.
    ASSERT_TRUE(parse(connected.pipe.sent[2], explore, fault)) << fault;
    EXPECT_EQ(explore.exploreId, ids::plcProgram);
    EXPECT_EQ(explore.attributeIds,
              (std::vector<uint32_t>{ids::objectVariableTypeName, ids::blockNumber}));
    EXPECT_EQ(explore.header.sessionId, 902u);
    GetMultiVariablesRequest read;
    ASSERT_TRUE(parse(connected.pipe.sent[3], read, fault)) << fault;
    // Reads and explores count their integrity ids together, from 1.
    EXPECT_EQ(explore.integrity.id, 1u);
    EXPECT_EQ(read.integrity.id, 2u);
    // Only the program's three data blocks are read; the child of another class gets no address.
    ASSERT_EQ(read.addresses.size(), 3u);
    // The first address reads LID 1 of DB41's actual values, which the fake answers with DB41's
    // type-information relation id.
    EXPECT_EQ(read.addresses[0], (ItemAddress{0, db41, ids::dbValueActual, {1}}));
}

TEST(S7PlusSession, ListsABlocksMembersAndToldWhyAStructureWithoutTypeHasNone) {
    Connected connected;
    ASSERT_TRUE(connected.open());
    std::vector<MemberEntry> members;
    BlockEntry block{"Db41", 41, db41, db41TypeInfo, false};
    ASSERT_TRUE(connected.session.listMembers(block, members, connected.error))
        << connected.error.text;
    // The 70 members come from the recorded type information of DB41.
    ASSERT_EQ(members.size(), 70u);
    EXPECT_EQ(members[0].path, "vBool");
    auto structure = std::find_if(members.begin(), members.end(), [](const MemberEntry& member) {
        return member.path == "vStruct";
    });
    ASSERT_NE(structure, members.end());
    EXPECT_EQ(structure->reason, "the type information of its structure is missing");
    // The block's type information is kept: a second listing asks again only for the
    // structure's, which the CPU did not answer.
    size_t requests = connected.pipe.sent.size();
    // Two messages for opening, one explore of DB41's type information and one of the structure's.
    EXPECT_EQ(requests, 4u);
    ASSERT_TRUE(connected.session.listMembers(block, members, connected.error));
    EXPECT_EQ(connected.pipe.sent.size(), requests + 1);
}

// Addresses in DB6 by LID path, soft datatype and byte size, with the last field 0. {130, 11} is a
// two-level path, LID 22 does not match its datatype, and LID 999 has no recorded value.
std::vector<MemberAddress> allTypesAddresses() {
    auto address = [](std::vector<uint32_t> lids, uint8_t softDatatype, int32_t size) {
        return MemberAddress{db6, std::move(lids), softDatatype, size, 0};
    };
    return {
        address({16}, softDatatype::boolean, 1),    address({28}, softDatatype::character, 1),
        address({18}, softDatatype::dtl, 12),       address({33}, softDatatype::dateAndTime, 8),
        address({129}, softDatatype::string, 256),  address({131}, softDatatype::time, 4),
        address({89}, softDatatype::ldt, 8),        address({130, 11}, softDatatype::word, 2),
        address({22}, softDatatype::byte, 1),       address({999}, softDatatype::integer, 2),
        address({127}, softDatatype::s5time, 2),    address({19}, softDatatype::date, 2),
        address({132}, softDatatype::timeOfDay, 4), address({92}, softDatatype::ltime, 8),
        address({91}, softDatatype::lreal, 8),      address({88}, softDatatype::integer, 2),
        address({10}, softDatatype::word, 2),       address({11}, softDatatype::word, 2),
        address({13}, softDatatype::byte, 1),       address({17}, softDatatype::dint, 4),
        address({31}, softDatatype::dword, 4),      address({120}, softDatatype::real, 4),
    };
}

TEST(S7PlusSession, ReadsEveryTypeAsTheBytesOfAStandardBlockInRequestsOfTwentyItems) {
    Connected connected;
    ASSERT_TRUE(connected.open());
    std::vector<MemberAddress> addresses = allTypesAddresses();
    std::vector<ValueAnswer> answers;
    ASSERT_TRUE(connected.session.read(addresses, answers, connected.error))
        << connected.error.text;
    ASSERT_EQ(answers.size(), addresses.size());
    // A 256-byte slot whose first byte is 254 and all others 0: the expected bytes of an empty
    // string.
    std::vector<uint8_t> string254(256, 0);
    string254[0] = 254;
    struct Expected {
        size_t index;
        std::vector<uint8_t> bytes;
    };
    const Expected expected[] = {
        {0, {0}},
        {1, {0x20}},
        {2, {0x07, 0xb2, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0}},  // a DTL from its eight parts
        {3, {0x90, 1, 1, 0, 0, 0, 0, 2}},
        {4, string254},
        {6, {0, 0, 0, 0, 0, 0, 0, 0}},
        {21, {0, 0, 0, 0}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.index);
        EXPECT_TRUE(answers[e.index].read) << answers[e.index].refusal;
        EXPECT_EQ(answers[e.index].bytes, e.bytes);
    }
    // LID 22 is DB6's array of 11 BYTEs, not the BYTE the address says; LID 999 is no member.
    EXPECT_FALSE(answers[8].read);
    EXPECT_EQ(answers[8].refusalKind, SessionFault::Malformed);
    EXPECT_EQ(answers[8].refusal, "the CPU sent an array of Byte for a BYTE");
    EXPECT_FALSE(answers[9].read);
    EXPECT_EQ(answers[9].refusalKind, SessionFault::NotFound);

    // 22 addresses, the DTL as 8 items: 29 items in requests of 20 and 9.
    std::vector<size_t> itemCounts;
    // Starts at 2 to skip the create and the write-back.
    for (size_t index = 2; index < connected.pipe.sent.size(); ++index) {
        GetMultiVariablesRequest request;
        std::string fault;
        ASSERT_TRUE(parse(connected.pipe.sent[index], request, fault)) << fault;
        itemCounts.push_back(request.addresses.size());
    }
    EXPECT_EQ(itemCounts, (std::vector<size_t>{20, 9}));
}

TEST(S7PlusSession, RefusedItemsSayWhyAndTheOthersAreRead) {
    Connected connected;
    // Refusals are keyed by LID path; {18, 12} is one of the eight items of the DTL at LID 18.
    connected.cpu.refusals[{16}] = makeReturnValue(-100, 3);
    connected.cpu.refusals[{28}] = makeReturnValue(-12, 10);
    connected.cpu.refusals[{18, 12}] = makeReturnValue(-20, 1);
    ASSERT_TRUE(connected.open());
    std::vector<MemberAddress> addresses = allTypesAddresses();
    std::vector<ValueAnswer> answers;
    ASSERT_TRUE(connected.session.read(addresses, answers, connected.error));
    struct Expected {
        size_t index;
        SessionFault kind;
        std::string text;
    };
    const Expected expected[] = {
        {0, SessionFault::AccessDenied,
         "the CPU's protection level forbids it (error code -100, generic error code 3)"},
        {1, SessionFault::NotFound,
         "the CPU holds no such object (error code -12, generic error code 10)"},
        {2, SessionFault::Refused,
         "the CPU refused it (error code -20, generic error code 1)"},  // one part
    };
    for (const Expected& e : expected) {
        EXPECT_FALSE(answers[e.index].read);
        EXPECT_EQ(answers[e.index].refusalKind, e.kind);
        EXPECT_EQ(answers[e.index].refusal, e.text);
    }
    // Refusals of some items leave the later items read.
    EXPECT_TRUE(answers[3].read);
}

// The first read after opening has integrity id 1 and sequence 3, so the session expects 4; with
// the offset the fake sends 5.
TEST(S7PlusSession, AnAnswerWhoseIntegrityIdDoesNotFollowTheRequestsEndsTheRead) {
    Connected connected;
    ASSERT_TRUE(connected.open());
    // The offset is set after opening, so opening's own answers are not affected.
    connected.cpu.integrityOffset = 1;
    std::vector<ValueAnswer> answers;
    EXPECT_FALSE(connected.session.read(allTypesAddresses(), answers, connected.error));
    EXPECT_EQ(connected.error.kind, SessionFault::Malformed);
    EXPECT_EQ(connected.error.text,
              "the answer's integrity id 5 is not the request's 1 plus its sequence number: 4");
}

TEST(S7PlusSession, ClosingDeletesTheSessionOnce) {
    Connected connected;
    ASSERT_TRUE(connected.open());
    connected.session.close();
    // The second close sends nothing: three messages in all, two of them from opening.
    connected.session.close();
    ASSERT_EQ(connected.pipe.sent.size(), 3u);
    DeleteObjectRequest deletion;
    std::string fault;
    ASSERT_TRUE(parse(connected.pipe.sent[2], deletion, fault)) << fault;
    // The deleted object is the session's id, the first object id that the CPU created.
    EXPECT_EQ(deletion.objectId, 902u);
    EXPECT_EQ(deletion.integrity.id, 1u);  // the first of the writes' and the session's own
}

}  // namespace
}  // namespace ludmark::s7plus
