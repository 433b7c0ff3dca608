// The S7CommPlus messages parsed from the frames of real CPUs and of TIA Portal, as the two
// decoders written by others read them, and built again byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plc/s7commplus/messages.h"
#include "support/s7plus_frames.h"

namespace ludmark::s7plus {
namespace {

using testing::fixtureMessage;

const std::string s1511 = "pcap/S7-1511-opc-request-all-types/";
const std::string s1214 = "pcap/S7-1200-Uploading-OB1-TIAV12/";
const std::string tia = "gijzelaerr/tia_plcsim/";

template <typename Record>
void expectRebuilt(const std::string& name) {
    // A failure reports the frame's name, since each test below runs many frames through the same
    // assertions.
    SCOPED_TRACE(name);
    Message message = fixtureMessage(name);
    Record record;
    std::string fault;
    // A failed parse returns from this helper only, so the calling loop goes on with its next
    // frame; the fault text says where the parse stopped.
    ASSERT_TRUE(parse(message, record, fault)) << fault;
    // Only the parsed record reaches build, so equal bytes show that the record keeps everything
    // the frame carried, in the same order and encoding.
    Message built = build(record);
    EXPECT_EQ(built.version, message.version);
    EXPECT_EQ(built.data, message.data);
}

// Each loop pairs one message type with the frames recorded for it: a frame listed under the wrong
// type fails its parse rather than its comparison.
TEST(S7PlusMessages, EveryFrameOfTheFunctionsSpokenIsBuiltAgainByteForByte) {
    for (const std::string& name :
         {s1511 + "f009_seq01_CreateObject_req.hex", s1214 + "f006_seq01_CreateObject_req.hex",
          tia + "sub_create_req.hex"})
        expectRebuilt<CreateObjectRequest>(name);
    for (const std::string& name :
         {s1511 + "f011_seq01_CreateObject_res.hex", s1214 + "f008_seq01_CreateObject_res.hex"})
        expectRebuilt<CreateObjectResponse>(name);
    for (const std::string& name : {s1511 + "f014_seq02_SetMultiVariables_req.hex",
                                    s1214 + "f010_seq02_SetMultiVariables_req.hex"})
        expectRebuilt<SetMultiVariablesRequest>(name);
    for (const std::string& name : {s1511 + "f016_seq02_SetMultiVariables_res.hex",
                                    s1214 + "f011_seq02_SetMultiVariables_res.hex"})
        expectRebuilt<SetMultiVariablesResponse>(name);
    // Six reads from the first capture and one from the second, so the item encodings of later
    // reads are rebuilt too, not only the first.
    for (const std::string& name : {s1511 + "f029_seq04_GetMultiVariables_req.hex",
                                    s1511 + "f035_seq05_GetMultiVariables_req.hex",
                                    s1511 + "f041_seq06_GetMultiVariables_req.hex",
                                    s1511 + "f047_seq07_GetMultiVariables_req.hex",
                                    s1511 + "f053_seq08_GetMultiVariables_req.hex",
                                    s1511 + "f062_seq09_GetMultiVariables_req.hex",
                                    s1214 + "f029_seq08_GetMultiVariables_req.hex"})
        expectRebuilt<GetMultiVariablesRequest>(name);
    for (const std::string& name : {s1511 + "f031_seq04_GetMultiVariables_res.hex",
                                    s1511 + "f037_seq05_GetMultiVariables_res.hex",
                                    s1511 + "f043_seq06_GetMultiVariables_res.hex",
                                    s1511 + "f049_seq07_GetMultiVariables_res.hex",
                                    s1511 + "f055_seq08_GetMultiVariables_res.hex",
                                    s1511 + "f064_seq09_GetMultiVariables_res.hex",
                                    s1214 + "f030_seq08_GetMultiVariables_res.hex"})
        expectRebuilt<GetMultiVariablesResponse>(name);
    for (const std::string& name :
         {s1214 + "f057_seq28_Explore_req.hex", s1214 + "f095_seq29_Explore_req.hex",
          tia + "explore_asroot_req.hex", tia + "explore_device_tree_req.hex",
          tia + "explore_pair_req.hex"})
        expectRebuilt<ExploreRequest>(name);
    for (const std::string& name :
         {s1214 + "f093_seq28_Explore_res.hex", s1214 + "f097_seq29_Explore_res.hex"})
        expectRebuilt<ExploreResponse>(name);
    // Each capture holds at most one DeleteObject pair, so each type has a single frame.
    expectRebuilt<DeleteObjectRequest>(s1214 + "f146_seq43_DeleteObject_req.hex");
    expectRebuilt<DeleteObjectResponse>(s1214 + "f147_seq43_DeleteObject_res.hex");
}

// TIA Portal's requests to PLCSIM inside TLS: version 2, the session's id, and an integrity id
// counted by the client, as the first decoder reads them.
TEST(S7PlusMessages, TiaPortalsExploresInsideTlsCarryTheirIntegrityIds) {
    // Expected fields of one recorded explore; attributes is the number of attribute ids asked
    // for, not the ids themselves.
    struct Case {
        std::string name;
        uint16_t sequence;
        uint32_t exploreId;
        uint8_t reserved;
        uint8_t parents;
        size_t attributes;
        uint32_t integrityId;
    };
    // The device-tree request is the only one with reserved 1 and no parents; its explore id 34 is
    // compared as it stands.
    const Case cases[] = {
        {"explore_asroot_req.hex", 40, ids::plcProgram, 0, 1, 58, 33},
        {"explore_device_tree_req.hex", 9, 34, 1, 0, 0, 4},
        {"explore_pair_req.hex", 41, 0x8a11ffff, 0, 1, 0, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Message message = fixtureMessage(tia + c.name);
        ExploreRequest request;
        std::string fault;
        ASSERT_TRUE(parse(message, request, fault)) << fault;
        EXPECT_EQ(message.version, version2);
        // All three frames share one session id, while their sequences and integrity ids differ.
        EXPECT_EQ(request.header.sessionId, 0x7000103du);
        EXPECT_EQ(request.header.sequence, c.sequence);
        EXPECT_EQ(request.exploreId, c.exploreId);
        // Every recorded explore asks for its children recursively.
        EXPECT_EQ(request.childrenRecursive, 1);
        EXPECT_EQ(request.reserved, c.reserved);
        EXPECT_EQ(request.parents, c.parents);
        EXPECT_EQ(request.attributeIds.size(), c.attributes);
        // The asroot frame has sequence 40 and integrity id 33, the pair frame sequence 41 and id
        // 34: both rise by one from one request to the next.
        EXPECT_EQ(request.integrity.id, c.integrityId);
    }
    // A CreateObject inside the session (a subscription) is version 2 and counts one too.
    CreateObjectRequest create;
    std::string fault;
    ASSERT_TRUE(parse(fixtureMessage(tia + "sub_create_req.hex"), create, fault)) << fault;
    EXPECT_EQ(create.header.sequence, 143);
    // Here the integrity id is a plain field of the request, not the integrity member that
    // explores carry.
    EXPECT_EQ(create.integrityId, 18u);
    // The request id 0x7000103e is one above the session id 0x7000103d seen in the explores.
    EXPECT_EQ(create.requestId, 0x7000103eu);
}

// The answer's object must be a server session whose version attribute is a structure with struct
// id 314; the version text is one of that structure's members.
TEST(S7PlusMessages, TheCpusAnswerToCreateObjectNamesTheSessionAndItsVersion) {
    struct Case {
        std::string name;
        uint64_t returnValue;
        std::vector<uint32_t> objectIds;
        std::string version;
    };
    const Case cases[] = {
        {s1511 + "f011_seq01_CreateObject_res.hex", 0, {902, 903}, "1;6ES7 511-1AK00-0AB0;V1.0"},
        // 17: the session is legitimated in advance, no fault.
        {s1214 + "f008_seq01_CreateObject_res.hex", 17, {960, 903}, "1;6ES7 214-1HE30-0XB0 ;V2.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateObjectResponse response;
        std::string fault;
        ASSERT_TRUE(parse(fixtureMessage(c.name), response, fault)) << fault;
        EXPECT_EQ(response.returnValue, c.returnValue);
        // The first object id differs between the two captures (902 and 960), while the second is
        // 903 in both.
        EXPECT_EQ(response.objectIds, c.objectIds);
        ASSERT_TRUE(response.object);
        EXPECT_EQ(response.object->classId, ids::classServerSession);
        const Attribute* version =
            findAttribute(response.object->attributes, ids::serverSessionVersion);
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->value.structId, 314u);
        const Attribute* text =
            findAttribute(version->value.members, ids::sessionVersionSystemPaomString);
        ASSERT_NE(text, nullptr);
        // The text is compared whole, including the space before the second ';' in the second
        // capture.
        EXPECT_EQ(text->value.texts, std::vector<std::string>{c.version});
    }
}

TEST(S7PlusMessages, DeletingTheSessionIsAnsweredWithoutAnIntegrityId) {
    DeleteObjectRequest request;
    DeleteObjectResponse response;
    std::string fault;
    ASSERT_TRUE(parse(fixtureMessage(s1214 + "f146_seq43_DeleteObject_req.hex"), request, fault))
        << fault;
    ASSERT_TRUE(parse(fixtureMessage(s1214 + "f147_seq43_DeleteObject_res.hex"), response, fault))
        << fault;
    // The request names the session twice, as the object to delete and in its header.
    EXPECT_EQ(request.objectId, 960u);
    EXPECT_EQ(request.header.sessionId, 960u);
    EXPECT_EQ(response.returnValue, 0u);
    EXPECT_EQ(response.objectId, 960u);
    // The integrity id is optional, and this answer leaves it empty.
    EXPECT_FALSE(response.integrity.id);
}

}  // namespace
}  // namespace ludmark::s7plus
