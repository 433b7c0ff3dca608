#include "plc/connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <optional>

#include "fakes/fake_platform.h"
#include "fakes/fake_plc_client.h"
#include "plc/outcome.h"
#include "plc/plc_clock.h"
#include "report/result_writer.h"
#include "report/trace_log.h"
#include "support/output.h"

namespace ludmark {
namespace {

using Lines = std::vector<std::string>;

const std::string tracePath = "C:\\Sensors\\Profiler.Trc";

// Answers of the fake PLC, with the texts its library gives them.
const PlcAnswer connectionRefused{PlcStatus::Failed, "TCP : Connection refused"};
const PlcAnswer jobTimeout{PlcStatus::TimedOut, "CLI : Job Timeout"};

// A traced run in the Xml flavour, its client a fake PLC at 192.0.2.10, rack 0, slot 2.
struct PlcRun {
    PlcRun() {
        EXPECT_TRUE(openTrace(reporter, parseAreaRequest("Profiler.Prf Inputs,Strt=0,No=8"),
                              "C:\\Sensors"));
        profile.address = "192.0.2.10";
        profile.rack = 0;
        profile.slot = 2;
        session.client = std::make_unique<testing::FakePlcClient>(plc);
        plc.calls.clear();
    }

    // The trace's lines without their time stamps.
    Lines trace() const {
        return testing::traceMessages(platform.written(tracePath));
    }
    std::string output() const { return platform.output.str(); }

    testing::FakePlc plc;
    testing::FakePlatform platform;
    Reporter reporter{platform};
    PlcProfile profile;
    PlcSession session;
    bool connect() { return connectPlc(platform, reporter, profile, session); }
};

// An Xml error entry as the host reads it.
std::string xmlError(const std::string& text) {
    return "<Error>1</Error>\r\n<Text>" + text + "</Text>\r\n\r\n";
}

const Lines connectedTrace = {"SPS Unit Connection: OK",
                              "SPS Connected: 192.0.2.10 Rack=0, Slot=2", "PDU Requested = 480",
                              "PDU Negotiated = 240"};

Lines joined(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(Tsap, TakesFourHexadecimalDigitsAndCountsAnythingElseAsZero) {
    struct Case { std::string text; uint16_t value; };
    const Case cases[] = {
        {"1000", 0x1000},
        {"0200", 0x0200},
        {"ffff", 0xFFFF},
        {"$1a2B", 0x1A2B},
        {"10.0", 0x1000},    // the point counts 0
        {"G0F0", 0x00F0},    // so does a letter beyond F
        {"$1234F", 0x1234},  // "$" takes the next four characters only
        {"$$123", 0x0123},
        {"100", 0},
        {"10000", 0},
        {"$123", 0},
        {"$", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parseTsap(c.text), c.value) << c.text;
}

TEST(Connection, ConnectsAnS7ControllerAndTracesThePduLengths) {
    PlcRun run;
    EXPECT_TRUE(run.connect());
    EXPECT_EQ(run.plc.calls, (Lines{"connect 192.0.2.10 rack 0 slot 2 type 1", "connected",
                                    "pduLengths"}));
    EXPECT_EQ(run.trace(), joined({{"SPS Connection-Type: PG"}, connectedTrace}));
    EXPECT_EQ(run.output(), "");
    EXPECT_FALSE(run.reporter.errorReported);
    EXPECT_TRUE(run.platform.sleeps.empty());

    disconnectPlc(run.session);
    EXPECT_EQ(run.plc.calls.back(), "disconnect");
}

TEST(Connection, PassesTheConnectionTypeUnchangedAndNamesTheKnownOnes) {
    struct Case { uint16_t code; std::string traced; };
    const Case cases[] = {
        {1, "SPS Connection-Type: PG"},
        {2, "SPS Connection-Type: OP"},
        {3, "SPS Connection-Type: S7 Basic"},
        {0, "SPS Connection-Type: "},
        {7, "SPS Connection-Type: "},
    };
    for (const auto& c : cases) {
        PlcRun run;
        run.profile.connectionType = c.code;
        EXPECT_TRUE(run.connect());
        EXPECT_EQ(run.plc.calls.front(),
                  "connect 192.0.2.10 rack 0 slot 2 type " + std::to_string(c.code));
        EXPECT_EQ(run.trace().front(), c.traced);
    }
}

TEST(Connection, RetriesOnceWhenTheClientIsNotConnected) {
    const Lines retry = {"SPS Connection failed - Retry"};
    const Lines refused = {
        "SPS Unit Connection --> SPS TCP : Connection refused (192.0.2.10 port 102)"};
    struct Case {
        std::string what;
        std::deque<PlcAnswer> connectAnswers;
        std::deque<bool> connectedAnswers;  // empty: connected exactly after a Done connect
        bool connected;
        int attempts;
        Lines trace;            // stamped with the clock's time at the start
        Lines afterRetryPause;  // stamped 2 s later
    };
    const Case cases[] = {
        {"first fails, retry succeeds", {connectionRefused, {}}, {}, true, 2,
         {"SPS Connection-Type: PG"}, joined({retry, connectedTrace})},
        {"both fail", {connectionRefused, connectionRefused}, {}, false, 2,
         {"SPS Connection-Type: PG"}, joined({retry, refused})},
        {"done but not connected", {{}, {}}, {false}, true, 2, {"SPS Connection-Type: PG"},
         joined({retry, connectedTrace})},
        {"failed but connected", {connectionRefused}, {true}, false, 1,
         joined({{"SPS Connection-Type: PG"}, refused}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlcRun run;
        run.plc.connectAnswers = c.connectAnswers;
        run.plc.connectedAnswers = c.connectedAnswers;

        EXPECT_EQ(run.connect(), c.connected);
        const auto& calls = run.plc.calls;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "connect 192.0.2.10 rack 0 slot 2 type 1"),
                  c.attempts);
        EXPECT_EQ(run.platform.written(tracePath),
                  testing::traceLines(c.trace) + testing::traceLines(c.afterRetryPause, "12:34:58"));
        const bool retried = c.attempts == 2;
        EXPECT_EQ(run.platform.sleeps, retried ? std::vector<int>{2000} : std::vector<int>{});
        EXPECT_EQ(run.output(),
                  c.connected ? "" : xmlError("Unit Connection: SPS TCP : Connection refused "
                                              "(192.0.2.10 port 102)"));
        EXPECT_EQ(run.reporter.errorReported, !c.connected);
    }
}

TEST(Connection, ReachesALogoByItsTransportAddressesWithoutRetry) {
    PlcRun run;
    run.profile.plcType = "LOGO!";
    run.profile.localTsap = "10.00";
    run.profile.remoteTsap = "20.00";
    EXPECT_TRUE(run.connect());
    EXPECT_EQ(run.plc.calls, (Lines{"connect 192.0.2.10 tsaps 4096 8192", "pduLengths"}));
    EXPECT_EQ(run.trace(), (Lines{"SPS Unit Connection: OK",
                                  "SPS Connected: 192.0.2.10, LTsap=10.00, RTsap=20.00",
                                  "PDU Requested = 480", "PDU Negotiated = 240"}));

    PlcRun failing;
    failing.profile.plcType = "LOGO!";
    failing.profile.localTsap = "03.00";
    failing.profile.remoteTsap = "2.0";  // too short: TSAP 0, the library decides
    failing.plc.answers["connect"] = connectionRefused;
    EXPECT_FALSE(failing.connect());
    EXPECT_EQ(failing.plc.calls, (Lines{"connect 192.0.2.10 tsaps 768 0"}));
    EXPECT_EQ(failing.trace(),
              (Lines{"SPS Unit Connection --> SPS TCP : Connection refused (192.0.2.10 port 102)"}));
    EXPECT_TRUE(failing.platform.sleeps.empty());
    EXPECT_EQ(failing.output(),
              xmlError("Unit Connection: SPS TCP : Connection refused (192.0.2.10 port 102)"));
}

TEST(Connection, AFailedConnectionNamesTheAddressAndPortItTriedAfterTheLibrarysText) {
    // The client's answer, the profile's port setting and family, and what follows the step's
    // name in the error entry and in the trace.
    const std::string reset = "ISO : An error occurred during recv TCP : Connection reset by peer";
    const PlcAnswer resetByPeer{PlcStatus::NoFreeConnection, reset};
    const PlcAnswer badPdu{PlcStatus::ConnectionRefused, "ISO : Bad PDU format"};
    const std::string noFreeConnection = "the PLC has no free connection; ";
    const std::string typeAdvice =
        "write SPS-ConTyp.: OP (or S7 Basic) into the profile, or free a connection of the PLC";
    const std::string turnsAdvice =
        "free a connection of the PLC, or let PRTG run the PLC's sensors one at a time (the same "
        "Mutex Name in their settings)";
    struct Case {
        std::string what;
        PlcAnswer answer;
        std::optional<uint16_t> port;
        uint16_t connectionType;
        bool logo;
        std::string reported;  // after "Unit Connection: "
        std::string traced;    // after "SPS Unit Connection --> "
    };
    const Case cases[] = {
        {"refused at the S7 port", connectionRefused, {}, 1, false,
         "SPS TCP : Connection refused (192.0.2.10 port 102)",
         "SPS TCP : Connection refused (192.0.2.10 port 102)"},
        {"refused at the profile's port", connectionRefused, 10102, 1, false, "SPS TCP : Connection refused (192.0.2.10 port 10102)",
         "SPS TCP : Connection refused (192.0.2.10 port 10102)"},
        {"a LOGO!", badPdu, 1102, 1, true,
         "SPS ISO : Bad PDU format (192.0.2.10 port 1102): the PLC refused the connection; check "
         "SPS-Rack... and SPS-Slot... (S7-300: 0 and 2, S7-1200/1500: 0 and 1), for a LOGO! "
         "SPS-Local.. and SPS-Remote.",
         "SPS ISO : Bad PDU format (192.0.2.10 port 1102)"},
        {"the library's own failure", {PlcStatus::Failed, "Library Error (-1)"}, {}, 1, false,
         "SPS Library Error (-1) (192.0.2.10 port 102)",
         "SPS Library Error (-1) (192.0.2.10 port 102)"},
        // No free connection: another connection type helps only a profile that takes a PG's.
        {"no free connection as PG", resetByPeer, {}, 1, false,
         "SPS " + reset + " (192.0.2.10 port 102): " + noFreeConnection + typeAdvice,
         "SPS " + reset + " (192.0.2.10 port 102)"},
        {"no free connection as OP", resetByPeer, {}, 2, false,
         "SPS " + reset + " (192.0.2.10 port 102): " + noFreeConnection + turnsAdvice,
         "SPS " + reset + " (192.0.2.10 port 102)"},
        {"no free connection as S7 Basic", resetByPeer, {}, 3, false,
         "SPS " + reset + " (192.0.2.10 port 102): " + noFreeConnection + turnsAdvice,
         "SPS " + reset + " (192.0.2.10 port 102)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlcRun run;
        run.profile.connection.port = c.port;
        run.profile.connectionType = c.connectionType;
        if (c.logo) run.profile.plcType = "LOGO!";
        run.plc.answers["connect"] = c.answer;
        EXPECT_FALSE(run.connect());
        EXPECT_EQ(run.output(), xmlError("Unit Connection: " + c.reported));
        // The S7 way retries after a pause, which moves the clock on; a LOGO! gets no retry.
        const std::string stamp = c.logo ? "12:34:56" : "12:34:58";
        EXPECT_TRUE(run.platform.written(tracePath).ends_with(
            testing::traceLines({"SPS Unit Connection --> " + c.traced}, stamp)))
            << run.platform.written(tracePath);
    }
}

TEST(Connection, EveryAttemptCarriesTheProfilesConnectionSettings) {
    for (const bool logo : {false, true}) {
        PlcRun run;
        run.profile.connection = {10102, 2500, false};
        if (logo) run.profile.plcType = "LOGO!";
        run.plc.connectAnswers = {connectionRefused, {}};
        run.connect();
        const std::string settings = " port 10102 timeout 2500 ping off";
        const Lines expected =
            logo ? Lines{"connect 192.0.2.10 tsaps 0 0" + settings}  // a LOGO! gets no retry
                 : Lines{"connect 192.0.2.10 rack 0 slot 2 type 1" + settings, "connected",
                         "connect 192.0.2.10 rack 0 slot 2 type 1" + settings, "pduLengths"};
        EXPECT_EQ(run.plc.calls, expected) << (logo ? "LOGO!" : "S7");
    }
}

TEST(Connection, TracesTheGivenConnectionSettingsInOneLine) {
    struct Case { ConnectionSettings settings; Lines trace; };
    const Case cases[] = {
        {{}, {}},
        {{10102, {}, {}}, {"SNS Connection: Port=10102"}},
        {{{}, 100, {}}, {"SNS Connection: Timeout=100 ms"}},
        {{{}, {}, true}, {"SNS Connection: Ping=on"}},
        {{102, 60000, false}, {"SNS Connection: Port=102, Timeout=60000 ms, Ping=off"}},
    };
    for (const auto& c : cases) {
        PlcRun run;
        run.profile.connection = c.settings;
        traceConnectionSettings(run.reporter, run.profile);
        EXPECT_EQ(run.trace(), c.trace);
        EXPECT_TRUE(run.plc.calls.empty());
    }
}

TEST(Connection, OnlyTheExactTypeLogoTakesTheLogoWay) {
    for (const std::string type : {"logo!", "LOGO", " LOGO!", "S7-300", ""}) {
        PlcRun run;
        run.profile.plcType = type;
        EXPECT_TRUE(run.connect());
        EXPECT_EQ(run.plc.calls.front(), "connect 192.0.2.10 rack 0 slot 2 type 1") << type;
    }
}

TEST(Connection, ChecksOutcomesIntoTraceAndErrorEntries) {
    struct Case {
        PlcAnswer answer;
        PlcStep step;
        Lines trace;
        std::string output;
    };
    const Case cases[] = {
        {{}, PlcStep::RangeRead, {"SPS  Inputs-Read : OK"}, ""},
        {{PlcStatus::Failed, "Library Error (-1)"}, PlcStep::RangeRead,
         {"SPS Inputs-Read --> SPS Library Error (-1)"},
         xmlError("Inputs-Read: SPS Library Error (-1)")},
        {{PlcStatus::OutOfRange, "CPU : Address out of range"}, PlcStep::RangeRead,
         {"SPS Inputs-Read --> SPS CPU : Address out of range"},
         xmlError("Inputs-Read: SPS CPU : Address out of range: the range reaches past the end of "
                  "the memory or data block; correct Strt= and No=")},
        // the advice follows the status, whatever the library's words
        {{PlcStatus::OutOfRange, "LIB : Error getting text"}, PlcStep::RangeRead,
         {"SPS Inputs-Read --> SPS LIB : Error getting text"},
         xmlError("Inputs-Read: SPS LIB : Error getting text: the range reaches past the end of "
                  "the memory or data block; correct Strt= and No=")},
        // a status without the library's text is told by the status's own
        {{PlcStatus::NoSuchItem, ""}, PlcStep::RangeRead,
         {"SPS Inputs-Read --> SPS no such data block"},
         xmlError("Inputs-Read: SPS no such data block: the PLC has no such data block; check its "
                  "number")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.text);
        PlcRun run;
        EXPECT_EQ(checkOutcome(run.reporter, c.answer, " Inputs-Read ", c.step), c.answer.done());
        EXPECT_EQ(run.trace(), c.trace);
        EXPECT_EQ(run.output(), c.output);
        EXPECT_EQ(run.reporter.errorReported, !c.answer.done());
    }
}

TEST(Connection, TracesThePlcClockInShortFormats) {
    struct Case {
        std::string what; PlcAnswer answer; bool stillConnected; PlcDateTime clock;
        std::string traced; Lines calls; PlcStatus lostConnection;
    };
    const Lines clockOnly{"readClock"};
    const Lines clockAndConnection{"readClock", "connected"};
    const Case cases[] = {
        {"read", {}, true, {2021, 3, 5, 7, 5, 9}, "PDU Date/Time: 05.03.21 07:05", clockOnly,
         PlcStatus::Done},
        {"late in the day", {}, true, {1999, 12, 31, 23, 59, 59}, "PDU Date/Time: 31.12.99 23:59",
         clockOnly, PlcStatus::Done},
        // A failed read leaves the zero date/time and reports nothing.
        {"failed", jobTimeout, true, {2021, 3, 5, 7, 5, 9}, "PDU Date/Time: 30.12.99 00:00",
         clockAndConnection, PlcStatus::Done},
        // A failed read that closed the connection leaves its answer to the request after it.
        {"failed and lost the connection", jobTimeout, false, {2021, 3, 5, 7, 5, 9},
         "PDU Date/Time: 30.12.99 00:00", clockAndConnection, PlcStatus::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlcRun run;
        run.plc.clock = c.clock;
        run.plc.answers["readClock"] = c.answer;
        run.plc.connectedAnswers = {c.stillConnected};
        EXPECT_TRUE(readPlcClock(run.reporter, run.session));
        EXPECT_EQ(run.trace(), Lines{c.traced});
        EXPECT_EQ(run.plc.calls, c.calls);
        EXPECT_EQ(run.output(), "");
        EXPECT_FALSE(run.reporter.errorReported);
        EXPECT_EQ(run.session.lostConnection.status, c.lostConnection);
    }
}

TEST(Connection, AFailureDuringTheClockReadAbortsTheRun) {
    PlcRun run;
    openResultDocument(run.reporter);
    traceLine(run.reporter, "SPS Starting Connection...");
    run.plc.clockFailure = "the library failed";

    EXPECT_FALSE(readPlcClock(run.reporter, run.session));
    EXPECT_EQ(run.output(), "\r\n<Prtg>\r\n<Error>1</Error>\r\n"
                            "<Text>Error 1008: SPS Date/Time failed...</Text>\r\n\r\n</Prtg>\r\n");
    EXPECT_EQ(run.platform.written(tracePath),
              testing::traceLines({"SPS Starting Connection...",
                                   "SPS Error 1008: SPS Date/Time failed...",
                                   "SPS Ending Connection..."}));
    EXPECT_EQ(run.plc.calls, (Lines{"readClock", "disconnect", "release"}));
    EXPECT_EQ(run.session.client, nullptr);
    EXPECT_FALSE(run.reporter.trace.on());
    EXPECT_EQ(run.reporter.trace.file, nullptr);
    EXPECT_TRUE(run.reporter.errorReported);
}

}  // namespace
}  // namespace ludmark
