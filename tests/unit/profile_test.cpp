/*
 * Tests how a sensor profile is found and read. The name must stay below the home directory.
 * Setting lines with fixed prefixes are parsed, and the connection settings, rack/slot and channel
 * lines are validated. Errors raised before any channel is read are written in the run's output
 * format. Every test builds a ProfileRun, which ties a fake platform, a reporter, a request, the
 * paths and the parsed profile together. Its read stores the file in the fake file system, calls
 * findProfile to fill paths.profilePath and then readProfile. Tests compare the whole captured
 * standard output, and any trace is read back from the file written in the home directory.
 */
#include "files/profile.h"
#include "files/profile_path.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/failures.h"
#include "fakes/fake_platform.h"
#include "report/trace_log.h"
#include "support/output.h"
#include "values/own_channels.h"

namespace ludmark {
namespace {

using namespace std::string_literals;

// Builds the exact output the default format writes for an early error: error flag 1 and the text,
// with CRLF line ends and a blank line before and after the body. Runs that never call useFormat
// compare their whole output against this string, so any change in its spacing fails every error
// case.
std::string xmlEarlyError(const std::string& text) {
    return "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>" + text + "</Text>\r\n\r\n</Prtg>\r\n";
}

// The path findProfile is expected to build by joining homeDir and profileName with a backslash.
// read stores the contents under this key, so it must agree with the values the ProfileRun
// constructor sets.
const std::string profilePath = "C:\\Sensors\\Plant.Prf";
// The three lines every profile needs; the cases below add their own lines after them.
const std::string requiredLines = "IP-Addr....: 192.0.2.10\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n";

// A run whose home directory is C:\Sensors and whose argument 1 is Plant.Prf.
struct ProfileRun {
    // Every case starts from this home directory and profile name. A test that needs another name
    // sets request.profileName after construction and before find or read.
    ProfileRun() {
        paths.homeDir = "C:\\Sensors";
        request.profileName = "Plant.Prf";
    }

    // Besides the result, findProfile leaves the joined path in paths.profilePath even when the
    // file is missing, as the Error 1006 test checks, and writes Error 1006 itself.
    bool find() { return findProfile(platform, reporter, request, paths); }
    // Finds and reads a profile with `contents`, for a request with `dbLinePrefix`.
    bool read(const std::string& contents, const std::string& dbLinePrefix = "* Dummy") {
        // The fake file must exist before find runs, or find reports Error 1006 and readProfile is
        // never reached with meaningful contents.
        platform.files[profilePath] = contents;
        // The prefix decides which "* DBnn:" line, if any, fills dbDescription. The default "*
        // Dummy" matches no line used by these tests.
        request.dbLinePrefix = dbLinePrefix;
        // Finding the profile is a precondition of every read, so a failure here shows up as a
        // separate expectation and is not mistaken for a parse error.
        EXPECT_TRUE(find());
        // Returns false when the profile is refused; in every such case the tests expect the error
        // text in output().
        return readProfile(platform, reporter, request, paths.profilePath, profile);
    }
    void useFormat(const std::string& name) {
        // Replaces the reporter's format; it must be called before read so that errors raised
        // during reading take this flavour instead of the XML default.
        reporter.format = outputFormatNamed(name, platform.standardOutput());
    }
    // Everything the run wrote to standard output, collected by the fake platform; an empty string
    // means no error was reported.
    std::string output() const { return platform.output.str(); }
    // Turns the trace on, as "Profiler.Prf" in the parameters does.
    void traced() {
        // The flag must be set before openTrace, which receives the request and is given the home
        // directory as the place of the trace file.
        request.traceRequested = true;
        // ASSERT_TRUE in a void helper returns only from traced(), not from the calling test, so a
        // failed open is reported but the test body carries on.
        ASSERT_TRUE(openTrace(reporter, request, paths.homeDir));
    }
    // Reads back what the fake platform recorded as written to the trace file in the home
    // directory; it is empty when nothing was traced.
    std::string trace() const { return platform.written("C:\\Sensors\\Profiler.Trc"); }

    testing::FakePlatform platform;
    // The reporter is built from platform, so platform must stay declared above it: members are
    // initialised in declaration order.
    Reporter reporter{platform};
    AreaRequest request;
    SensorPaths paths;
    // Filled by readProfile; the tests inspect its fields after a successful read.
    PlcProfile profile;
};

TEST(Profile, ReadsTheExampleProfile) {
    ProfileRun run;
    // The "* DB10:" prefix makes the "* DB10: Tank levels" line the data block description; the
    // trailing free line is a comment and sets nothing.
    ASSERT_TRUE(run.read("IP-Addr....: 192.0.2.10\r\n"
                         "SPS-Rack...: 0\r\n"
                         "SPS-Slot...: 2\r\n"
                         "SPS-Type...: S7 - 300\r\n"
                         "SPS-Local..: 10.00\r\n"
                         "SPS-Remote.: 20.00\r\n"
                         "SPS-ConTyp.: PG\r\n"
                         "SPS-Profile: Boiler\r\n"
                         "Description: Boiler house\r\n"
                         "* DB10: Tank levels\r\n"
                         "Notes for the night shift\r\n",
                         "* DB10:"));
    const PlcProfile& profile = run.profile;
    EXPECT_EQ(profile.address, "192.0.2.10");
    EXPECT_EQ(profile.rackText, "0");
    EXPECT_EQ(profile.slotText, "2");
    // The blanks around the dash after "S7" are removed, so "S7 - 300" is stored as "S7-300".
    EXPECT_EQ(profile.plcType, "S7-300");
    EXPECT_EQ(profile.localTsap, "10.00");
    EXPECT_EQ(profile.remoteTsap, "20.00");
    // "PG" is the first letter of "POS", so the connection type is 1.
    EXPECT_EQ(profile.connectionType, 1);
    EXPECT_EQ(profile.profileLabel, "Boiler");
    EXPECT_EQ(profile.description, "Boiler house");
    EXPECT_EQ(profile.dbDescription, "Tank levels");
    EXPECT_EQ(run.paths.profilePath, profilePath);
    // A complete profile with no errors writes nothing, which is why output() is compared with the
    // empty string in every passing case.
    EXPECT_EQ(run.output(), "");
}

TEST(Profile, SettingAndDescriptionLinesSetTheirFields) {
    struct Case {
        std::string lines;
        std::string PlcProfile::*field;
        std::string expected;
        // Cases that do not set a prefix keep "* Dummy", which no case line starts with, so only
        // the cases that pass "* DB10:" or "* DB010:" can fill dbDescription.
        std::string dbLinePrefix = "* Dummy";
    };
    // 120 characters is longer than the 99 characters free texts are cut to, so these cases show
    // the cut. For example, a 120-character description comes back as its first 99 characters.
    const std::string long120(120, 'v');
    const Case cases[] = {
        // Values are taken from column 14; numbers and keywords lose the blanks and tabs that
        // end them, the two free texts keep them.
        {"IP-Addr....: 10.0.0.1 \t", &PlcProfile::address, "10.0.0.1"},
        {"SPS-Rack...: 1", &PlcProfile::rackText, "1"},
        {"SPS-Slot...: 3 ", &PlcProfile::slotText, "3"},
        {"SPS-Type...: LOGO! \t", &PlcProfile::plcType, "LOGO!"},
        {"SPS-Type...: S7 - 300 ", &PlcProfile::plcType, "S7-300"},
        {"SPS-Local..: 10.00\t", &PlcProfile::localTsap, "10.00"},
        {"SPS-Remote.: 20.00  ", &PlcProfile::remoteTsap, "20.00"},
        {"SPS-Profile: Boiler \t", &PlcProfile::profileLabel, "Boiler \t"},
        {"Description: Boiler room ", &PlcProfile::description, "Boiler room "},
        {"SPS-Rack...: 1\t\v", &PlcProfile::rackText, "1\t\v"},  // a blank of another kind stays
        // The address is written as the run connects to it.
        {"IP-Addr....: 192.168.000.001", &PlcProfile::address, "192.168.0.1"},
        {"IP-Addr....: 127.1\t# the test bench", &PlcProfile::address, "127.0.0.1"},
        {"SPS-Type...: LOGO!", &PlcProfile::plcType, "LOGO!"},
        {"SPS-Local..: 10.00", &PlcProfile::localTsap, "10.00"},
        {"SPS-Remote.: 20.00", &PlcProfile::remoteTsap, "20.00"},
        {"SPS-Profile: Boiler", &PlcProfile::profileLabel, "Boiler"},
        {"Description: " + long120, &PlcProfile::description, long120.substr(0, 99)},
        {"Description: " + long120.substr(0, 99), &PlcProfile::description, long120.substr(0, 99)},
        // Prefixes in another case or with other spacing are ignored.
        {"ip-addr....: 10.0.0.1", &PlcProfile::address, "192.0.2.10"},
        {"IP-Addr...: 10.0.0.1", &PlcProfile::address, "192.0.2.10"},
        {"IP-Addr....:10.0.0.1", &PlcProfile::address, "192.0.2.10"},
        {"IP-Addr....:", &PlcProfile::address, "192.0.2.10"},
        {" IP-Addr....: 10.0.0.1", &PlcProfile::address, "192.0.2.10"},
        // A later line wins, an empty one included.
        {"Description: one\nDescription: two", &PlcProfile::description, "two"},
        {"Description: one\nDescription: ", &PlcProfile::description, ""},
        // The type loses the blanks around the dash of "S7 - ", once, at its start only.
        {"SPS-Type...: S7 - 400", &PlcProfile::plcType, "S7-400"},
        {"SPS-Type...: S7 -300", &PlcProfile::plcType, "S7 -300"},
        {"SPS-Type...: s7 - 300", &PlcProfile::plcType, "s7 - 300"},
        {"SPS-Type...:  S7 - 300", &PlcProfile::plcType, " S7 - 300"},
        {"SPS-Type...: CPU S7 - 300", &PlcProfile::plcType, "CPU S7 - 300"},
        {"SPS-Type...: S7 - S7 - 300", &PlcProfile::plcType, "S7-S7 - 300"},
        // The data block's description line, for the request DataBase,DbNo=10.
        {"* DB10: Tank levels", &PlcProfile::dbDescription, "Tank levels", "* DB10:"},
        {"* DB10:Tank", &PlcProfile::dbDescription, "ank", "* DB10:"},
        {"* DB1: Tank", &PlcProfile::dbDescription, "", "* DB10:"},
        {"* DB10 : Tank", &PlcProfile::dbDescription, "", "* DB10:"},
        {"* DB10:  Tank: levels \t", &PlcProfile::dbDescription, "Tank: levels", "* DB10:"},
        {"* DB10: " + long120, &PlcProfile::dbDescription, long120.substr(0, 99), "* DB10:"},
        {"* DB10: one\n* DB10: two", &PlcProfile::dbDescription, "two", "* DB10:"},
        {"* DB10: one\n* DB10:", &PlcProfile::dbDescription, "", "* DB10:"},
        {"* DB10: Tank", &PlcProfile::dbDescription, "", "* DB010:"},
        {"* DB010: Tank", &PlcProfile::dbDescription, "Tank", "* DB010:"},
        // A request that is not for a whole data block sets no description.
        {"* DB10: Tank", &PlcProfile::dbDescription, "", "* Dummy"},
    };
    // Each case gets a fresh run so no setting carries over. requiredLines come first, so a case
    // that repeats the IP-Addr prefix overrides it by the later-line-wins rule.
    for (const auto& c : cases) {
        // Only the first 40 characters are traced, so the 120-character cases keep failure
        // messages short; the prefix is added because the same line gives different results under
        // different prefixes.
        SCOPED_TRACE(c.lines.substr(0, 40) + " / " + c.dbLinePrefix);
        ProfileRun run;
        ASSERT_TRUE(run.read(requiredLines + c.lines, c.dbLinePrefix));
        EXPECT_EQ(run.profile.*c.field, c.expected);
    }
}

TEST(Profile, ConnectionTypeIsTheValuesFirstLetterInPOS) {
    struct Case { std::string lines; uint16_t connectionType; };
    // The value's first character is looked up in "POS", so P gives 1, O gives 2 and S gives 3.
    // Lower case, a blank or another letter gives 0. Without a valid line the default is 1, and a
    // line whose prefix is in lower case is ignored. The later of two lines wins, so OP followed
    // by PG gives 1.
    const Case cases[] = {
        {"", 1},
        {"SPS-ConTyp.: PG", 1},
        {"SPS-ConTyp.: OP", 2},
        {"SPS-ConTyp.: S7 Basic", 3},
        {"SPS-ConTyp.: op", 0},
        {"SPS-ConTyp.: ", 0},
        {"SPS-ConTyp.:  PG", 0},
        {"SPS-ConTyp.: X", 0},
        {"sps-contyp.: OP", 1},
        {"SPS-ConTyp.: OP\nSPS-ConTyp.: PG", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        ProfileRun run;
        ASSERT_TRUE(run.read(requiredLines + c.lines));
        EXPECT_EQ(run.profile.connectionType, c.connectionType);
    }
}

TEST(Profile, ConnectionSettingsAreCheckedAndAnyOtherValueIsError1011) {
    struct Case {
        std::string lines;
        // A field left as {} is the default the profile keeps when no line sets it, and it is
        // compared as such.
        ConnectionSettings settings;  // when the profile is read
        std::string error;            // otherwise, the text of its early error
    };
    // Ports are decimal from 1 to 65535, with leading zeros allowed, so "00102" is 102. Timeouts
    // run from 100 to 60000 and ping is exactly "on" or "off". The message quotes the value with
    // trailing blanks and tabs removed but leading ones kept. For example, "SPS-Port...:  102" has
    // the value " 102" and reports "SPS-Port  102". An address is checked first, then port,
    // time-out and ping.
    const Case cases[] = {
        {"", {}, ""},
        {"SPS-Port...: 10102", {10102, {}, {}}, ""},
        {"SPS-Port...: 1", {1, {}, {}}, ""},
        {"SPS-Port...: 65535", {65535, {}, {}}, ""},
        {"SPS-Port...: 00102", {102, {}, {}}, ""},
        {"SPS-Port...: 0", {}, "Error 1011: SPS-Port 0 invalid, allowed: 1 to 65535..."},
        {"SPS-Port...: 65536", {}, "Error 1011: SPS-Port 65536 invalid, allowed: 1 to 65535..."},
        {"SPS-Port...: 99999999999999999999",
         {}, "Error 1011: SPS-Port 99999999999999999999 invalid, allowed: 1 to 65535..."},
        {"SPS-Port...: -1", {}, "Error 1011: SPS-Port -1 invalid, allowed: 1 to 65535..."},
        {"SPS-Port...: $2766", {}, "Error 1011: SPS-Port $2766 invalid, allowed: 1 to 65535..."},
        // Blanks and tabs after a value are left out, blanks before it are not.
        {"SPS-Port...: 10102 ", {10102, {}, {}}, ""},
        {"SPS-Port...: 102\t \t", {102, {}, {}}, ""},
        {"SPS-Port...:  102", {}, "Error 1011: SPS-Port  102 invalid, allowed: 1 to 65535..."},
        {"SPS-Port...: 102 x", {}, "Error 1011: SPS-Port 102 x invalid, allowed: 1 to 65535..."},
        {"SPS-Port...: \t", {}, "Error 1011: SPS-Port  invalid, allowed: 1 to 65535..."},
        {"SPS-Timeout: 500 ", {{}, 500, {}}, ""},
        {"SPS-Ping...: off\t", {{}, {}, false}, ""},
        {"SPS-Port...: ", {}, "Error 1011: SPS-Port  invalid, allowed: 1 to 65535..."},
        {"SPS-Timeout: 500", {{}, 500, {}}, ""},
        {"SPS-Timeout: 100", {{}, 100, {}}, ""},
        {"SPS-Timeout: 60000", {{}, 60000, {}}, ""},
        {"SPS-Timeout: 99", {}, "Error 1011: SPS-Timeout 99 invalid, allowed: 100 to 60000 ms..."},
        {"SPS-Timeout: 60001",
         {}, "Error 1011: SPS-Timeout 60001 invalid, allowed: 100 to 60000 ms..."},
        {"SPS-Timeout: 5 s", {}, "Error 1011: SPS-Timeout 5 s invalid, allowed: 100 to 60000 ms..."},
        {"SPS-Timeout: 1.5", {}, "Error 1011: SPS-Timeout 1.5 invalid, allowed: 100 to 60000 ms..."},
        {"SPS-Ping...: on", {{}, {}, true}, ""},
        {"SPS-Ping...: off", {{}, {}, false}, ""},
        {"SPS-Ping...: Off", {}, "Error 1011: SPS-Ping Off invalid, allowed: on or off..."},
        {"SPS-Ping...: no", {}, "Error 1011: SPS-Ping no invalid, allowed: on or off..."},
        {"SPS-Ping...: ", {}, "Error 1011: SPS-Ping  invalid, allowed: on or off..."},
        {"SPS-Port...: 10102\nSPS-Timeout: 2500\nSPS-Ping...: off", {10102, 2500, false}, ""},
        // A later line wins; names in another case or spelling are comments.
        {"SPS-Port...: x\nSPS-Port...: 102", {102, {}, {}}, ""},
        {"SPS-Port...: 102\nSPS-Port...: x", {}, "Error 1011: SPS-Port x invalid, allowed: 1 to 65535..."},
        {"sps-port...: x\nSPS-Port..: x\nSPS-Timeout:500", {}, ""},
        // The first bad one in the order port, time-out, ping is named.
        {"SPS-Ping...: x\nSPS-Timeout: x", {}, "Error 1011: SPS-Timeout x invalid, allowed: 100 to 60000 ms..."},
        // An address is none before the PLC is contacted: it goes before the other settings.
        {"IP-Addr....: 127.0.0.811\nSPS-Port...: x", {},
         "Error 1011: IP-Addr 127.0.0.811 invalid, allowed: an IPv4 address such as 192.0.2.10, "
         "not a host name..."},
        {"IP-Addr....: plc-boiler.example ", {},
         "Error 1011: IP-Addr plc-boiler.example invalid, allowed: an IPv4 address such as "
         "192.0.2.10, not a host name..."},
        {"IP-Addr....:  192.0.2.10", {},
         "Error 1011: IP-Addr  192.0.2.10 invalid, allowed: an IPv4 address such as 192.0.2.10, "
         "not a host name..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        ProfileRun run;
        // read must succeed exactly when the case expects no error, and the output must then be
        // empty; otherwise it must be exactly the wrapped error text.
        EXPECT_EQ(run.read(requiredLines + c.lines), c.error.empty());
        EXPECT_EQ(run.output(), c.error.empty() ? "" : xmlEarlyError(c.error));
        // Expected settings are given only for profiles that are read, so error cases stop after
        // checking the output.
        if (!c.error.empty()) continue;
        const ConnectionSettings& settings = run.profile.connection;
        EXPECT_EQ(settings.port, c.settings.port);
        EXPECT_EQ(settings.timeoutMs, c.settings.timeoutMs);
        EXPECT_EQ(settings.ping, c.settings.ping);
    }
}

TEST(Profile, MissingAddressRackOrSlotIsError1007) {
    struct Case { const char* name; std::string contents; bool valid; };
    // A leading Ctrl+Z ends the file, so the required lines after it are never seen. A rack of "
    // 0" counts as present because only this read is checked here; the range check is a separate
    // step.
    const Case cases[] = {
        {"empty profile", "", false},
        {"only other-case prefixes", "ip-addr....: 1\nsps-rack...: 0\nsps-slot...: 2\n", false},
        {"address emptied by a later line", requiredLines + "IP-Addr....: ", false},
        {"no rack", "IP-Addr....: 1\nSPS-Slot...: 2\n", false},
        {"no slot", "IP-Addr....: 1\nSPS-Rack...: 0\n", false},
        {"LOGO! still needs rack and slot",
         "IP-Addr....: 1\nSPS-Type...: LOGO!\nSPS-Local..: 10.00\nSPS-Remote.: 20.00\n", false},
        {"required lines after Ctrl+Z", "\x1A" + requiredLines, false},
        {"a bad connection setting besides", "IP-Addr....: 1\nSPS-Port...: x\n", false},
        {"blanks and tabs alone are no value", "IP-Addr....:  \nSPS-Rack...:  \nSPS-Slot...: \t",
         false},
        {"a blank before the value counts as a value", requiredLines + "SPS-Rack...:  0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileRun run;
        EXPECT_EQ(run.read(c.contents), c.valid);
        // Untraced, every missing setting gives the same fixed text, without saying which setting
        // or line was at fault.
        EXPECT_EQ(run.output(), c.valid ? "" : xmlEarlyError("Error 1007: Profile Parameters invalid..."));
    }
}

TEST(Profile, ATracedError1007NamesEachSettingThatFailedAndTheLineThatWasMeant) {
    // The profile's lines, and the trace's messages: one for each of address, rack and slot
    // that has no value, in that order.
    const std::string address = "IP-Addr....: 192.0.2.10\r\n";
    const std::string rack = "SPS-Rack...: 0\r\n";
    const std::string slot = "SPS-Slot...: 2\r\n";
    struct Case { std::string lines; std::vector<std::string> messages; };
    // The cases show how a missing setting is explained: a tab or no blank after the colon, an
    // indented line, a prefix with other dots or case, an empty value, or no similar line at all.
    // Lines count from 1. When more than one setting is missing, each gets its own message in the
    // order address, rack, slot.
    const Case cases[] = {
        {"IP-Addr....:\t192.0.2.10\r\n" + rack + slot,
         {"SNS Error 1007: IP-Addr.... is missing: line 1 has a tab after the colon, not a blank"}},
        {address + "SPS-Rack...:0\r\n" + slot,
         {"SNS Error 1007: SPS-Rack... is missing: line 2 has no blank after the colon"}},
        {address + rack + "SPS-Slot...:\r\n",
         {"SNS Error 1007: SPS-Slot... is missing: line 3 has no blank after the colon"}},
        {address + rack + "  SPS-Slot...: 2\r\n",
         {"SNS Error 1007: SPS-Slot... is missing: line 3 is indented, and a setting line "
          "begins in column 1"}},
        {"\tIP-Addr....:\t192.0.2.10\r\n" + rack + slot,
         {"SNS Error 1007: IP-Addr.... is missing: line 1 is indented, and a setting line "
          "begins in column 1"}},
        {address + "SPS-Rack..: 0\r\nsps-slot...: 2\r\n",
         {"SNS Error 1007: SPS-Rack... is missing: line 2 begins \"SPS-Rack..:\", not "
          "\"SPS-Rack...: \"",
          "SNS Error 1007: SPS-Slot... is missing: line 3 begins \"sps-slot...:\", not "
          "\"SPS-Slot...: \""}},
        // The last line that looks like the setting is named.
        {"IP-Addr...: 192.0.2.10\r\n IP-Addr....: 192.0.2.10\r\n" + rack + slot,
         {"SNS Error 1007: IP-Addr.... is missing: line 2 is indented, and a setting line "
          "begins in column 1"}},
        // A line of the setting whose value is empty, or blanks and tabs only.
        {address + "SPS-Rack...: \t \r\n" + slot,
         {"SNS Error 1007: SPS-Rack... is empty in line 2"}},
        {address + rack + slot + "IP-Addr....: \r\n",
         {"SNS Error 1007: IP-Addr.... is empty in line 4"}},
        {"  " + address + "IP-Addr....: \r\n" + rack + slot,
         {"SNS Error 1007: IP-Addr.... is empty in line 2"}},
        // No line at all, nor one that looks like one.
        {"Description: Pump house\r\n# SPS-Rack 0\r\n",
         {"SNS Error 1007: IP-Addr.... is missing: no line begins \"IP-Addr....: \"",
          "SNS Error 1007: SPS-Rack... is missing: no line begins \"SPS-Rack...: \"",
          "SNS Error 1007: SPS-Slot... is missing: no line begins \"SPS-Slot...: \""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ProfileRun run;
        // The trace is opened before reading so that the diagnostic messages written during
        // readProfile have somewhere to go.
        run.traced();
        EXPECT_FALSE(run.read(c.lines));
        // The error's own text stays as it is.
        EXPECT_EQ(run.output(), xmlEarlyError("Error 1007: Profile Parameters invalid..."));
        // testing::traceMessages is given the whole trace text and its result is compared with the
        // expected message list, so order and count both matter.
        EXPECT_EQ(testing::traceMessages(run.trace()), c.messages);
    }

    // Untraced, the same profile writes no trace; a complete one traces none of these lines.
    ProfileRun untraced;
    // The same defective profile without tracing must not create the trace file at all.
    EXPECT_FALSE(untraced.read("IP-Addr....:\t192.0.2.10\r\n" + rack + slot));
    EXPECT_FALSE(untraced.platform.wasCreated("C:\\Sensors\\Profiler.Trc"));
    ProfileRun complete;
    complete.traced();
    // The look-alike lines here come before valid ones; because every setting is then present,
    // none is explained and the trace stays empty.
    EXPECT_TRUE(complete.read(" IP-Addr....: 10.0.0.1\r\nSPS-Rack..: 1\r\n" + address + rack + slot));
    EXPECT_EQ(complete.trace(), "");
}

TEST(Profile, RackAndSlotOutsideTheTransportAddressAreError1012) {
    // Snap7 packs rack (0..7) and slot (0..31) into one byte: others would address another CPU.
    struct Case { std::string rack; std::string slot; std::string type; std::string error; };
    // "$" and "x" mark hexadecimal, so "$7" is 7 and "x1F" is 31. "$FFFFFFFF" is reported as -1,
    // so the value is kept as a signed 32-bit number before the check. When both rack and slot are
    // bad, only the rack is named. A type of "LOGO!", with trailing blanks and tabs removed, skips
    // both checks.
    const Case cases[] = {
        {"0", "2", "S7-300", ""},
        {"7", "31", "S7-400", ""},
        {"$7", "x1F", "S7-400", ""},
        {"8", "2", "S7-300", "Error 1012: SPS-Rack 8 out of range 0..7"},
        {"-1", "2", "S7-300", "Error 1012: SPS-Rack -1 out of range 0..7"},
        {"2147483647", "2", "S7-300", "Error 1012: SPS-Rack 2147483647 out of range 0..7"},
        {"0", "34", "S7-1500", "Error 1012: SPS-Slot 34 out of range 0..31"},
        {"0", "$FFFFFFFF", "S7-1500", "Error 1012: SPS-Slot -1 out of range 0..31"},
        {"9", "99", "S7-300", "Error 1012: SPS-Rack 9 out of range 0..7"},
        // A LOGO! is reached by its TSAPs: its rack and slot go unused.
        {"8", "34", "LOGO!", ""},
        {"8", "34", "LOGO! \t", ""},
        // Blanks and tabs after the number are left out, also before the range check.
        {"0 ", "2\t ", "S7-300", ""},
        {"8 ", "2", "S7-300", "Error 1012: SPS-Rack 8 out of range 0..7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rack + "/" + c.slot + " " + c.type);
        ProfileRun run;
        // readProfile does not check these ranges, so the read must succeed; the check happens
        // only in the separate convertProfileNumbers call that follows.
        ASSERT_TRUE(run.read("IP-Addr....: 192.0.2.10\r\nSPS-Rack...: " + c.rack +
                             "\r\nSPS-Slot...: " + c.slot + "\r\nSPS-Type...: " + c.type + "\r\n"));
        // convertProfileNumbers returns false and writes Error 1012 when rack or slot is out of
        // range, using the reporter that read used.
        EXPECT_EQ(convertProfileNumbers(run.reporter, run.profile), c.error.empty());
        EXPECT_EQ(run.output(), c.error.empty() ? "" : xmlEarlyError(c.error));
    }
}

TEST(Profile, Error1007IsWrittenInTheRunsFlavour) {
    ProfileRun run;
    // The "Statistic" format writes an early error as the bare text with CRLF, not wrapped in XML.
    run.useFormat("Statistic");
    EXPECT_FALSE(run.read("IP-Addr....: 1\n"));
    EXPECT_EQ(run.output(), "Error 1007: Profile Parameters invalid...\r\n");
}

TEST(Profile, ByteOrderMarks) {
    // A UTF-8 mark is skipped, so the first setting counts; a UTF-16 file is Error 1009 in the
    // run's flavour, naming the profile as the parameters do.
    const std::string error1009 = "Error 1009: Plant.Prf is saved as UTF-16: save it as UTF-8 or ANSI";
    struct Case { const char* name; std::string contents; std::string flavour; std::string output; };
    // The "s" literals keep their embedded NUL bytes. The last case puts plain 8-bit lines after a
    // little-endian UTF-16 mark and is still refused, so the first two bytes alone decide.
    const Case cases[] = {
        {"UTF-8", "\xEF\xBB\xBF" + requiredLines, "Xml", ""},
        {"UTF-16 little endian", "\xFF\xFEI\0P\0-\0"s, "Xml", xmlEarlyError(error1009)},
        {"UTF-16 big endian", "\xFE\xFF\0I\0P"s, "Context", error1009 + "\r\n"},
        {"UTF-16 before 8-bit settings", "\xFF\xFE\n" + requiredLines, "Statistic",
         error1009 + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileRun run;
        run.useFormat(c.flavour);
        EXPECT_EQ(run.read(c.contents), c.output.empty());
        EXPECT_EQ(run.output(), c.output);
        // On success the address must be set, which shows the UTF-8 mark was skipped and not taken
        // as part of the first line's prefix.
        if (c.output.empty()) {
            EXPECT_EQ(run.profile.address, "192.0.2.10");
        }
    }
}

TEST(Profile, MissingProfileIsError1006NamingTheFullPath) {
    struct Case { std::string profileName; std::string path; bool present; };
    // An empty name joins to a path ending in a backslash, which is missing. A name with a leading
    // blank is kept as given. A directory with the profile's name does not count as a profile.
    const Case cases[] = {
        {"Plant.Prf", "C:\\Sensors\\Plant.Prf", false},
        {"", "C:\\Sensors\\", false},
        {"Sub\\Plant.Prf", "C:\\Sensors\\Sub\\Plant.Prf", true},
        {" Plant.Prf", "C:\\Sensors\\ Plant.Prf", true},  // argument 1 is taken unchanged
        {"Dir.Prf", "C:\\Sensors\\Dir.Prf", false},       // a directory of that name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ProfileRun run;
        run.request.profileName = c.profileName;
        if (c.present) run.platform.files[c.path] = requiredLines;
        // The directory is added in every case, but only the "Dir.Prf" case names it.
        run.platform.directories.insert("C:\\Sensors\\Dir.Prf");

        EXPECT_EQ(run.find(), c.present);
        // The joined path is set whether or not the file is found, so Error 1006 can name the full
        // path.
        EXPECT_EQ(run.paths.profilePath, c.path);
        EXPECT_EQ(run.output(),
                  c.present ? "" : xmlEarlyError("Error 1006: Profile " + c.path + " missing..."));
    }
}

TEST(Profile, ANameOutsideTheHomeDirectoryOrADeviceIsError1006) {
    // profile name, below home on Windows, below home on Linux
    struct Case { std::string name; bool windows; bool linux; };
    // Both slash kinds separate components on both systems, and ".." as a component is refused.
    // "..Plant.Prf", COM10 and CONTROL are ordinary names. On Windows, drive-letter and UNC forms
    // are also refused, as are a "..." component and device names in any case, even with an
    // extension or a trailing blank and in any component.
    const Case cases[] = {
        {"Plant.Prf", true, true},
        {"Plants\\Boiler.Prf", true, true},
        {"Plants/Boiler.Prf", true, true},
        {"..Plant.Prf", true, true},
        {"CONTROL.Prf", true, true},
        {"COM10.Prf", true, true},
        {"../outside.Prf", false, false},
        {"..\\outside.Prf", false, false},
        {"Plants/../../outside.Prf", false, false},
        {"Plants\\..", false, false},
        {"/etc/outside.Prf", false, false},
        {"\\\\server\\share\\Plant.Prf", false, false},
        {"C:\\Plant.Prf", false, true},
        {"c:Plant.Prf", false, true},
        {"...\\outside.Prf", false, true},
        {"CON", false, true},
        {"con.Prf", false, true},
        {"Com1", false, true},
        {"LPT9.txt", false, true},
        {"NUL .Prf", false, true},
        {"Plants/aux.Prf", false, true},
        {"prn\\Boiler.Prf", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isNameBelowHome(c.name, SystemKind::Windows), c.windows);
        EXPECT_EQ(isNameBelowHome(c.name, SystemKind::Posix), c.linux);
    }

    // A file there does not matter: the name alone is refused.
    ProfileRun run;
    run.request.profileName = "..\\outside.Prf";
    run.platform.files["C:\\Sensors\\..\\outside.Prf"] = requiredLines;
    EXPECT_FALSE(run.find());
    EXPECT_EQ(run.output(),
              xmlEarlyError("Error 1006: Profile C:\\Sensors\\..\\outside.Prf missing..."));
}

TEST(Profile, BinaryBytesAndHugeLinesAreReadAsText) {
    // Deterministic noise with every byte value but Ctrl+Z, which would end the file.
    std::string noise;
    // A linear congruential step gives the same bytes on every run, so a failure can be
    // reproduced.
    uint32_t seed = 12345;
    while (noise.size() < 256 * 1024) {
        seed = seed * 1103515245u + 12345u;
        // The top 8 bits of the state give the byte; byte 26 is skipped because Ctrl+Z would end
        // the file before the lines that follow.
        const char byte = static_cast<char>(seed >> 24);
        if (byte != 26) noise += byte;
    }
    ProfileRun run;
    // The label holds NUL and 0xFF. "\xFF" "c" is split because "\xFFc" would be read as a single
    // hex escape. The 4 MiB description line and 256 KiB of noise check that long lines and binary
    // bytes do not stop the read.
    ASSERT_TRUE(run.read(requiredLines +
                         "SPS-Profile: a\0b\xFF" "c\r\n"s +
                         noise + "\n" +
                         "\0\0\0\n"s +
                         "Description: " + std::string(4 * 1024 * 1024, 'd') + "\r\n" +
                         "* DB10: \x01Tank\0\xFE\n"s,
                         "* DB10:"));
    const PlcProfile& profile = run.profile;
    EXPECT_EQ(profile.address, "192.0.2.10");
    // The label keeps its NUL and 0xFF bytes and loses only the CRLF.
    EXPECT_EQ(profile.profileLabel, "a\0b\xFF" "c"s);
    // The 4 MiB description is cut to its first 99 characters.
    EXPECT_EQ(profile.description, std::string(99, 'd'));
    // The leading 0x01 after the prefix is dropped, while the inner NUL and 0xFE stay part of the
    // description.
    EXPECT_EQ(profile.dbDescription, "Tank\0\xFE"s);
}

TEST(Profile, UnreadableProfileThrowsBeforeAnyOutput) {
    ProfileRun run;
    // The file still exists in the fake, so find succeeds; only reading it fails.
    run.platform.unreadable.insert(profilePath);
    EXPECT_THROW(run.read(requiredLines), IoError);
    EXPECT_EQ(run.output(), "");
}

TEST(Profile, ChannelLinesBecomeValueChannelsInTheirOrderEachWhole) {
    // The line is taken whole: its unit stands past the 99 characters other settings keep.
    const std::string longName(120, 'n');
    ProfileRun run;
    // The first channel line stands before the required lines, so channel lines are taken wherever
    // they appear. The lower-case line and the line without a blank after the colon are comments,
    // which leaves 3 channels out of 5 lines.
    ASSERT_TRUE(run.read("Channel....: DB10.DBD4:REAL 'Tank level' m3 warn=1..8.5\r\n" +
                         requiredLines +
                         "Channel....: I0.3 'Pump on' ok=1\r\n"
                         "channel....: I0.4 'A comment: other case'\r\n"
                         "Channel....:I0.5 'A comment: no blank'\r\n"
                         "Channel....: MW2:INT '" + longName + "' bar\r\n"));
    const std::vector<ValueChannel>& channels = run.profile.valueChannels;
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0].name, "Tank level");
    // "warn=1..8.5" sets a warning range whose high end is 8.5.
    EXPECT_EQ(channels[0].warning.high, 8.5);
    EXPECT_EQ(channels[1].name, "Pump on");
    // "I0.3" addresses bit 3 of input byte 0.
    EXPECT_EQ(channels[1].bit, 3);
    // The 120-character name is kept whole, unlike free-text settings cut to 99.
    EXPECT_EQ(channels[2].name, longName);
    EXPECT_EQ(channels[2].unit, "bar");
    EXPECT_EQ(run.output(), "");
}

TEST(Profile, AChannelLineThatCannotBeUnderstoodIsError1010NamingItsLine) {
    struct Case { std::string lines; std::string text; };
    const Case cases[] = {
        {requiredLines + "Channel....: DB10.DBD4:REEL 'Tank level'\r\n",
         "Error 1010: Profile line 4: unknown type \"REEL\""},
        // Lines count from 1 whatever they hold; the first bad line is named.
        {"Comment\r\n\r\n" + requiredLines + "Channel....: I0.8 'Pump on'\r\nChannel....: X\r\n",
         "Error 1010: Profile line 6: bit 8 in \"I0.8\": a bit is 0 to 7"},
        {requiredLines + "Channel....: I0.3 'Pump'\r\nChannel....: I0.4 'Pump'\r\n",
         "Error 1010: Profile line 5: second channel named 'Pump'"},
        {requiredLines + "Channel....: MB0 'Data-Bytes read'\r\n",
         "Error 1010: Profile line 4: 'Data-Bytes read' is a channel the sensor reports itself"},
        {requiredLines + "Channel....: MB0 'DataBase-Size'\r\n",
         "Error 1010: Profile line 4: 'DataBase-Size' is a channel the sensor reports itself"},
        {requiredLines + "Channel....: \r\n", "Error 1010: Profile line 4: no address"},
        // A name differs from another in any character, its case included.
        {requiredLines + "Channel....: I0.3 'Pump'\r\nChannel....: I0.4 'pump' scale=1\r\n",
         "Error 1010: Profile line 5: BOOL takes no \"scale=1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ProfileRun run;
        EXPECT_FALSE(run.read(c.lines));
        EXPECT_EQ(run.output(), xmlEarlyError(c.text));
    }
}

TEST(Profile, AValuesRunsOwnChannelNamesAreTakenOnlyInAValuesRun) {
    const std::string lines = requiredLines + "Channel....: MW0:INT 'Read time' ms\r\n";
    ProfileRun values;
    // In a Values run, "Read time" is one of the sensor's own channels, so a profile channel of
    // that name is refused.
    values.request.selection = AreaSelection::Values;
    EXPECT_FALSE(values.read(lines));
    EXPECT_EQ(values.output(),
              xmlEarlyError("Error 1010: Profile line 4: 'Read time' is a channel the sensor "
                            "reports itself"));

    ProfileRun range;
    // In a Flags run, the same name is free and becomes an ordinary channel.
    range.request.selection = AreaSelection::Flags;
    ASSERT_TRUE(range.read(lines));
    ASSERT_EQ(range.profile.valueChannels.size(), 1u);
    EXPECT_EQ(range.profile.valueChannels[0].name, "Read time");
}

TEST(Profile, NamesAreComparedAsTheOutputFormatWritesThem) {
    // The format, the names of the channel lines 4 and 5 (one line without a second name), and
    // the text of Error 1010 as the format writes it; empty when the profile is read.
    struct Case { std::string format; std::string first, second; std::string error; };
    // In Xml, UTF-8 "F\xC3\xBCll" and Windows-1252 "F\xFCll" are one name, and control characters
    // become blanks. "a&b" and "a&amp;b" stay distinct, as do "Pump" and "pump". In Statistic and
    // Context, the listed characters become "_", so "a b" and "a_b" collide. There, "F\xC3\xBCll"
    // and "F\xFCll" do not.
    const Case cases[] = {
        // PRTG reads characters: UTF-8 and Windows-1252 give one, a control character a blank.
        {"Xml", "F\xC3\xBCll", "F\xFCll",
         "Profile line 5: 'F&#252;ll' is written as the channel of line 4"},
        {"Xml", "a\x0B" "b", "a b", "Profile line 5: second channel named 'a b'"},
        {"Xml", "Start\x1F" "at position", "",
         "Profile line 4: 'Start at position' is a channel the sensor reports itself"},
        {"Xml", "Level", "Level", "Profile line 5: second channel named 'Level'"},
        {"Xml", "a b", "a_b", ""},
        {"Xml", "Pump", "pump", ""},
        {"Xml", "a&b", "a&amp;b", ""},
        {"Xml", "\xC3\xBC", "&#252;", ""},
        // The line formats tell channels apart by their lines' names, in which " /\[]*():" are "_".
        {"Statistic", "a b", "a_b", "Profile line 5: 'a_b' is written as the channel of line 4"},
        {"Context", "a/b", "a:b", "Profile line 5: 'a:b' is written as the channel of line 4"},
        {"Context", "Start_at_position", "",
         "Profile line 4: 'Start_at_position' is written as the sensor's own channel 'Start at "
         "position'"},
        {"Statistic", "DataBase-Size", "",
         "Profile line 4: 'DataBase-Size' is a channel the sensor reports itself"},
        {"Statistic", "F\xC3\xBCll", "F\xFCll", ""},
        {"Context", "Pump", "pump", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + ": " + c.first + " / " + c.second);
        ProfileRun run;
        run.useFormat(c.format);
        std::string lines = requiredLines + "Channel....: MW0:INT '" + c.first + "'\r\n";
        // Cases with an empty second name have one channel line, which is then tested against the
        // sensor's own channel names.
        if (!c.second.empty()) lines += "Channel....: MW2:INT '" + c.second + "'\r\n";
        EXPECT_EQ(run.read(lines), c.error.empty());
        const std::string error = "Error 1010: " + c.error;
        // Xml wraps the error in its early-error document; the line formats write the bare text
        // with CRLF.
        EXPECT_EQ(run.output(), c.error.empty() ? ""
                                : c.format == "Xml" ? xmlEarlyError(error)
                                                    : error + "\r\n");
    }
}

// Nagios writes a unit its hosts do not know into the perfdata's label, by which they tell
// channels apart; the other formats name a channel without its unit. A control character in a
// name, a tab included, is a blank in every format.
TEST(Profile, NamesAreComparedWithTheUnitWhereTheFormatWritesItAndControlCharactersAsBlanks) {
    // The format, channel lines 4 and 5 after their address, and the text of Error 1010; empty
    // when the profile is read.
    struct Case { std::string format; std::string first, second; std::string error; };
    // In the "Nagios" format, "'Tank' m3" and "'Tank [m3]'" collide, but "'Tank' ms" and "'Tank'"
    // collide with no unit involved, and "m3" and "l" keep two "Tank" channels apart. The other
    // formats ignore the unit, and Xml keeps "'Tank [m3]'" distinct. Tab, 0x03, NUL and 0x7F all
    // count as a blank.
    const Case cases[] = {
        {"Nagios", "'Tank' m3", "'Tank [m3]'",
         "Profile line 5: 'Tank [m3]' is written as the channel of line 4"},
        {"Nagios", "'Tank [m3]'", "'Tank' m3",
         "Profile line 5: 'Tank' is written as the channel of line 4"},
        {"Nagios", "'Tank' ms", "'Tank'", "Profile line 5: second channel named 'Tank'"},
        {"Nagios", "'Tank' m3", "'Tank' l", ""},
        {"Nagios", "'Data-Bytes read' m3", "'Start at position' s",
         "Profile line 5: 'Start at position' is a channel the sensor reports itself"},
        {"Checkmk", "'Tank' m3", "'Tank' l", "Profile line 5: second channel named 'Tank'"},
        {"Json", "'Tank' m3", "'Tank' l", "Profile line 5: second channel named 'Tank'"},
        {"Statistic", "'Tank' m3", "'Tank' l", "Profile line 5: second channel named 'Tank'"},
        {"Xml", "'Tank' m3", "'Tank [m3]'", ""},
        {"Xml", "'a\tb'", "'a b'", "Profile line 5: second channel named 'a b'"},
        {"Xml", "'a\x03" "b'", std::string("'a\0b'", 5),
         "Profile line 5: second channel named 'a b'"},
        {"Json", "'a\tb'", "'a b'", "Profile line 5: second channel named 'a b'"},
        {"Nagios", "'a\x7F" "b'", "'a b'", "Profile line 5: second channel named 'a b'"},
        {"Context", "'a\tb'", "'a_b'", "Profile line 5: 'a_b' is written as the channel of line 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + ": " + c.first + " / " + c.second);
        ProfileRun run;
        run.useFormat(c.format);
        EXPECT_EQ(run.read(requiredLines + "Channel....: MW0:INT " + c.first +
                           "\r\nChannel....: MW2:INT " + c.second + "\r\n"),
                  c.error.empty());
        if (c.error.empty()) {
            EXPECT_EQ(run.output(), "");
            EXPECT_EQ(run.profile.valueChannels.size(), 2u);
        } else {
            // Only the presence of the error text is checked, because each format wraps it
            // differently.
            EXPECT_NE(run.output().find("Error 1010: " + c.error), std::string::npos)
                << run.output();
        }
    }
}

TEST(Profile, TwoChannelsOfOneIdAreError1010WhereTheHostKeepsChannelsById) {
    // channelIdOfName gives the id a channel receives from its name when its line has no "id=".
    const std::string tankId = std::to_string(channelIdOfName("Tank"));
    const std::string readTimeId = std::to_string(channelIdOfName("Read time"));
    // The channel lines 4 and 5, the selection, and the text of Error 1010; empty when read.
    struct Case { std::string first, second; AreaSelection selection; std::string error; };
    // Ids clash when two are explicit and equal, or when an explicit id equals another channel's
    // name-derived id. An id taken from a sensor channel's name is refused only where that channel
    // belongs to the run. An explicit id lets a renamed channel keep its old name's id. UTF-8 and
    // ANSI spellings of one name collide by name before any id is compared.
    const Case cases[] = {
        {"MW0:INT 'Tank' id=12", "MW2:INT 'Pump' id=12", AreaSelection::Flags,
         "Profile line 5: id 12 is the id of the channel of line 4"},
        {"MW0:INT 'Tank'", "MW2:INT 'Pump' id=" + tankId, AreaSelection::Flags,
         "Profile line 5: id " + tankId + " is the id of the channel of line 4"},
        {"MW0:INT 'Tank' id=" + std::to_string(channelIdOfName("Start at position")), "",
         AreaSelection::Flags, "Profile line 4: id " +
         std::to_string(channelIdOfName("Start at position")) +
         " is the id of the sensor's own channel 'Start at position'"},
        // A Values run's own channels are the run's only in a Values run, as their names.
        {"MW0:INT 'Tank' id=" + readTimeId, "", AreaSelection::Values,
         "Profile line 4: id " + readTimeId + " is the id of the sensor's own channel 'Read time'"},
        {"MW0:INT 'Tank' id=" + readTimeId, "", AreaSelection::Flags, ""},
        // A renamed channel keeps its history by the id its old name had.
        {"MW0:INT 'Tank level' id=" + tankId, "MW2:INT 'Pump' id=13", AreaSelection::Flags, ""},
        // One name saved as UTF-8 and as ANSI is one id, and one name to PRTG.
        {"MW0:INT 'F\xC3\xBCll'", "MW2:INT 'F\xFCll' id=14", AreaSelection::Flags,
         "Profile line 5: 'F\xC3\xBCll' is written as the channel of line 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        ProfileRun run;
        // In the "PrtgScript" format an error is a single JSON line with status "error", so the
        // ids can be checked there.
        run.useFormat("PrtgScript");
        run.request.selection = c.selection;
        std::string lines = requiredLines + "Channel....: " + c.first + "\r\n";
        if (!c.second.empty()) lines += "Channel....: " + c.second + "\r\n";
        EXPECT_EQ(run.read(lines), c.error.empty());
        EXPECT_EQ(run.output(), c.error.empty() ? ""
                                : "{\"version\":2,\"status\":\"error\",\"message\":\"Error 1010: " +
                                      c.error + "\"}\n");
    }
    // The other hosts keep channels by their names alone: an id= means nothing to them.
    ProfileRun xml;
    // The default Xml format does not compare ids, so two channels with id=12 and different names
    // are both kept.
    EXPECT_TRUE(xml.read(requiredLines + "Channel....: MW0:INT 'Tank' id=12\r\n"
                         "Channel....: MW2:INT 'Pump' id=12\r\n"));
    EXPECT_EQ(xml.profile.valueChannels.size(), 2u);
}

TEST(Profile, ManyChannelLinesAreAllKeptAndASecondNameIsFoundHoweverFarApart) {
    constexpr int channelCount = 20000;
    std::string lines = requiredLines;
    for (int i = 0; i < channelCount; ++i) {
        lines += "Channel....: DB" + std::to_string(1 + i / 1000) + ".DBW" +
                 std::to_string(2 * (i % 1000)) + ":INT 'Level " + std::to_string(i) + "'\n";
    }
    ProfileRun all;
    ASSERT_TRUE(all.read(lines));
    const std::vector<ValueChannel>& channels = all.profile.valueChannels;
    ASSERT_EQ(channels.size(), size_t{channelCount});
    EXPECT_EQ(channels.front().name, "Level 0");
    EXPECT_EQ(channels.back().name, "Level 19999");
    EXPECT_EQ(channels.back().dbNumber, 20);

    // Each name is copied into a std::string. The duplicate is checked against the first, middle
    // and last channels, so the search has to find a match anywhere in the list.
    for (const std::string name : {"Level 0", "Level 10000", "Level 19999"}) {
        SCOPED_TRACE(name);
        ProfileRun twice;
        EXPECT_FALSE(twice.read(lines + "Channel....: MW0:INT '" + name + "'\n"));
        EXPECT_EQ(twice.output(), xmlEarlyError("Error 1010: Profile line 20004: second channel "
                                                "named '" + name + "'"));
    }
}

TEST(Profile, ATracedRunNamesEachLineThatLooksLikeAChannelLineAndIsNot) {
    // The line after the three required ones, the beginning the trace names (empty when the
    // line is a channel line or a comment that does not look like one), the channels read.
    struct Case { std::string line; std::string beginning; size_t channels = 0; };
    // The reported beginning runs up to and including the first colon. A "Channel" word in any
    // case, with blanks, a tab or other dots before the colon, is named. A line commented with "#"
    // is not, nor is a line where "Channel" is followed by other text or stands after another
    // prefix. A correct line gives one channel and no trace.
    const Case cases[] = {
        {"Channel...: MW0:INT 'Level'", "Channel...:"},
        {"channel....: MW0:INT 'Level'", "channel....:"},
        {"  Channel....: MW0:INT 'Level'", "  Channel....:"},
        {"\tCHANNEL.....: MW0:INT 'Level'", "\tCHANNEL.....:"},
        {"Channel....:MW0:INT 'Level'", "Channel....:"},
        {"Channel ....: MW0:INT 'Level'", "Channel ....:"},
        {"Channel:", "Channel:"},
        {"Channel....: MW0:INT 'Level'", "", 1},
        {"# Channel....: MW0:INT 'Level'", ""},
        {"Channel 3 is spare", ""},
        {"Channels: see the plan", ""},
        {"Description: Channel....: MW0", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ProfileRun run;
        run.traced();
        ASSERT_TRUE(run.read(requiredLines + c.line + "\r\n"));
        EXPECT_EQ(run.trace(), c.beginning.empty() ? ""
                               : "12:34:56 SNS Profile line 4 ignored: \"" + c.beginning +
                                     "\" is not \"Channel....: \" in column 1\r\n");
        EXPECT_EQ(run.profile.valueChannels.size(), c.channels);
        EXPECT_EQ(run.output(), "");
    }

    // Each such line is named, also in a run that then ends at a channel line it cannot read;
    // untraced, the same profile writes no trace.
    const std::string profile = "  Channel....: MW0:INT 'Level'\n" + requiredLines +
                                "channel....: MW2:INT 'Pressure'\nChannel....: MW4:REEL 'Flow'\n";
    ProfileRun run;
    run.traced();
    EXPECT_FALSE(run.read(profile));
    EXPECT_EQ(run.trace(), "12:34:56 SNS Profile line 1 ignored: \"  Channel....:\" is not "
                           "\"Channel....: \" in column 1\r\n"
                           "12:34:56 SNS Profile line 5 ignored: \"channel....:\" is not "
                           "\"Channel....: \" in column 1\r\n");
    EXPECT_EQ(run.output(), xmlEarlyError("Error 1010: Profile line 6: unknown type \"REEL\""));
    ProfileRun untraced;
    EXPECT_FALSE(untraced.read(profile));
    EXPECT_FALSE(untraced.platform.wasCreated("C:\\Sensors\\Profiler.Trc"));
}

TEST(Profile, Error1007GoesBeforeError1010AndBothTakeTheRunsFlavour) {
    ProfileRun missingAddress;
    // The bad channel line comes first, yet the missing address is reported, so Error 1007 is
    // checked before channel lines are parsed.
    EXPECT_FALSE(missingAddress.read("Channel....: X 'Bad'\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"));
    EXPECT_EQ(missingAddress.output(), xmlEarlyError("Error 1007: Profile Parameters invalid..."));

    ProfileRun statistic;
    statistic.useFormat("Statistic");
    // In "Statistic", Error 1010 is the bare text with CRLF; "MW2" is a word address with no type
    // after it.
    EXPECT_FALSE(statistic.read(requiredLines + "Channel....: MW2 'Level'\r\n"));
    EXPECT_EQ(statistic.output(),
              "Error 1010: Profile line 4: \"MW2\", a word, needs a type\r\n");
}

}  // namespace
}  // namespace ludmark
