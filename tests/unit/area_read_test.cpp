#include "plc/area_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "fakes/fake_platform.h"
#include "fakes/fake_plc_client.h"
#include "report/trace_log.h"
#include "files/profile.h"
#include "report/result_writer.h"
#include "support/output.h"
#include "values/channel_line.h"

namespace ludmark {
namespace {

using Lines = std::vector<std::string>;

const std::string tracePath = "C:\\Sensors\\Profiler.Trc";

const PlcAnswer addressOutOfRange{PlcStatus::OutOfRange, "CPU : Address out of range"};

// A traced, connected run in the Xml flavour that asks for an area of a fake PLC.
struct AreaRun {
    // Without `areaArgument`, a request as the parameter line gives one of that area: a data
    // block's range names its block with DBase=.
    explicit AreaRun(const std::string& areaName, const std::string& areaLetter,
                     const std::string& areaArgument = "") {
        request = parseAreaRequest("Profiler.Prf " + (!areaArgument.empty() ? areaArgument
                                                       : areaName == "DBase" ? "DBase=10,Strt=0,No=8"
                                                                             : "Inputs,Strt=0,No=8"));
        EXPECT_TRUE(openTrace(reporter, request, "C:\\Sensors"));
        request.areaName = areaName;
        request.areaLetter = areaLetter;
        request.selection = areaSelectionOf(areaName, areaLetter);
        session.client = std::make_unique<testing::FakePlcClient>(plc);
        plc.calls.clear();
    }
    // Reads `count` bytes from `start` (of data block `dbNumber`) as the request asks.
    std::vector<MissingChannel> read(int32_t start, int32_t count, int32_t dbNumber) {
        request.startByte = start;
        request.byteCount = count;
        request.dbNumber = dbNumber;
        return readArea(reporter, session, request, profile.valueChannels, {});
    }
    void getBlock(int32_t dbNumber) {
        request.dbNumber = dbNumber;
        getDataBlock(reporter, session, request, profile.valueChannels, {});
    }

    // The trace's lines without their time stamps.
    Lines trace() const {
        return testing::traceMessages(platform.written(tracePath));
    }
    long dumpLines() const {
        const Lines lines = trace();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.starts_with("DMP "); });
    }
    std::string output() const { return platform.output.str(); }

    testing::FakePlc plc;
    testing::FakePlatform platform;
    Reporter reporter{platform};
    AreaRequest request;
    PlcProfile profile;
    PlcSession session;
};

std::string xmlChannel(const std::string& name, const std::string& value, const std::string& unit) {
    std::string text = "\r\n<Result><Channel>" + name + "</Channel>\r\n";
    if (!unit.empty()) text += "<Unit>Custom</Unit>\r\n<CustomUnit>" + unit + "</CustomUnit>\r\n";
    return text + "<Value>" + value + "</Value></Result>\r\n";
}

std::string xmlError(const std::string& text) {
    return "<Error>1</Error>\r\n<Text>" + text + "</Text>\r\n\r\n";
}

std::vector<uint8_t> countingBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

TEST(AreaRead, ReadsTheInputsReportsTwoChannelsAndDumpsTheBytes) {
    AreaRun run("Inputs", "I");
    run.plc.areaBytes = {'S', '7', '-', '3', 0x00, 0xFF, '.', '_', 0x41, 0x42};
    run.read(0, 8, 1);

    EXPECT_EQ(run.plc.calls, Lines{"readRange I 0 8"});
    EXPECT_EQ(run.trace(), (Lines{"SPS Get Inputs: Start=0, Items=8, Size=8", "SPS Inputs-Read: OK",
                                  "SPS Data-Bytes read: 8 Bytes",
                                  "DMP 53 37 2D 33 00 FF 2E 5F  .. .. .. .. .. .."}));
    EXPECT_EQ(run.output(), xmlChannel("Start at position", "0", "") +
                                xmlChannel("Data-Bytes read", "8", "Bytes"));
    EXPECT_EQ(run.reporter.channelCount, 2);
    EXPECT_FALSE(run.reporter.errorReported);
}

TEST(AreaRead, DispatchesOnTheAreaLetter) {
    struct Case { std::string name; std::string letter; std::string call; };
    const Case cases[] = {
        {"Inputs", "I", "readRange I 2 4"},
        {"Outputs", "O", "readRange Q 2 4"},
        {"Markers", "M", "readRange M 2 4"},
        {"DBase", "D", "readRange DB10 2 4"},
        {"", "I", "readRange I 2 4"},  // Inputs,DBase=3 loses its name but keeps its letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "/" + c.letter);
        AreaRun run(c.name, c.letter);
        run.read(2, 4, 10);
        EXPECT_EQ(run.plc.calls, Lines{c.call});
        EXPECT_EQ(run.trace().at(1), "SPS " + c.name + "-Read: OK");
        EXPECT_EQ(run.reporter.channelCount, 2);
    }
}

TEST(AreaRead, CutsTheCountAt255Bytes) {
    struct Case { int32_t count; int32_t passed; long dumpLines; };
    const Case cases[] = {
        {300, 255, 16},
        {256, 255, 16},
        {255, 255, 16},
        {16, 16, 1},
        {0, 0, 0},
        {-1, -1, 0},  // no lower bound: the library decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        AreaRun run("Inputs", "I");
        run.plc.areaBytes = countingBytes(300);
        run.read(10, c.count, 1);

        const std::string passed = std::to_string(c.passed);
        EXPECT_EQ(run.plc.calls, Lines{"readRange I 10 " + passed});
        EXPECT_EQ(run.trace().front(),
                  "SPS Get Inputs: Start=10, Items=" + passed + ", Size=" + passed);
        EXPECT_EQ(run.output(), xmlChannel("Start at position", "10", "") +
                                    xmlChannel("Data-Bytes read", passed, "Bytes"));
        EXPECT_EQ(run.dumpLines(), c.dumpLines);
    }
    AreaRun full("Inputs", "I");
    full.plc.areaBytes = countingBytes(300);
    full.read(10, 300, 1);
    EXPECT_EQ(full.trace().back(), "DMP F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE ");
}

TEST(AreaRead, StartsEveryReadWithAnEmptyBuffer) {
    AreaRun run("Markers", "M");
    run.plc.areaBytes = {0xAA, 0xBB, 0xCC, 0xDD};
    run.read(0, 4, 1);
    run.plc.areaBytes = {0x11};  // the PLC delivers less than asked for
    run.read(0, 4, 1);
    const Lines trace = run.trace();
    EXPECT_EQ(trace.at(3), "DMP AA BB CC DD  .. .. .. .. .. .. .. .. .. ..");
    EXPECT_EQ(trace.at(7), "DMP 11 00 00 00  .. .. .. .. .. .. .. .. .. ..");
}

TEST(AreaRead, AFailedReadReportsItsErrorAndNothingElse) {
    AreaRun run("DBase", "D");
    run.plc.areaBytes = countingBytes(8);
    run.plc.answers["readRange"] = addressOutOfRange;
    run.read(2, 4, 10);

    EXPECT_EQ(run.plc.calls, (Lines{"readRange DB10 2 4"}));
    EXPECT_EQ(run.trace(), (Lines{"SPS Get DBase: Start=2, Items=4, Size=4",
                                  "SPS DBase-Read --> SPS CPU : Address out of range"}));
    EXPECT_EQ(run.output(), xmlError("DBase-Read: SPS CPU : Address out of range: the range "
                                     "reaches past the end of the memory or data block; correct "
                                     "Strt= and No="));
    EXPECT_EQ(run.reporter.channelCount, 0);
    EXPECT_TRUE(run.reporter.errorReported);
}

TEST(AreaRead, ADataBlockRangeWithoutDBaseReadsNothingAndSaysHowToWriteIt) {
    // It would read data block 1 and report its bytes under the block the request names.
    struct Case { std::string argument; std::string name; std::string suggestion; };
    const Case cases[] = {
        {"DB10,Strt=0,No=4", "DB10", "DBase=10,Strt=0,No=4"},
        {"Data,No=2", "Data", "DBase=n,No=2"},
    };
    for (const auto& c : cases) {
        AreaRun run(c.name, "D", c.argument);
        run.read(0, 4, 1);
        const std::string text = c.argument + " names no data block: write " + c.suggestion;
        EXPECT_TRUE(run.plc.calls.empty()) << c.argument;
        EXPECT_EQ(run.trace(), (Lines{"SPS Get " + c.name + ": Start=0, Items=4, Size=4",
                                      "SPS " + c.name + "-Read --> " + text})) << c.argument;
        EXPECT_EQ(run.output(), xmlError(text)) << c.argument;
        EXPECT_TRUE(run.reporter.errorReported) << c.argument;
    }
}

TEST(AreaRead, RejectsAnAreaLetterThatSelectsNoMemory) {
    struct Case { std::string name; std::string letter; std::string argument; };
    const Case cases[] = {
        {"Flags", "F", "Flags,Strt=0,No=4"},
        {"inputs", "i", "inputs,No=4"},  // letters are compared case-sensitively
        {"", "", "Inputs"},              // no comma: neither name nor letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        AreaRun run(c.name, c.letter, c.argument);
        run.read(0, 4, 1);

        const std::string text =
            "SPS Area request \"" + c.argument +
            "\" selects no memory: use Inputs, Outputs, Markers (flags), DBase=n or DataBase, "
            "followed by a comma, e.g. Inputs,Strt=0,No=8";
        EXPECT_TRUE(run.plc.calls.empty());
        EXPECT_EQ(run.trace(), (Lines{"SPS Get " + c.name + ": Start=0, Items=4, Size=4",
                                      "SPS " + c.name + "-Read --> " + text}));
        EXPECT_EQ(run.output(), xmlError(c.name + "-Read: " + text));
        EXPECT_EQ(run.reporter.channelCount, 0);
        EXPECT_TRUE(run.reporter.errorReported);
    }
}

TEST(AreaRead, UploadsAWholeDataBlock) {
    AreaRun run("DataBase", "D");
    run.plc.dataBlock = countingBytes(100);
    run.getBlock(5);

    EXPECT_EQ(run.plc.calls, Lines{"uploadBlock 5 65536"});
    const Lines trace = run.trace();
    ASSERT_EQ(trace.size(), 9u);
    EXPECT_EQ(trace.at(0), "SPS DB-Get: OK");
    EXPECT_EQ(trace.at(1), "DBS DataBase-Size is 100 Bytes");
    EXPECT_EQ(trace.at(2),
              "DMP 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   ................");
    EXPECT_EQ(trace.at(8), "DMP 60 61 62 63  .. .. .. .. .. .. .. .. .. ..");
    EXPECT_EQ(run.output(),
              xmlChannel("DBase-Record", "5", "") + xmlChannel("DataBase-Size", "100", "Bytes"));
    EXPECT_FALSE(run.reporter.errorReported);
}

TEST(AreaRead, AFailedUploadReportsItsErrorAndNothingElse) {
    AreaRun run("DataBase", "D");
    run.plc.answers["uploadBlock"] = addressOutOfRange;
    run.getBlock(5);
    EXPECT_EQ(run.trace(), Lines{"SPS DB-Get --> SPS CPU : Address out of range"});
    EXPECT_EQ(run.output(), xmlError("DB-Get: SPS CPU : Address out of range"));
    EXPECT_EQ(run.reporter.channelCount, 0);
}

TEST(AreaRead, AConnectionTheClockReadLostTakesNoRequestAndReportsThatLoss) {
    // An answer that came after the receive time-out would answer the next request.
    const PlcAnswer receiveTimeout{PlcStatus::TimedOut, "ISO : receive timed out"};
    struct Case { std::string areaName; std::string letter; Lines trace; std::string entry; };
    const Case cases[] = {
        {"Inputs", "I", {"SPS Get Inputs: Start=0, Items=8, Size=8",
                         "SPS Inputs-Read --> SPS ISO : receive timed out"}, "Inputs-Read"},
        {"DataBase", "D", {"SPS DB-Get --> SPS ISO : receive timed out"}, "DB-Get"},
    };
    for (const auto& c : cases) {
        AreaRun run(c.areaName, c.letter);
        run.session.lostConnection = receiveTimeout;
        if (c.areaName == "DataBase") {
            run.getBlock(10);
        } else {
            run.read(0, 8, 1);
        }
        EXPECT_TRUE(run.plc.calls.empty()) << c.areaName;
        EXPECT_EQ(run.trace(), c.trace) << c.areaName;
        EXPECT_EQ(run.output(), xmlError(c.entry + ": SPS ISO : receive timed out")) << c.areaName;
        EXPECT_TRUE(run.reporter.errorReported) << c.areaName;
    }
}

TEST(AreaRead, NeverDumpsMoreThanTheDataBlockBufferHolds) {
    struct Case { int32_t reported; long dumpLines; };
    const Case cases[] = {
        {70000, 4096},  // a library that claims more than it could deliver
        {65536, 4096},
        {-5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        AreaRun run("DataBase", "D");
        run.plc.dataBlock = std::vector<uint8_t>(dataBlockCapacity, 'x');
        run.plc.deliveredSize = c.reported;
        run.getBlock(5);
        EXPECT_EQ(run.dumpLines(), c.dumpLines);
        // The channel shows what the library reported.
        const std::string reported = std::to_string(c.reported);
        EXPECT_EQ(run.output(), xmlChannel("DBase-Record", "5", "") +
                                    xmlChannel("DataBase-Size", reported, "Bytes"));
    }
}

// The run's profile holds value channels of these lines.
void addChannels(PlcProfile& profile, const Lines& lines) {
    for (const std::string& line : lines) {
        ValueChannel channel;
        std::string failure;
        ASSERT_TRUE(parseChannelLine(line, channel, failure)) << line << ": " << failure;
        profile.valueChannels.push_back(channel);
    }
}

TEST(AreaRead, ReportsTheValueChannelsWhollyInsideTheBytesReadInTheirOrder) {
    AreaRun run("DBase", "D");
    run.plc.areaBytes = {0x81, 0x00, 0x03, 0x55, 0x40, 0x88, 0x00, 0x00};  // bytes 2 to 9
    addChannels(run.profile, {
        "DB10.DBW4:INT 'Temperature' C scale=0.1 warn=..85",
        "DB10.DBD7:REAL 'Across the end'",
        "DB10.DBB1 'Before the start'",
        "DB11.DBW4:INT 'Other block'",
        "MW4:INT 'Flags'",
        "DB10.DBD6:REAL 'Level'",
        "DB10.DBX2.0 'Pump'",
        "DB10.DBX2.7 'Door' ok=0",
    });
    run.read(2, 8, 10);

    EXPECT_EQ(run.output(),
              xmlChannel("Start at position", "2", "") + xmlChannel("Data-Bytes read", "8", "Bytes") +
                  "\r\n<Result><Channel>Temperature</Channel>\r\n<Unit>Custom</Unit>\r\n"
                  "<CustomUnit>C</CustomUnit>\r\n<Value>85.3</Value>\r\n<Float>1</Float>\r\n"
                  "<LimitMode>1</LimitMode>\r\n<LimitMaxWarning>85</LimitMaxWarning></Result>\r\n"
                  "\r\n<Result><Channel>Level</Channel>\r\n<Value>4.25</Value>\r\n"
                  "<Float>1</Float></Result>\r\n" +
                  xmlChannel("Pump", "1", "") +
                  "\r\n<Result><Channel>Door</Channel>\r\n<Value>1</Value>\r\n"
                  "<LimitMode>1</LimitMode>\r\n<LimitMaxError>0</LimitMaxError></Result>\r\n");
    EXPECT_EQ(run.reporter.channelCount, 6);
    EXPECT_EQ(run.trace(), (Lines{"SPS Get DBase: Start=2, Items=8, Size=8", "SPS DBase-Read: OK",
                                  "SPS Data-Bytes read: 8 Bytes",
                                  "DMP 81 00 03 55 40 88 00 00  .. .. .. .. .. ..",
                                  "SPS Value Temperature: 85.3 C",
                                  "SPS Value Across the end: not in this read",
                                  "SPS Value Before the start: not in this read",
                                  "SPS Value Other block: not in this read",
                                  "SPS Value Flags: not in this read",
                                  "SPS Value Level: 4.25",
                                  "SPS Value Pump: 1",
                                  "SPS Value Door: 1"}));
}

TEST(AreaRead, AWholeBlockUploadHoldsTheValuesOfItsDeliveredBytes) {
    AreaRun run("DataBase", "D");
    run.plc.dataBlock = {0x00, 0x00, 0x04, 0xCE, 0x20, 0x90};
    addChannels(run.profile, {"DB5.DBD0:TIME 'Run time' s", "DB5.DBW4:S5TIME 'Delay'",
                            "DB5.DBB6 'Past the end'"});
    run.getBlock(5);
    EXPECT_EQ(run.output(), xmlChannel("DBase-Record", "5", "") +
                                xmlChannel("DataBase-Size", "6", "Bytes") +
                                "\r\n<Result><Channel>Run time</Channel>\r\n<Unit>Custom</Unit>\r\n"
                                "<CustomUnit>s</CustomUnit>\r\n<Value>1.23</Value>\r\n"
                                "<Float>1</Float></Result>\r\n"
                                "\r\n<Result><Channel>Delay</Channel>\r\n<Value>90</Value>\r\n"
                                "<Float>1</Float></Result>\r\n");
    const Lines trace = run.trace();
    EXPECT_EQ(Lines(trace.end() - 3, trace.end()),
              (Lines{"SPS Value Run time: 1.23 s", "SPS Value Delay: 90",
                     "SPS Value Past the end: not in this read"}));
}

TEST(AreaRead, AValueThatCannotBeReportedIsLeftOutWithItsReasonAndTheOthersReported) {
    struct Case {
        Lines channels;
        Lines missing;  // each "name: reason"
        std::string reported;  // the Context lines of the value channels
        Lines traced;  // the trace's value lines
    };
    const Case cases[] = {
        {{"MB0 'Good'", "MD0:REAL 'Level' m", "MB4:LREAL 'Past the read'"},
         {"Level: REAL is not a number"},
         "ConText.Good 127, <Good (#)>\r\n",
         {"SPS Value Good: 127", "SPS Value Level: missing, MD0: REAL is not a number",
          "SPS Value Past the read: not in this read"}},
        {{"MW6:S5TIME 'Delay'", "MB7 'Last'"},
         {"Delay: S5TIME 16#FFFF holds a digit that is not BCD"},
         "ConText.Last 255, <Last (#)>\r\n",
         {"SPS Value Delay: missing, MW6: S5TIME 16#FFFF holds a digit that is not BCD",
          "SPS Value Last: 255"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels.front());
        AreaRun run("Markers", "M");
        run.plc.areaBytes = {0x7F, 0xC0, 0x00, 0x00, 0x7F, 0xF8, 0xFF, 0xFF};
        run.reporter.format = outputFormatNamed("Context", run.platform.standardOutput());
        addChannels(run.profile, c.channels);
        Lines missing;
        for (const MissingChannel& left : run.read(0, 8, 1)) {
            missing.push_back(left.channel->name + ": " + left.reason);
        }
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(run.output(), "ConText.Start_at_position 0, <Start at position (#)>\r\n"
                                "ConText.Data-Bytes_read 8, <Data-Bytes read (Bytes)>\r\n" +
                                    c.reported);
        EXPECT_FALSE(run.reporter.errorReported);
        const Lines trace = run.trace();
        EXPECT_EQ(Lines(trace.end() - static_cast<long>(c.traced.size()), trace.end()), c.traced);
    }
}

TEST(AreaRead, MoreValueChannelsThanAResultShowsAreTheReadsOneError) {
    Lines many;
    for (int i = 0; i < 49; ++i) many.push_back("M0.0 'Bit " + std::to_string(i) + "'");
    const std::string text = "49 value channels lie in this read, 48 fit beside its two channels";
    {
        AreaRun run("Markers", "M");
        run.plc.areaBytes = {0x01};
        run.reporter.format = outputFormatNamed("Context", run.platform.standardOutput());
        addChannels(run.profile, many);
        run.read(0, 8, 1);
        EXPECT_EQ(run.output(), "# Error: " + text + "\r\n");
        EXPECT_EQ(run.reporter.channelCount, 0);
        EXPECT_TRUE(run.reporter.errorReported);
        EXPECT_EQ(run.trace().back(), "SPS " + text);
    }
    // 48 fit.
    AreaRun run("Markers", "M");
    run.plc.areaBytes = {0x01};
    addChannels(run.profile, Lines(many.begin(), many.end() - 1));
    run.read(0, 1, 1);
    EXPECT_EQ(run.reporter.channelCount, 50);
    EXPECT_FALSE(run.reporter.errorReported);
}

}  // namespace
}  // namespace ludmark
