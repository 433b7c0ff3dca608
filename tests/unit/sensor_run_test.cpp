// Whole runs in-process: the fake platform stands in for Windows (C:\ paths, the path file, the
// clock, the sleep) and the fake client for the PLC, so every ending of a run is compared byte
// for byte on standard output and in the trace.

#include "run/sensor_run.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/failures.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_plc_client.h"
#include "support/output.h"

namespace ludmark {
namespace {

using testing::crlfLines;
using testing::traceLines;

const std::string plantProfile =
    "IP-Addr....: 192.0.2.10\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "SPS-Type...: S7 - 300\r\n"
    "SPS-Profile: Plant\r\n"
    "Description: Boiler room\r\n"
    "* DB10: Setpoints\r\n";

// The trace of a Profiler.Prf run: the profile's name with .Trc, in the home directory.
const std::string tracePath = "C:\\Sensors\\Profiler.Trc";

// A home directory C:\Sensors that is the start directory, holding the program and profiles.
struct SensorHarness {
    // The program file is what makes C:\Sensors the home directory. Erasing it sends the run to
    // C:\Prtg_Path.Txt, as the early-error cases do.
    SensorHarness() {
        platform.files["C:\\Sensors\\Ludmark.exe"] = "";
        platform.files["C:\\Sensors\\Plant.Prf"] = plantProfile;
        platform.files["C:\\Sensors\\Profiler.Prf"] = plantProfile;
        // The bytes every area read answers with. The first test expects them hex-dumped in the
        // trace.
        plc.areaBytes = {0x53, 0x37, 0x2D, 0x33, 0x30, 0x30, 0x20, 0x43};
    }

    // The factory is installed at each run so that it captures this harness. It ignores the
    // protocol, and clientsMade lets tests prove that a run ended before any client was made.
    RunOutcome run(const std::vector<std::string>& arguments) {
        session.makeClient = [this](PlcProtocol, std::string&) {
            ++clientsMade;
            return std::make_unique<testing::FakePlcClient>(plc);
        };
        return runSensor(platform, reporter, session, arguments);
    }
    std::string output() const { return platform.output.str(); }
    std::string trace() const { return platform.written(tracePath); }

    testing::FakePlatform platform;
    testing::FakePlc plc;
    int clientsMade = 0;
    // Declared after platform because members are built in declaration order and the reporter is
    // built on the platform.
    Reporter reporter{platform};
    PlcSession session;
};

// The trace of a traced run of Profiler.Prf with Inputs,Strt=0,No=8, up to the clock read. The
// Params line holds that request and the profile's SPS-Profile, so a test comparing with it must
// run exactly that.
const std::string connectedTrace =
    traceLines({std::string("SNS Ludmark Ver ") + programVersion + " / 18.01.22", "SNS Params: Plant Inputs,Strt=0,No=8",
                "SNS IP=192.0.2.10,SPS=S7-300", "SPS Starting Connection...",
                "SPS Connection-Type: PG", "SPS Unit Connection: OK",
                "SPS Connected: 192.0.2.10 Rack=0, Slot=2", "PDU Requested = 480",
                "PDU Negotiated = 240", "PDU Date/Time: 05.03.21 07:05"});

// A traced read of eight input bytes. The test checks the document's two channels, the trace from
// the identity lines through the hex dump to the disconnect, the exact order of the PLC calls, the
// trace closed at the end, and no pause.
TEST(SensorRun, ReadsAnAreaAndReportsItInTheXmlDocumentAndTheTrace) {
    SensorHarness run;
    run.run({"Profiler.Prf", "Inputs,Strt=0,No=8"});

    EXPECT_EQ(run.output(),
              crlfLines({"", "<Prtg>", "", "<Result><Channel>Start at position</Channel>",
                         "<Value>0</Value></Result>", "", "<Result><Channel>Data-Bytes read</Channel>",
                         "<Unit>Custom</Unit>", "<CustomUnit>Bytes</CustomUnit>",
                         "<Value>8</Value></Result>", "",
                         "<Text>(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8</Text>", "",
                         "</Prtg>", ""}));
    EXPECT_EQ(run.trace(),
              connectedTrace +
                  traceLines({"SPS Get Inputs: Start=0, Items=8, Size=8", "SPS Inputs-Read: OK",
                              "SPS Data-Bytes read: 8 Bytes",
                              "DMP 53 37 2D 33 30 30 20 43  .. .. .. .. .. ..",
                              "SPS Ending Connection..."}));
    // pduLengths and readClock come between connecting and the read, and disconnect comes before
    // release.
    EXPECT_EQ(run.plc.calls,
              (std::vector<std::string>{"make", "connect 192.0.2.10 rack 0 slot 2 type 1",
                                        "connected", "pduLengths", "readClock", "readRange I 0 8",
                                        "disconnect", "release"}));
    EXPECT_FALSE(run.reporter.trace.on());
    // A first connect that succeeds costs no pause; compare the 2000 ms of the retry below.
    EXPECT_TRUE(run.platform.sleeps.empty());
}

// SPS-Port and SPS-Ping are traced as one settings line just before the connection starts, and are
// passed to connect as port and ping.
TEST(SensorRun, ConnectionSettingsAreTracedBeforeTheConnectionAndGoWithIt) {
    SensorHarness run;
    run.platform.files["C:\\Sensors\\Profiler.Prf"] =
        plantProfile + "SPS-Port...: 10102\r\nSPS-Ping...: off\r\n";
    run.run({"Profiler.Prf", "Inputs,Strt=0,No=8"});

    std::string expectedTrace = connectedTrace;
    const std::string starting = traceLines({"SPS Starting Connection..."});
    // Splices the settings line into the shared trace in front of its starting line.
    expectedTrace.insert(expectedTrace.find(starting),
                         traceLines({"SNS Connection: Port=10102, Ping=off"}));
    EXPECT_TRUE(run.trace().starts_with(expectedTrace)) << run.trace();
    EXPECT_EQ(std::vector<std::string>(run.plc.calls.begin(), run.plc.calls.begin() + 2),
              (std::vector<std::string>{
                  "make", "connect 192.0.2.10 rack 0 slot 2 type 1 port 10102 ping off"}));
    EXPECT_NE(run.output().find("<Text>(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8</Text>"),
              std::string::npos);
}

// The closing text joins the description, the memory read and the request. A DataBase read adds "
// / " and the block's description from the profile's "* DB10:" line.
TEST(SensorRun, ClosingMessageNamesTheRequest) {
    struct Case { std::vector<std::string> arguments; std::string message; };
    const Case cases[] = {
        {{"Plant.Prf", "DBase=10,Strt=0,No=16"},
         "(SPS) Boiler room: DBase-Reading: DBase=10,Strt=0,No=16"},
        {{"Plant.Prf", "DataBase,DbNo=10"},
         "(SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints"},
        // No description line for the block: the message ends in the slash, its blank trimmed.
        {{"Plant.Prf", "DataBase,DbNo=11"}, "(SPS) Boiler room: DB-Reading: DataBase,DbNo=11 /"},
        {{"Plant.Prf", "Markers,No=2"}, "(SPS) Boiler room: Markers-Reading: Markers,No=2"},
    };
    for (const auto& c : cases) {
        SensorHarness run;
        run.run(c.arguments);
        // Matched with its line breaks, the blank line and </Prtg>, so the message must be the
        // document's last text.
        EXPECT_NE(run.output().find("\r\n<Text>" + c.message + "</Text>\r\n\r\n</Prtg>\r\n"),
                  std::string::npos)
            << c.arguments[1] << "\n" << run.output();
    }
}

// Output-Form in Ludmark.Ini picks the line format of the whole output. Outputs,Strt=0 without No=
// reads four bytes, as the sixth PLC call shows.
TEST(SensorRun, LineFlavoursComeFromTheIniOfTheHomeDirectory) {
    struct Case { std::string ini; std::string expected; };
    const Case cases[] = {
        {"Output-Form: Statistic\r\n",
         crlfLines({"Message.Start_at_position: Start at position (#)",
                    "Statistic.Start_at_position: 0", "",
                    "Message.Data-Bytes_read: Data-Bytes read (Bytes)", "Statistic.Data-Bytes_read: 4",
                    "", "# (SPS) Boiler room: Outputs-Reading: Outputs,Strt=0", ""})},
        {"Output-Form: Context\r\n",
         crlfLines({"ConText.Start_at_position 0, <Start at position (#)>",
                    "ConText.Data-Bytes_read 4, <Data-Bytes read (Bytes)>",
                    "# (SPS) Boiler room: Outputs-Reading: Outputs,Strt=0", ""})},
    };
    for (const auto& c : cases) {
        SensorHarness run;
        run.platform.files["C:\\Sensors\\Ludmark.Ini"] = c.ini;
        run.run({"Plant.Prf", "Outputs,Strt=0"});
        EXPECT_EQ(run.output(), c.expected) << c.ini;
        EXPECT_EQ(run.plc.calls.at(5), "readRange Q 0 4");
    }
}

// Each case breaks one input the run checks before the connection. No client may be made, no trace
// file created, and the document holds only the error. With Output-Form Statistic the error stands
// alone without the XML.
TEST(SensorRun, EarlyErrorsEndTheRunBeforeThePlcIsContacted) {
    struct Case {
        std::string name;
        std::function<void(SensorHarness&)> arrange;
        std::vector<std::string> arguments;
        std::string output;
    };
    // Early endings open directly with <Prtg>, with no blank line before it, unlike the documents
    // of runs that reached the PLC.
    auto xmlError = [](const std::string& text) {
        return crlfLines({"<Prtg>", "", "<Error>1</Error>", "<Text>" + text + "</Text>", "", "</Prtg>"});
    };
    const Case cases[] = {
        {"no path file", [](SensorHarness& run) { run.platform.files.erase("C:\\Sensors\\Ludmark.exe"); },
         {"Plant.Prf"}, xmlError("Error 1002: File \"C:\\Prtg_Path.Txt\" not found")},
        {"path file without a colon",
         [](SensorHarness& run) {
             run.platform.files.erase("C:\\Sensors\\Ludmark.exe");
             run.platform.files["C:\\Prtg_Path.Txt"] = "\\\\server\\share\r\n";
         },
         {"Plant.Prf"}, xmlError("Error 1003: Invalid Path within Prtg_Path.Txt found")},
        {"no candidate qualifies",
         [](SensorHarness& run) {
             run.platform.files.erase("C:\\Sensors\\Ludmark.exe");
             run.platform.files["C:\\Prtg_Path.Txt"] = "D:\\Tools";
         },
         {"Plant.Prf"}, xmlError("Error 1004: Invalid Starting-Path -")},
        {"missing profile", [](SensorHarness&) {}, {"Boiler.Prf", "Inputs"},
         xmlError("Error 1006: Profile C:\\Sensors\\Boiler.Prf missing...")},
        {"no arguments", [](SensorHarness&) {}, {}, xmlError("Error 1006: Profile C:\\Sensors\\ missing...")},
        {"missing profile, Statistic flavour",
         [](SensorHarness& run) { run.platform.files["C:\\Sensors\\Ludmark.Ini"] = "Output-Form: Statistic"; },
         {"Boiler.Prf"}, crlfLines({"Error 1006: Profile C:\\Sensors\\Boiler.Prf missing..."})},
        {"profile without a slot",
         [](SensorHarness& run) { run.platform.files["C:\\Sensors\\Plant.Prf"] = "IP-Addr....: 1\nSPS-Rack...: 0\n"; },
         {"Plant.Prf"}, xmlError("Error 1007: Profile Parameters invalid...")},
        {"connection setting out of range",
         [](SensorHarness& run) { run.platform.files["C:\\Sensors\\Plant.Prf"] += "SPS-Timeout: 99\r\n"; },
         {"Plant.Prf"}, xmlError("Error 1011: SPS-Timeout 99 invalid, allowed: 100 to 60000 ms...")},
    };
    for (const auto& c : cases) {
        SensorHarness run;
        c.arrange(run);
        run.run(c.arguments);
        EXPECT_EQ(run.output(), c.output) << c.name;
        EXPECT_EQ(run.clientsMade, 0) << c.name;
        EXPECT_FALSE(run.platform.wasCreated(tracePath)) << c.name;
    }
}

// With the current directory elsewhere, the path file naming drive C: leads the run to the home
// folder below that drive. The trace is written there, and the output stays XML although the ini
// asks for Context.
TEST(SensorRun, HomeDirectoryFoundThroughThePathFileWritesXmlWhateverTheIniSays) {
    SensorHarness run;
    run.platform.currentDir = "C:\\Elsewhere";
    run.platform.files["C:\\Prtg_Path.Txt"] = "C:";
    const std::string home = "C:\\PRTG Network Monitor\\Custom Sensors\\ExeXml";
    run.platform.files[home + "\\Ludmark.exe"] = "";
    run.platform.files[home + "\\Ludmark.Ini"] = "Output-Form: Context\r\n";
    run.platform.files[home + "\\Profiler.Prf"] = plantProfile;

    run.run({"Profiler.Prf", "Inputs,Strt=0,No=8"});

    EXPECT_TRUE(run.platform.wasCreated(home + "\\Profiler.Trc"));
    EXPECT_TRUE(run.output().starts_with("\r\n<Prtg>\r\n"));
    EXPECT_NE(run.platform.written(home + "\\Profiler.Trc").find("SPS Ending Connection..."),
              std::string::npos);
}

// A traced run whose profile lacks IP-Addr still creates the trace file, but writes only the error
// line to it and makes no client.
TEST(SensorRun, TracedRunThatEndsInTheProfileTracesOnlyWhatFailed) {
    SensorHarness run;
    run.platform.files["C:\\Sensors\\Profiler.Prf"] =
        "Description: no address\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n";
    run.run({"Profiler.Prf", "Inputs"});
    EXPECT_TRUE(run.platform.wasCreated(tracePath));
    EXPECT_EQ(run.trace(), traceLines({"SNS Error 1007: IP-Addr.... is missing: no line begins "
                                       "\"IP-Addr....: \""}));
    EXPECT_EQ(run.clientsMade, 0);

    // Error 1011 leaves the trace empty.
    SensorHarness port;
    port.platform.files["C:\\Sensors\\Profiler.Prf"] = plantProfile + "SPS-Port...: 0\r\n";
    port.run({"Profiler.Prf", "Inputs"});
    EXPECT_TRUE(port.platform.wasCreated(tracePath));
    EXPECT_EQ(port.trace(), "");
}

// When the trace file cannot be created, the run writes one line to standard output, pauses 1000
// ms and makes no client.
TEST(SensorRun, TraceFileThatCannotBeCreatedEndsTheRunWithItsOneLine) {
    SensorHarness run;
    run.platform.files["C:\\Sensors\\Ludmark.Ini"] = "Output-Form: Statistic\r\n";
    run.platform.uncreatable.insert(tracePath);
    run.run({"Profiler.Prf", "Inputs,No=8"});
    EXPECT_EQ(run.output(), "* Trace-File failed...\r\n");
    EXPECT_EQ(run.platform.sleeps, std::vector<int>{1000});
    EXPECT_EQ(run.clientsMade, 0);
}

// Both connect attempts fail and connected reports false. The document carries only the error,
// with the address and port 102 (no SPS-Port line). Because no connection stood, disconnect is
// never called, but release is.
TEST(SensorRun, FailedConnectionLeavesOnlyItsErrorEntryInTheDocument) {
    SensorHarness run;
    const PlcAnswer unreachable{PlcStatus::Failed, "TCP : Unreachable peer"};
    run.plc.connectAnswers = {unreachable, unreachable};
    run.plc.connectedAnswers = {false};
    run.run({"Profiler.Prf", "Inputs,Strt=0,No=8"});

    EXPECT_EQ(run.output(), crlfLines({"", "<Prtg>", "<Error>1</Error>",
                                       "<Text>Unit Connection: SPS TCP : Unreachable peer "
                                       "(192.0.2.10 port 102)</Text>", "",
                                       "", "</Prtg>", ""}));
    // The retry's pause of 2 s moves the clock on.
    EXPECT_TRUE(run.trace().ends_with(
        traceLines({"SPS Connection-Type: PG"}) +
        traceLines({"SPS Connection failed - Retry",
                    "SPS Unit Connection --> SPS TCP : Unreachable peer (192.0.2.10 port 102)",
                    "SPS Ending Connection..."},
                   "12:34:58")));
    EXPECT_EQ(run.platform.sleeps, std::vector<int>{2000});
    EXPECT_EQ(std::count(run.plc.calls.begin(), run.plc.calls.end(), "disconnect"), 0);
    EXPECT_EQ(run.plc.calls.back(), "release");
}

// NoSuchItem on the block upload adds advice to the error text, and disconnect still comes just
// before release.
TEST(SensorRun, FailedReadReportsItsErrorWithoutChannelsOrClosingMessage) {
    SensorHarness run;
    run.plc.answers["uploadBlock"] = {PlcStatus::NoSuchItem, "CPU : Item not available"};
    run.run({"Plant.Prf", "DataBase,DbNo=10"});

    EXPECT_EQ(run.output(), crlfLines({"", "<Prtg>", "<Error>1</Error>",
                                       "<Text>DB-Get: SPS CPU : Item not available: the PLC "
                                       "has no such data block; check its number</Text>",
                                       "", "",
                                       "</Prtg>", ""}));
    EXPECT_EQ(run.plc.calls.end()[-2], "disconnect");
}

// A profile name alone, or followed only by empty or blank words, reports the missing request with
// an example built on the profile's own name. No read of the default four input bytes is sent.
TEST(SensorRun, ParametersThatNameTheProfileAloneSayThatTheRequestIsMissing) {
    const std::string missing = "SPS Area request missing: the parameters name the profile alone; "
                                "write the request after its name, e.g. ";
    struct Case { std::vector<std::string> arguments; std::string text; };
    const Case cases[] = {
        {{"Plant.Prf"}, missing + "Plant.Prf Inputs,Strt=0,No=8"},
        {{"Profiler.Prf", "", " \t"}, missing + "Profiler.Prf Inputs,Strt=0,No=8"},
        // A second word is a request, whatever it names.
        {{"Plant.Prf", "Plant.Prf"},
         "-Read: SPS Area request \"Plant.Prf\" selects no memory: use Inputs, Outputs, Markers "
         "(flags), DBase=n or DataBase, followed by a comma, e.g. Inputs,Strt=0,No=8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        SensorHarness run;
        EXPECT_EQ(run.run(c.arguments), RunOutcome::InputError);
        EXPECT_EQ(run.output(), crlfLines({"", "<Prtg>", "<Error>1</Error>", "<Text>" + c.text + "</Text>",
                                           "", "", "</Prtg>", ""}));
        EXPECT_EQ(std::count(run.plc.calls.begin(), run.plc.calls.end(), "readRange I 0 4"), 0);
    }

    // In a traced run the same ending follows the clock read, so the connection is made before the
    // request is checked and is still ended.
    SensorHarness traced;
    traced.run({"Profiler.Prf"});
    EXPECT_TRUE(traced.trace().ends_with(
        traceLines({"PDU Date/Time: 05.03.21 07:05",
                    "SPS Read --> " + missing + "Profiler.Prf Inputs,Strt=0,No=8",
                    "SPS Ending Connection..."})))
        << traced.trace();
}

TEST(SensorRun, LogoIsConnectedByItsTsapsAndHasNoClockRead) {
    SensorHarness run;
    run.platform.files["C:\\Sensors\\Profiler.Prf"] =
        "IP-Addr....: 192.0.2.20\nSPS-Rack...: 0\nSPS-Slot...: 0\nSPS-Type...: LOGO!\n"
        "SPS-Local..: 10.00\nSPS-Remote.: 20.00\nSPS-Profile: Logo\nDescription: Pump house\n";
    run.run({"Profiler.Prf", "Markers,Strt=0,No=2"});

    EXPECT_EQ(run.plc.calls,
              (std::vector<std::string>{"make", "connect 192.0.2.20 tsaps 4096 8192", "pduLengths",
                                        "readRange M 0 2", "disconnect", "release"}));
    EXPECT_EQ(run.trace().find("PDU Date/Time"), std::string::npos);
    EXPECT_NE(run.trace().find(traceLines({"SPS Connected: 192.0.2.20, LTsap=10.00, RTsap=20.00"})),
              std::string::npos);
    EXPECT_NE(run.output().find("<Text>(SPS) Pump house: Markers-Reading: Markers,Strt=0,No=2</Text>"),
              std::string::npos);
}

// A failed clock read ends in error 1008 after the PDU lines. The run still disconnects and
// releases, and the trace is closed.
TEST(SensorRun, FailureDuringTheClockReadAbortsTheRun) {
    SensorHarness run;
    run.plc.clockFailure = "clock record unreadable";
    run.run({"Profiler.Prf", "Inputs,Strt=0,No=8"});

    EXPECT_EQ(run.output(), crlfLines({"", "<Prtg>", "<Error>1</Error>",
                                       "<Text>Error 1008: SPS Date/Time failed...</Text>", "", "</Prtg>"}));
    EXPECT_TRUE(run.trace().ends_with(traceLines(
        {"PDU Negotiated = 240", "SPS Error 1008: SPS Date/Time failed...", "SPS Ending Connection..."})));
    EXPECT_EQ(run.plc.calls.end()[-2], "disconnect");
    EXPECT_EQ(run.plc.calls.back(), "release");
    EXPECT_FALSE(run.reporter.trace.on());
}

// A profile value that does not convert throws ConversionError out of runSensor before anything
// reaches standard output. The message quotes the text as it stood.
TEST(SensorRun, UncaughtConversionFailuresLeaveStandardOutputEmpty) {
    struct Case { std::string rack; std::vector<std::string> arguments; std::string quoted; bool traced; };
    const Case cases[] = {
        {"A", {"Profiler.Prf", "Inputs"}, "'A'", false},
        // Blanks after the number are left out, but not what follows them.
        {"0 x", {"Profiler.Prf", "Inputs"}, "'0 x'", false},
        {" \t0", {"Profiler.Prf", "Inputs"}, "' \t0'", false},
        // The count fails after the identity lines; the PLC is never contacted.
        {"0", {"Profiler.Prf", "Inputs,No=x"}, "'x'", true},
    };
    for (const auto& c : cases) {
        SensorHarness run;
        run.platform.files["C:\\Sensors\\Profiler.Prf"] =
            "IP-Addr....: 192.0.2.10\nSPS-Rack...: " + c.rack + "\nSPS-Slot...: 2\n";
        try {
            run.run(c.arguments);
            ADD_FAILURE() << "no failure for rack '" << c.rack << "'";
        } catch (const ConversionError& failure) {
            EXPECT_EQ(std::string(failure.what()), c.quoted + " is not a valid integer value");
        }
        EXPECT_EQ(run.output(), "");
        // Only the request count's failure comes after the client is made, which leaves the single
        // "make" call.
        EXPECT_EQ(run.plc.calls, c.traced ? std::vector<std::string>{"make"}
                                          : std::vector<std::string>{});
        // None of the cases gets as far as tracing the connection type.
        EXPECT_EQ(run.trace().find("SPS Connection-Type"), std::string::npos);
    }
}

// runSensor's outcome names the stage of the first error. The outcome is Read for a finished read,
// InputError for the profile, path file, trace file or request, and PlcError for connecting,
// reading or the clock.
TEST(SensorRun, ReturnsWhereTheRunsFirstErrorLayAndExitsWithZeroInTodaysFormats) {
    const PlcAnswer connectionRefused{PlcStatus::Failed, "TCP : Connection refused"};
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void(SensorHarness&)> arrange;
        RunOutcome outcome;
    };
    const auto nothing = [](SensorHarness&) {};
    const Case cases[] = {
        {"a read", {"Plant.Prf", "Inputs,No=8"}, nothing, RunOutcome::Read},
        {"a whole block", {"Plant.Prf", "DataBase,DbNo=10"}, nothing, RunOutcome::Read},
        {"no such profile", {"Missing.Prf", "Inputs"}, nothing, RunOutcome::InputError},
        {"no path file", {"Plant.Prf", "Inputs"},
         [](SensorHarness& run) { run.platform.currentDir = "C:\\Elsewhere"; },
         RunOutcome::InputError},
        {"a profile without its address", {"Plant.Prf", "Inputs"},
         [](SensorHarness& run) { run.platform.files["C:\\Sensors\\Plant.Prf"] = "SPS-Rack...: 0\n"; },
         RunOutcome::InputError},
        {"no trace file", {"Profiler.Prf", "Inputs"},
         [](SensorHarness& run) { run.platform.uncreatable.insert(tracePath); },
         RunOutcome::InputError},
        {"a request that selects no memory", {"Plant.Prf", "Flags,No=8"}, nothing,
         RunOutcome::InputError},
        {"a block range without DBase=", {"Plant.Prf", "DB10,No=8"}, nothing,
         RunOutcome::InputError},
        {"no connection", {"Plant.Prf", "Inputs,No=8"},
         [&](SensorHarness& run) { run.plc.answers["connect"] = connectionRefused; },
         RunOutcome::PlcError},
        {"a refused read", {"Plant.Prf", "Inputs,No=8"},
         [&](SensorHarness& run) { run.plc.answers["readRange"] = connectionRefused; },
         RunOutcome::PlcError},
        {"the clock read failing", {"Plant.Prf", "Inputs,No=8"},
         [](SensorHarness& run) { run.plc.clockFailure = "the library failed"; },
         RunOutcome::PlcError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SensorHarness run;
        c.arrange(run);
        const RunOutcome outcome = run.run(c.arguments);
        EXPECT_EQ(outcome, c.outcome);
        // PRTG reads the result whatever the outcome: every ending the run foresees exits with 0.
        EXPECT_EQ(run.reporter.format->exitStatus(outcome), 0);
    }
    // A failure no stage caught keeps today's exit status.
    SensorHarness run;
    // failure() gives the exit status for a ConversionError's text that reached the top.
    EXPECT_EQ(run.reporter.format->failure("'x' is not a valid integer value"), 1);
}

// A Values run of two channels in two memories.
struct ValuesHarness : SensorHarness {
    ValuesHarness() {
        platform.files["C:\\Sensors\\Plant.Prf"] =
            plantProfile + "Channel....: IW2:INT 'Pressure'\r\nChannel....: DB10.DBX1.0 'Pump'\r\n";
        plc.memories = {{"I", {0, 1, 2, 3}}, {"DB10", {0, 1}}};
    }

    // The value of the result channel named "Read time"; XPath's string() gives "" when that
    // channel is absent.
    std::string readTime() const {
        return testing::evaluateXml(output(), "string(/Prtg/Result[Channel='Read time']/Value)");
    }
};

TEST(SensorRun, ValuesTimesTheReadFromTheStartOfTheConnection) {
    // The retry's pause of 2 s lies inside; the clock moves 5 ms at each look besides.
    ValuesHarness run;
    run.platform.steadyStep = 5;
    run.plc.connectAnswers = {{PlcStatus::Failed, "TCP : Connection refused"}, {}};
    run.run({"Plant.Prf", "Values"});
    // 2005 is the 2000 ms retry pause plus one 5 ms step of the steady clock between the two looks
    // that bound the read.
    EXPECT_EQ(run.readTime(), "2005");
    EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Result[3]/Value)"), "515");
    EXPECT_EQ(run.reporter.outcome, RunOutcome::Read);
}

// An untraced Values run spends the clock's round trip on the CPU's mode.
TEST(SensorRun, ValuesAfterAModeReadThatLostTheConnectionSendsNoRequest) {
    ValuesHarness run;
    // a receive time-out: the client closes the connection
    run.plc.answers["readSystemList"] = {PlcStatus::TimedOut, "ISO : receive timed out"};
    // connected reports true once, then false, so the timed-out mode read leaves the run without a
    // connection.
    run.plc.connectedAnswers = {true, false};
    run.run({"Plant.Prf", "Values"});
    // Neither an item read nor the clock read follows the lost connection.
    EXPECT_TRUE(std::none_of(run.plc.calls.begin(), run.plc.calls.end(), [](const std::string& call) {
        return call.starts_with("readItems") || call == "readClock";
    }));
    EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Text)"),
              "Values-Read: SPS ISO : receive timed out");
    EXPECT_EQ(run.reporter.outcome, RunOutcome::PlcError);
}

// The mode list's one record with the bzu-id `mode` (the requested mode in its low bits).
SystemList modeList(uint8_t mode) {
    return {20, 1, {0x43, 0x02, 0xFF, mode, 0, 0, 0, 0, 0, 0, 0, 0,
                    0x26, 0x12, 0x16, 0x10, 0x15, 0x02, 0x85, 0x41}};
}

// A profile of as many value channels as a result shows keeps its result in RUN; a CPU not in
// RUN still turns it to a warning, with the mode first in the message.
TEST(SensorRun, ValuesOfAFullResultTellTheModeOnlyWhenTheCpuIsNotInRun) {
    // 48 one-byte input channels; together with two more results they make the 50 counted below,
    // leaving no room for "CPU state".
    std::string channels;
    for (int byte = 0; byte < 48; ++byte) {
        channels += "Channel....: IB" + std::to_string(byte) + " 'In " + std::to_string(byte) + "'\r\n";
    }
    struct Case {
        uint8_t mode;
        std::string warning;
        std::string text;
    };
    // 0x78 gives no warning and the plain closing text. 0x84 reads as STOP and gives a warning of
    // 1, with the mode first and the missing channel last.
    const Case cases[] = {
        {0x78, "", "(SPS) Boiler room: Values-Reading: Values"},
        {0x84, "1",
         "PLC in STOP: the values are the last it held / (SPS) Boiler room: Values-Reading: "
         "Values / missing 'CPU state': no room for the channel beside 48 value channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        SensorHarness run;
        run.platform.files["C:\\Sensors\\Plant.Prf"] = plantProfile + channels;
        run.plc.memories = {{"I", std::vector<uint8_t>(48)}};
        // Only this list id is answered, with the one-record mode list; every other list is
        // refused.
        run.plc.systemLists["0x0424/0x0000"] = modeList(c.mode);
        run.run({"Plant.Prf", "Values"});
        EXPECT_EQ(testing::evaluateXml(run.output(), "count(/Prtg/Result)"), "50");
        EXPECT_EQ(testing::evaluateXml(run.output(), "count(/Prtg/Result[Channel='CPU state'])"), "0");
        EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Result[1]/Warning)"), c.warning);
        EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Text)"), c.text);
    }
}

// A list the CPU refuses is a fact to report; a connection lost on the way is the run's one
// error entry, and no further list is asked for.
TEST(SensorRun, StatusThatLosesTheConnectionIsOneErrorEntry) {
    SensorHarness run;
    run.plc.answers["readSystemList"] = {PlcStatus::TimedOut, "ISO : receive timed out"};
    run.plc.connectedAnswers = {true, false};
    run.run({"Plant.Prf", "Status"});
    EXPECT_EQ(std::count_if(run.plc.calls.begin(), run.plc.calls.end(), [](const std::string& call) {
                  return call.starts_with("readSystemList");
              }),
              1);
    EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Text)"),
              "Status: SPS ISO : receive timed out");
    EXPECT_EQ(run.reporter.outcome, RunOutcome::PlcError);
}

// With every list refused, Status still ends as Read with no error entry, and the text names each
// fact the CPU did not tell.
TEST(SensorRun, StatusOfACpuThatRefusesEveryListStillReports) {
    SensorHarness run;
    run.run({"Plant.Prf", "Status"});
    EXPECT_EQ(run.reporter.outcome, RunOutcome::Read);
    EXPECT_EQ(testing::evaluateXml(run.output(), "count(/Prtg/Error)"), "0");
    // The count of lists answered stands first, with the warning of the channels left out.
    EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Result[1]/Channel)"), "Lists read");
    EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Result[1]/Value)"), "0");
    EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Result[1]/Warning)"), "1");
    const std::string text = testing::evaluateXml(run.output(), "string(/Prtg/Text)");
    EXPECT_NE(text.find("/ the CPU does not tell its order number (function not available)"),
              std::string::npos) << text;
    EXPECT_NE(text.find("'Connections free': the CPU does not tell its connections"),
              std::string::npos) << text;
}

// Blanks before the rack number are skipped, and a "$" prefix reads the slot as hexadecimal.
TEST(SensorRun, LeadingBlanksAndHexadecimalRackAndSlotConvert) {
    SensorHarness run;
    run.platform.files["C:\\Sensors\\Plant.Prf"] = "IP-Addr....: 192.0.2.10\nSPS-Rack...:   1\nSPS-Slot...: $1\n";
    run.run({"Plant.Prf", "Inputs,No=1"});
    EXPECT_EQ(run.plc.calls.at(1), "connect 192.0.2.10 rack 1 slot 1 type 1");
}

// The & and < of the description must be escaped in the document, so that the XPath read gives
// them back unchanged.
TEST(SensorRun, DescriptionWithMarkupStaysAWellFormedDocument) {
    SensorHarness run;
    run.platform.files["C:\\Sensors\\Plant.Prf"] = plantProfile + "Description: Boiler & pumps <East>\r\n";
    run.run({"Plant.Prf", "Inputs,Strt=0,No=8"});
    EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Text)"),
              "(SPS) Boiler & pumps <East>: Inputs-Reading: Inputs,Strt=0,No=8");
}

// A Plant.Prf run creates no trace file at all, yet writes the whole document.
TEST(SensorRun, RunWithoutTracingCreatesNoTraceFile) {
    SensorHarness run;
    run.run({"Plant.Prf", "Inputs,Strt=0,No=8"});
    EXPECT_FALSE(run.platform.wasCreated(tracePath));
    EXPECT_NE(run.output().find("</Prtg>"), std::string::npos);
}

}  // namespace
}  // namespace ludmark

namespace ludmark {
namespace {

// A heartbeat DTL at DB40.DBB0, written on 05.03.21 at 07:04:09.5: its age against the PLC's
// clock, which the run reads, or against the host's for a LOGO!, whose clock is not read.
TEST(SensorRun, AnAgeIsMeasuredAgainstThePlcClockOrTheHostsForALogo) {
    // The DTL heartbeat at DB40.DBB0, read as its age in seconds with the unit TimeSeconds.
    const std::string channel = "Channel....: DB40.DBB0:DTL 'Heartbeat' error=..60\n";
    const std::string s7 = "IP-Addr....: 192.0.2.10\nSPS-Rack...: 0\nSPS-Slot...: 2\n"
                           "SPS-Type...: S7 - 300\nSPS-Profile: Plant\nDescription: Cheese\n";
    const std::string logo = "IP-Addr....: 192.0.2.20\nSPS-Rack...: 0\nSPS-Slot...: 0\n"
                             "SPS-Type...: LOGO!\nSPS-Local..: 10.00\n"
                             "SPS-Remote.: 20.00\nSPS-Profile: Plant\nDescription: Cheese\n";
    struct Case {
        const char* what;
        std::string profile;
        PlcAnswer clockAnswer;
        std::string value;  // the channel's value; empty when it is left out
        std::string trace;
    };
    const Case cases[] = {
        {"the PLC's clock, 07:05:09", s7, {}, "60", "60 s (2021-03-05T07:04:09.500)"},
        {"a clock read that failed", s7, {PlcStatus::Failed, "CPU : Function not available"}, "",
         "missing, DB40.DBB0: no clock to tell its age: the PLC clock could not be read"},
        {"the host's clock, 07:14:09.9", logo, {}, "600", "600 s (2021-03-05T07:04:09.500)"},
    };
    for (const Case& c : cases) {
        SensorHarness run;
        run.platform.files["C:\\Sensors\\Profiler.Prf"] = c.profile + channel;
        // The host clock, 07:14:09.900, used for the case without a PLC clock read.
        run.platform.dateTime = {2021, 3, 5, 7, 14, 9, 900};
        // An empty PlcAnswer lets the clock read succeed. The failed answer leaves the channel
        // out, and the trace gives the reason.
        run.plc.answers["readClock"] = c.clockAnswer;
        // 0x07E5 is 2021, and the last four bytes, 0x1DCD6500, are 500,000,000 ns. Against the
        // PLC's 07:05:09 the age is 59.5 s, shown as 60; against the host's 07:14:09.9 it is 600.4
        // s, shown as 600.
        run.plc.areaBytes = {0x07, 0xE5, 3, 5, 6, 7, 4, 9, 0x1D, 0xCD, 0x65, 0x00};
        run.run({"Profiler.Prf", "DBase=40,Strt=0,No=12"});
        EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Result[Channel='Heartbeat']/Value)"),
                  c.value)
            << c.what;
        EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Result[Channel='Heartbeat']/Unit)"),
                  c.value.empty() ? "" : "TimeSeconds")
            << c.what;
        EXPECT_NE(run.trace().find(traceLines({"SPS Value Heartbeat: " + c.trace})), std::string::npos)
            << c.what << "\n" << run.trace();
    }
}

}  // namespace
}  // namespace ludmark

namespace ludmark {
namespace {

// A profile with SPS-Proto S7CommPlus, whose channel lines TankFarmHarness::profile appends after
// these seven lines.
const std::string tankFarmProfile =
    "IP-Addr....: 192.0.2.30\n"
    "SPS-Rack...: 0\n"
    "SPS-Slot...: 1\n"
    "SPS-Type...: S7-1500\n"
    "SPS-Proto..: S7CommPlus\n"
    "SPS-Profile: Tanks\n"
    "Description: Tank farm\n";

// A CPU read by name: the members of its block "Tank" and their values, by the symbols the
// channel lines write.
struct TankFarmHarness : SensorHarness {
    TankFarmHarness() {
        // Each browsed member carries its declared type, and Raw carries a reason in place of a
        // channel type.
        plc.namedMembers = {{"\"Tank\".Level", "REAL", "", 5},
                            {"\"Tank\".Pumps[1].Running", "BOOL", "", 5},
                            {"\"Tank\".Name", "STRING[20]", "", 5},
                            {"\"Tank\".Raw", "", "a VARIANT has no channel type", 5}};
        // Values are keyed by the symbol as each channel line writes it, so the quoted, unquoted
        // and differently cased spellings each find their bytes.
        plc.memories = {{"\"Tank\".Level", {0x42, 0x2A, 0x00, 0x00}},
                        {"Tank.Pumps[1].Running", {0x01}},
                        {"\"tank\".NAME", {20, 7, 'C', 'h', 'e', 'd', 'd', 'a', 'r'}}};
        // The STRING grows to 22 bytes: a header of 20 and 7, then 20 characters of room, of which
        // "Cheddar" fills 7.
        plc.memories["\"tank\".NAME"].resize(22);
        // The certificate fingerprint the PLC reports, pinned on first use in the certificate
        // test.
        plc.fingerprint = "AB:CD";
    }
    void profile(const std::string& channels) {
        platform.files["C:\\Sensors\\Tanks.Prf"] = tankFarmProfile + channels;
    }
    std::string text() const { return testing::evaluateXml(output(), "string(/Prtg/Text)"); }
};

TEST(SensorRunByName, ReadsTheMembersTheChannelLinesNameInAnyLetterCase) {
    TankFarmHarness run;
    run.profile("Channel....: \"Tank\".Level 'Level' m\n"
                "Channel....: Tank.Pumps[1].Running\n"
                "Channel....: \"tank\".NAME\n");
    run.run({"Tanks.Prf", "Values"});
    EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Result[Channel='Level']/Value)"),
              "42.5");
    EXPECT_EQ(testing::evaluateXml(
                  run.output(), "string(/Prtg/Result[Channel='Tank.Pumps[1].Running']/Value)"),
              "1");
    EXPECT_NE(run.text().find("\"tank\".NAME: Cheddar"), std::string::npos) << run.output();
    EXPECT_EQ(run.reporter.outcome, RunOutcome::Read);
    // One browse for the one block, however its lines write it; no clock, no address read.
    EXPECT_EQ(std::count(run.plc.calls.begin(), run.plc.calls.end(), "browseMembers Tank"), 1);
    EXPECT_TRUE(std::none_of(run.plc.calls.begin(), run.plc.calls.end(), [](const std::string& call) {
        return call == "readClock" || call.starts_with("readRange");
    }));
}

TEST(SensorRunByName, LinesTheCpuCannotAnswerAreErrorsThatSayWhatToChange) {
    struct Case {
        std::string line;
        std::string error;
    };
    const Case cases[] = {
        {"Channel....: \"Tank\".Levl\n",
         "Error 1010: Profile line 8: the CPU holds no member \"Tank\".Levl; closest: "
         "\"Tank\".Level, \"Tank\".Name, \"Tank\".Raw"},
        {"Channel....: \"Silo\".Level\n",
         "Error 1010: Profile line 8: the CPU holds no data block \"Silo\""},
        {"Channel....: \"Tank\".Raw\n",
         "Error 1010: Profile line 8: \"Tank\".Raw: a VARIANT has no channel type"},
        {"Channel....: DB1.DBW0:INT 'Raw'\n",
         "Error 1010: Profile line 8: DB1.DBW0 is an address: S7CommPlus reads a member by its "
         "name; write it as \"Block\".Member, or read addresses with SPS-Proto..: S7"},
        {"Channel....: \"Tank\".Name unit=m\n",
         "Error 1010: Profile line 8: unknown setting \"unit=m\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TankFarmHarness run;
        run.profile(c.line);
        run.run({"Tanks.Prf", "Values"});
        EXPECT_EQ(run.text(), c.error);
        EXPECT_EQ(run.reporter.outcome, RunOutcome::InputError);
        EXPECT_TRUE(std::none_of(run.plc.calls.begin(), run.plc.calls.end(),
                                 [](const std::string& call) { return call.starts_with("readItems"); }));
    }
}

// The request kind, the protocol's presence in the build and SPS-Cert are all checked before any
// connect. The factory here sets the unavailable text and returns no client when the build lacks
// the protocol.
TEST(SensorRunByName, ProfileAndBuildThatCannotReadByNameEndBeforeTheCpuIsContacted) {
    struct Case {
        std::string lines;
        std::string request;
        bool buildSpeaksIt;
        std::string error;
    };
    const Case cases[] = {
        {"Channel....: \"Tank\".Level\n", "Inputs,Strt=0,No=8", true,
         "Error 1011: SPS-Proto S7CommPlus reads values by name, not Inputs: ask for Values with "
         "channel lines that name them (\"Tank\".Level), or Status; read Inputs with "
         "SPS-Proto..: S7"},
        {"Channel....: \"Tank\".Level\n", "Values", false,
         "Error 1011: SPS-Proto S7CommPlus is not available on Windows yet: its TLS 1.3 comes "
         "through SChannel (Windows 11 and Windows Server 2022 on), which a later version uses; "
         "read this CPU from a Linux probe, or with SPS-Proto..: S7 where it permits PUT/GET"},
        {"SPS-Cert...: ..\\ca.pem\n", "Values", true,
         "Error 1011: SPS-Cert ..\\ca.pem invalid, allowed: a PEM file of the CA or of the CPU's "
         "certificate in the home directory or a folder below it..."},
        {"SPS-Cert...: ca.pem\n", "Values", true,
         "Error 1011: SPS-Cert ca.pem invalid, allowed: a PEM file of the CA or of the CPU's "
         "certificate in the home directory or a folder below it..."},
        {"", "Values", true,
         "Values-Read: the profile has no channel line: write the values to read as "
         "Channel....: lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines + c.request);
        TankFarmHarness run;
        run.profile(c.lines);
        run.session.makeClient = [&](PlcProtocol protocol,
                                     std::string& unavailable) -> std::unique_ptr<PlcClient> {
            EXPECT_EQ(protocol, PlcProtocol::S7CommPlus);
            unavailable = "on Windows yet: its TLS 1.3 comes through SChannel (Windows 11 and "
                          "Windows Server 2022 on), which a later version uses; read this CPU "
                          "from a Linux probe, or with SPS-Proto..: S7 where it permits PUT/GET";
            if (!c.buildSpeaksIt) return nullptr;
            return std::make_unique<testing::FakePlcClient>(run.plc);
        };
        // runSensor is called directly because run() would replace this factory with the harness's
        // own.
        runSensor(run.platform, run.reporter, run.session, {"Tanks.Prf", c.request});
        EXPECT_EQ(run.text(), c.error);
        EXPECT_TRUE(std::none_of(run.plc.calls.begin(), run.plc.calls.end(),
                                 [](const std::string& call) { return call.starts_with("connect"); }));
    }
}

// SPS-Proto accepts S7 and S7CommPlus in any letter case. With S7CommPlus an Inputs request is
// refused with a text containing "not Inputs", and any other word is error 1011.
TEST(SensorRunByName, ProtocolSettingTakesTheTwoProtocolsInAnyCase) {
    const std::pair<std::string, std::string> cases[] = {
        {"s7commplus", ""},
        {"S7", ""},
        {"S7Plus", "Error 1011: SPS-Proto S7Plus invalid, allowed: S7 or S7CommPlus..."},
    };
    for (const auto& [value, error] : cases) {
        SCOPED_TRACE(value);
        SensorHarness run;
        run.platform.files["C:\\Sensors\\Plant.Prf"] =
            plantProfile + "SPS-Proto..: " + value + "\r\n";
        run.run({"Plant.Prf", "Inputs,Strt=0,No=8"});
        if (error.empty() && value == "S7") {
            EXPECT_EQ(run.reporter.outcome, RunOutcome::Read);
        } else if (error.empty()) {
            EXPECT_NE(testing::evaluateXml(run.output(), "string(/Prtg/Text)").find("not Inputs"),
                      std::string::npos);
        } else {
            EXPECT_EQ(testing::evaluateXml(run.output(), "string(/Prtg/Text)"), error);
        }
    }
}

// The CPU's certificate: pinned beside the profile on first use, then required; a CA or
// certificate file of the profile instead of any pin.
TEST(SensorRunByName, CertificateIsPinnedOnFirstUseAndRequiredAfter) {
    TankFarmHarness run;
    run.profile("Channel....: \"Tank\".Level\n");
    run.run({"Tanks.Prf", "Values"});
    // With no pin file yet, the PLC's fingerprint is written beside the profile and connect
    // carries no certificate option.
    EXPECT_EQ(run.platform.written("C:\\Sensors\\Tanks.Prf.Pin"), "AB:CD\n");
    EXPECT_EQ(run.plc.calls[1], "connect 192.0.2.30 rack 0 slot 0 type 1");

    TankFarmHarness again;
    again.profile("Channel....: \"Tank\".Level\n");
    again.platform.files["C:\\Sensors\\Tanks.Prf.Pin"] = "12:34\r\n";
    again.run({"Tanks.Prf", "Values"});
    // An existing pin, its line end dropped, is passed to connect as pinned.
    EXPECT_EQ(again.plc.calls[1], "connect 192.0.2.30 rack 0 slot 0 type 1 pinned 12:34");

    TankFarmHarness withCa;
    withCa.profile("SPS-Cert...: certs\\plant-ca.pem\nChannel....: \"Tank\".Level\n");
    withCa.platform.files["C:\\Sensors\\certs\\plant-ca.pem"] = "PEM";
    withCa.platform.files["C:\\Sensors\\Tanks.Prf.Pin"] = "12:34\n";
    withCa.run({"Tanks.Prf", "Values"});
    // SPS-Cert, a path below the home directory, is passed as a full path, and the pin file is not
    // passed at all.
    EXPECT_EQ(withCa.plc.calls[1],
              "connect 192.0.2.30 rack 0 slot 0 type 1 certificate C:\\Sensors\\certs\\plant-ca.pem");
}

}  // namespace
}  // namespace ludmark
