// The simulated PLC's S7CommPlus side driven by the client's own session over an in-memory pipe:
// the blocks and members it browses, every type read by name back to the bytes the model holds
// and through the classic path's decoders, and the refusals its options make.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_message_pipe.h"
#include "plc/s7commplus/session.h"
#include "plc/s7commplus/typed_values.h"
#include "s7plus_cpu.h"
#include "values/texts_and_times.h"

namespace ludmark::s7plus {
namespace {

using plcsim::S7PlusCpu;
using plcsim::S7PlusCpuOptions;
using testing::FakeMessagePipe;

// Wires an S7PlusCpu to a client Session through a FakeMessagePipe whose handler hands each
// request to cpu.answer and returns the answers it collected. The members must stay in this order,
// because members initialize in declaration order: the pipe's lambda reaches cpu through this, and
// the session is built on the pipe. identity and error are filled in by whichever session call ran
// last.
struct Simulated {
    explicit Simulated(S7PlusCpuOptions options = {}) : cpu(options) {}

    S7PlusCpu cpu;
    // Set once cpu.answer returns false for a request; the closing test checks it to see that the
    // model ended the session.
    bool ended = false;
    FakeMessagePipe pipe{[this](const Message& request) {
        std::vector<Message> answers;
        if (!cpu.answer(request, answers)) ended = true;
        return answers;
    }};
    Session session{pipe};
    CpuIdentity identity;
    SessionError error;

    // Opens the session and then lists its blocks, so any helper that starts here opens again.
    // Failures are non-fatal EXPECTs carrying the error text, so the caller gets whatever was
    // found.
    std::vector<BlockEntry> blocks() {
        std::vector<BlockEntry> found;
        EXPECT_TRUE(session.open(identity, error)) << error.text;
        EXPECT_TRUE(session.listBlocks(found, error)) << error.text;
        return found;
    }

    // The session must already be open, as blocks() leaves it. The entry is taken by reference
    // because listing its members also updates it: the browse test sees optimized turn true only
    // after this call.
    std::vector<MemberEntry> members(BlockEntry& block) {
        std::vector<MemberEntry> found;
        EXPECT_TRUE(session.listMembers(block, found, error)) << error.text;
        return found;
    }

    // Every member of the block read by name, by its path.
    std::map<std::string, ValueAnswer> readAll(const std::string& blockName) {
        // An unknown block name gives an empty map rather than a failure.
        std::vector<BlockEntry> found = blocks();
        auto block = std::find_if(found.begin(), found.end(),
                                  [&](const BlockEntry& b) { return b.name == blockName; });
        std::map<std::string, ValueAnswer> values;
        if (block == found.end()) return values;
        std::vector<MemberEntry> list = members(*block);
        std::vector<MemberAddress> addresses;
        // Addresses are built in member order, and answers are matched back by index. This relies
        // on session.read answering in request order; if fewer answers come back, only those paths
        // are filled.
        for (const MemberEntry& member : list) addresses.push_back(memberAddress(*block, member));
        std::vector<ValueAnswer> answers;
        EXPECT_TRUE(session.read(addresses, answers, error)) << error.text;
        for (size_t index = 0; index < answers.size(); ++index)
            values[list[index].path] = answers[index];
        return values;
    }
};

// Browses the default model: three blocks, then the Tank block's members with their id paths,
// types and sizes.
TEST(S7PlusCpu, BrowsesAnS71500sOptimizedBlocksAndTheirMembers) {
    Simulated simulated;
    std::vector<BlockEntry> blocks = simulated.blocks();
    EXPECT_EQ(simulated.identity.orderNumber, "6ES7 516-3AN02-0AB0");
    EXPECT_EQ(simulated.identity.firmware, "V3.1");
    ASSERT_EQ(blocks.size(), 3u);
    // Compares the whole entry while optimized is still false, before members have been listed.
    EXPECT_EQ(blocks[0], (BlockEntry{"Tank", 1, ids::dataBlockBase + 1, 0x92000001, false}));
    EXPECT_EQ(blocks[1].name, "AllTypes");
    EXPECT_EQ(blocks[2].name, "History");

    std::vector<MemberEntry> members = simulated.members(blocks[0]);
    EXPECT_TRUE(blocks[0].optimized);
    struct Row {
        std::string path;
        std::vector<uint32_t> lids;
        std::optional<ValueType> type;
        int32_t size;
    };
    // Array elements carry a zero-based index between the array's id and the member's id. For
    // example, Pumps[3] is {11, 2, 11}, so Pumps is named from 1 while its index lid starts at 0,
    // and Temperatures[3] is {13, 3}.
    const Row rows[] = {
        {"Level", {9}, ValueType::Real, 4},
        {"Running", {10}, ValueType::Bool, 1},
        {"Pumps[1].Running", {11, 0, 9}, ValueType::Bool, 1},
        {"Pumps[1].Speed", {11, 0, 10}, ValueType::Real, 4},
        {"Pumps[3].Hours", {11, 2, 11}, ValueType::Udint, 4},
        {"Recipe.Name", {12, 9}, ValueType::String, 22},
        {"Recipe.Batch", {12, 10}, ValueType::Dint, 4},
        {"Temperatures[0]", {13, 0}, ValueType::Real, 4},
        {"Temperatures[3]", {13, 3}, ValueType::Real, 4},
    };
    // 2 + 9 + 2 + 4 = 17 entries. Only leaves are listed: the Pumps and Recipe structures and the
    // arrays themselves have no entry of their own.
    ASSERT_EQ(members.size(),
              2u + 3 * 3 + 2 + 4);  // three pumps of three members, four temperatures
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        auto member = std::find_if(members.begin(), members.end(),
                                   [&](const MemberEntry& m) { return m.path == row.path; });
        ASSERT_NE(member, members.end());
        EXPECT_EQ(member->lids, row.lids);
        EXPECT_EQ(member->type, row.type);
        EXPECT_EQ(member->size, row.size);
    }
}

TEST(S7PlusCpu, EveryTypeReadByNameIsTheBytesTheModelHolds) {
    Simulated simulated;
    std::map<std::string, ValueAnswer> values = simulated.readAll("AllTypes");
    const plcsim::S7PlusBlock& model = simulated.cpu.blocks()[1];
    ASSERT_EQ(values.size(), model.fields.size());
    // Walks the model's values, so only paths the model gives bytes for are compared; the size
    // check above ties the count of answers to the count of fields.
    for (const auto& [path, bytes] : model.values) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(values.count(path));
        EXPECT_TRUE(values[path].read) << values[path].refusal;
        EXPECT_EQ(values[path].bytes, bytes);
    }
}

// Runs the answered bytes through the same decoders the classic path uses, so both paths must
// agree on the layout of each text and time type.
TEST(S7PlusCpu, TextsAndMomentsReadByNameDecodeAsOnTheClassicPath) {
    Simulated simulated;
    std::map<std::string, ValueAnswer> values = simulated.readAll("AllTypes");
    struct Case {
        std::string path;
        ValueType type;
        std::string text;
    };
    const Case cases[] = {
        {"String", ValueType::String, "Hello"},
        {"WString", ValueType::Wstring,
         "Gr\xc3\xbc\xc3\x9f"
         "e \xce\xa9"},
        {"Char", ValueType::Char, "A"},
        {"WChar", ValueType::Wchar, "\xce\xa9"},
        {"Dtl", ValueType::Dtl, "2026-12-16T10:15:02.854"},
        {"Dt", ValueType::Dt, "2026-12-16T10:15:02.854"},
        {"Ldt", ValueType::Ldt, "2026-12-16T10:15:02.854"},
        {"Date", ValueType::Date, "2026-12-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ValueAnswer& answer = values[c.path];
        ASSERT_TRUE(answer.read) << answer.refusal;
        ValueChannel channel;
        channel.type = c.type;
        // The channel size comes from the bytes actually answered, not from the browsed member
        // size.
        channel.size = int32_t(answer.bytes.size());
        std::string text = isText(c.type) ? decodeText(channel, answer.bytes.data())
                                          : decodePointInTime(channel, answer.bytes.data()).text;
        EXPECT_EQ(text, c.text);
    }
}

// Expected raw bytes for a scalar, members inside array-of-structure elements, a structure member
// and an array element. Pumps[1] and Pumps[2] differ, so each element is read from its own index.
TEST(S7PlusCpu, TheTanksStructuresAndArraysReadByName) {
    Simulated simulated;
    std::map<std::string, ValueAnswer> values = simulated.readAll("Tank");
    const std::pair<std::string, std::vector<uint8_t>> cases[] = {
        {"Level", {0x42, 0x2a, 0, 0}},
        {"Pumps[1].Running", {1}},
        {"Pumps[2].Running", {0}},
        {"Pumps[3].Hours", {0, 0, 0, 98}},
        {"Recipe.Batch", {0xff, 0xff, 0xff, 0xf9}},
        {"Temperatures[0]", {0x41, 0xae, 0, 0}},
    };
    for (const auto& [path, bytes] : cases) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(values[path].read) << values[path].refusal;
        EXPECT_EQ(values[path].bytes, bytes);
    }
}

TEST(S7PlusCpu, HundredsOfMembersAreBrowsedAndReadInRequestsOfTwenty) {
    Simulated simulated;
    // Reading 500 members in requests of 20 takes 500 / 20 = 25 read requests, which accounts for
    // the count checked below.
    std::map<std::string, ValueAnswer> values = simulated.readAll("History");
    ASSERT_EQ(values.size(), 500u);
    // Samples is named from 1, so Samples[1] is the first element.
    EXPECT_EQ(values["Samples[1]"].bytes, (std::vector<uint8_t>{0, 3}));
    EXPECT_EQ(values["Samples[500]"].bytes, (std::vector<uint8_t>{0x05, 0xdc}));
    // Open (2), the blocks (explore and a read), the block's type, 25 reads of 20.
    EXPECT_EQ(simulated.pipe.sent.size(), 2u + 2 + 1 + 25);
}

TEST(S7PlusCpu, AnAddressTheModelDoesNotHoldIsNotFound) {
    Simulated simulated;
    std::vector<BlockEntry> blocks = simulated.blocks();
    // Each address misses the model in its own way. 99 is an unknown id; index 3 is past the three
    // pumps (0 to 2); {11, 0} stops at a pump element; {9, 1} goes below a scalar; {13} names the
    // whole array. A further address names a block the model does not hold.
    const std::vector<uint32_t> lids[] = {{99}, {11, 3, 9}, {11, 0}, {9, 1}, {13}};
    std::vector<MemberAddress> addresses;
    for (const std::vector<uint32_t>& path : lids)
        addresses.push_back({blocks[0].relationId, path, softDatatype::real, 4, 0});
    addresses.push_back({ids::dataBlockBase + 77, {9}, softDatatype::real, 4, 0});
    std::vector<ValueAnswer> answers;
    // The read as a whole succeeds; each refusal is carried on its own answer.
    ASSERT_TRUE(simulated.session.read(addresses, answers, simulated.error));
    for (const ValueAnswer& answer : answers) {
        EXPECT_FALSE(answer.read);
        EXPECT_EQ(answer.refusalKind, SessionFault::NotFound);
    }
}

// Levels 1 to 3 may browse and read, and level 4 may not. Opening succeeds at every level, and the
// read uses a fixed address so it does not depend on browsing.
TEST(S7PlusCpu, AnAccessLevelWithoutHmiAccessRefusesBrowseAndReads) {
    struct Case {
        int level;
        bool refused;
    };
    for (const Case& c : {Case{1, false}, Case{2, false}, Case{3, false}, Case{4, true}}) {
        SCOPED_TRACE(c.level);
        S7PlusCpuOptions options;
        options.accessLevel = c.level;
        Simulated simulated(options);
        ASSERT_TRUE(simulated.session.open(simulated.identity, simulated.error));
        std::vector<BlockEntry> blocks;
        EXPECT_EQ(simulated.session.listBlocks(blocks, simulated.error), !c.refused);
        std::vector<MemberAddress> addresses = {
            {ids::dataBlockBase + 1, {9}, softDatatype::real, 4, 0}};
        std::vector<ValueAnswer> answers;
        // A refused item still lets the request succeed; only answers[0] carries AccessDenied,
        // while error keeps the failed listBlocks.
        ASSERT_TRUE(simulated.session.read(addresses, answers, simulated.error));
        EXPECT_EQ(answers[0].read, !c.refused);
        if (c.refused) {
            EXPECT_EQ(simulated.error.kind, SessionFault::AccessDenied);
            EXPECT_EQ(answers[0].refusalKind, SessionFault::AccessDenied);
        }
    }
}

// With refuseSession, opening fails with Refused. Separately, a session that was never opened gets
// its own refusal on the first request it sends.
TEST(S7PlusCpu, ARefusedSessionAndRequestsOutsideOneAreRefused) {
    S7PlusCpuOptions options;
    options.refuseSession = true;
    Simulated refusing(options);
    EXPECT_FALSE(refusing.session.open(refusing.identity, refusing.error));
    EXPECT_EQ(refusing.error.kind, SessionFault::Refused);
    EXPECT_EQ(refusing.error.text,
              "the CPU refused the session (error code -113, generic error code 24)");

    Simulated unopened;
    std::vector<BlockEntry> blocks;
    EXPECT_FALSE(unopened.session.listBlocks(blocks, unopened.error));
    EXPECT_EQ(unopened.error.kind, SessionFault::Refused);
    EXPECT_EQ(unopened.error.text, "the CPU refused it (error code -106, generic error code 14)");
}

// After close the model reports the session ended. A later read then fails as a whole with
// Refused, rather than item by item as NotFound and AccessDenied do.
TEST(S7PlusCpu, ClosingEndsTheSessionAndLaterReadsAreRefused) {
    Simulated simulated;
    simulated.blocks();
    simulated.session.close();
    EXPECT_TRUE(simulated.ended);
    std::vector<ValueAnswer> answers;
    EXPECT_FALSE(simulated.session.read({{ids::dataBlockBase + 1, {9}, softDatatype::real, 4, 0}},
                                        answers, simulated.error));
    EXPECT_EQ(simulated.error.kind, SessionFault::Refused);
}

}  // namespace
}  // namespace ludmark::s7plus
