// The S7CommPlus messages parsed from the frames of real CPUs and of TIA Portal, as the two
// decoders written by others read them, and built again byte for byte.

#include <gtest/gtest.h>

#include <string>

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
    SCOPED_TRACE(name);
    Message message = fixtureMessage(name);
    Record record;
    std::string fault;
    ASSERT_TRUE(parse(message, record, fault)) << fault;
    Message built = build(record);
    EXPECT_EQ(built.version, message.version);
    EXPECT_EQ(built.data, message.data);
}

TEST(S7PlusMessages, EveryFrameOfTheFunctionsSpokenIsBuiltAgainByteForByte) {
    for (const std::string& name : {s1511 + "f009_seq01_CreateObject_req.hex",
                                    s1214 + "f006_seq01_CreateObject_req.hex",
                                    tia + "sub_create_req.hex"})
        expectRebuilt<CreateObjectRequest>(name);
    for (const std::string& name : {s1511 + "f011_seq01_CreateObject_res.hex",
                                    s1214 + "f008_seq01_CreateObject_res.hex"})
        expectRebuilt<CreateObjectResponse>(name);
    for (const std::string& name : {s1511 + "f014_seq02_SetMultiVariables_req.hex",
                                    s1214 + "f010_seq02_SetMultiVariables_req.hex"})
        expectRebuilt<SetMultiVariablesRequest>(name);
    for (const std::string& name : {s1511 + "f016_seq02_SetMultiVariables_res.hex",
                                    s1214 + "f011_seq02_SetMultiVariables_res.hex"})
        expectRebuilt<SetMultiVariablesResponse>(name);
    for (const std::string& name :
         {s1511 + "f029_seq04_GetMultiVariables_req.hex", s1511 + "f035_seq05_GetMultiVariables_req.hex",
          s1511 + "f041_seq06_GetMultiVariables_req.hex", s1511 + "f047_seq07_GetMultiVariables_req.hex",
          s1511 + "f053_seq08_GetMultiVariables_req.hex", s1511 + "f062_seq09_GetMultiVariables_req.hex",
          s1214 + "f029_seq08_GetMultiVariables_req.hex"})
        expectRebuilt<GetMultiVariablesRequest>(name);
    for (const std::string& name :
         {s1511 + "f031_seq04_GetMultiVariables_res.hex", s1511 + "f037_seq05_GetMultiVariables_res.hex",
          s1511 + "f043_seq06_GetMultiVariables_res.hex", s1511 + "f049_seq07_GetMultiVariables_res.hex",
          s1511 + "f055_seq08_GetMultiVariables_res.hex", s1511 + "f064_seq09_GetMultiVariables_res.hex",
          s1214 + "f030_seq08_GetMultiVariables_res.hex"})
        expectRebuilt<GetMultiVariablesResponse>(name);
    for (const std::string& name : {s1214 + "f057_seq28_Explore_req.hex", s1214 + "f095_seq29_Explore_req.hex",
                                    tia + "explore_asroot_req.hex", tia + "explore_device_tree_req.hex",
                                    tia + "explore_pair_req.hex"})
        expectRebuilt<ExploreRequest>(name);
    for (const std::string& name : {s1214 + "f093_seq28_Explore_res.hex", s1214 + "f097_seq29_Explore_res.hex"})
        expectRebuilt<ExploreResponse>(name);
    expectRebuilt<DeleteObjectRequest>(s1214 + "f146_seq43_DeleteObject_req.hex");
    expectRebuilt<DeleteObjectResponse>(s1214 + "f147_seq43_DeleteObject_res.hex");
}

}  // namespace
}  // namespace ludmark::s7plus
