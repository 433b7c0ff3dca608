#include "plc/area_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "fakes/fake_platform.h"
#include "fakes/fake_plc_client.h"
#include "report/trace_log.h"
#include "run/run_state.h"
#include "support/output.h"

namespace ludmark {
namespace {

using Lines = std::vector<std::string>;

const std::string tracePath = "C:\\Sensors\\Profiler.Trc";

constexpr int addressOutOfRange = 0x00900000;

// A traced, connected run in the Xml flavour that asks for an area of a fake PLC.
struct AreaRun {
    explicit AreaRun(const std::string& areaName, const std::string& areaLetter,
                     const std::string& areaArgument = "Inputs,Strt=0,No=8") {
        state.homeDir = "C:\\Sensors";
        state.paramLine = "Profiler.Prf " + areaArgument;
        EXPECT_TRUE(openTrace(state));
        state.areaRequest.areaName = areaName;
        state.areaRequest.areaLetter = areaLetter;
        state.areaRequest.selection = areaSelectionOf(areaName, areaLetter);
        plc.errorTexts[addressOutOfRange] = "CPU : Address out of range";
        state.client = std::make_unique<testing::FakePlcClient>(plc);
        plc.calls.clear();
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
    RunState state{platform, {}};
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
    readArea(run.state, 0, 8, 1);

    EXPECT_EQ(run.plc.calls, Lines{"Cli_EBRead 0 8"});
    EXPECT_EQ(run.trace(), (Lines{"SPS Get Inputs: Start=0, Items=8, Size=8", "SPS Inputs-Read: OK",
                                  "SPS Data-Bytes read: 8 Bytes",
                                  "DMP 53 37 2D 33 00 FF 2E 5F  .. .. .. .. .. .."}));
    EXPECT_EQ(run.output(), xmlChannel("Start at position", "0", "") +
                                xmlChannel("Data-Bytes read", "8", "Bytes"));
    EXPECT_EQ(run.state.channelCount, 2);
    EXPECT_FALSE(run.state.errorReported);
}

TEST(AreaRead, DispatchesOnTheAreaLetter) {
    struct Case { std::string name; std::string letter; std::string call; };
    const Case cases[] = {
        {"Inputs", "I", "Cli_EBRead 2 4"},
        {"Outputs", "O", "Cli_ABRead 2 4"},
        {"Markers", "M", "Cli_MBRead 2 4"},
        {"DBase", "D", "Cli_DBRead 10 2 4"},
        {"", "I", "Cli_EBRead 2 4"},  // Inputs,DBase=3 loses its name but keeps its letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "/" + c.letter);
        AreaRun run(c.name, c.letter);
        readArea(run.state, 2, 4, 10);
        EXPECT_EQ(run.plc.calls, Lines{c.call});
        EXPECT_EQ(run.trace().at(1), "SPS " + c.name + "-Read: OK");
        EXPECT_EQ(run.state.channelCount, 2);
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
        readArea(run.state, 10, c.count, 1);

        const std::string passed = std::to_string(c.passed);
        EXPECT_EQ(run.plc.calls, Lines{"Cli_EBRead 10 " + passed});
        EXPECT_EQ(run.trace().front(),
                  "SPS Get Inputs: Start=10, Items=" + passed + ", Size=" + passed);
        EXPECT_EQ(run.output(), xmlChannel("Start at position", "10", "") +
                                    xmlChannel("Data-Bytes read", passed, "Bytes"));
        EXPECT_EQ(run.dumpLines(), c.dumpLines);
    }
    AreaRun full("Inputs", "I");
    full.plc.areaBytes = countingBytes(300);
    readArea(full.state, 10, 300, 1);
    EXPECT_EQ(full.trace().back(), "DMP F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE ");
}

TEST(AreaRead, StartsEveryReadWithAnEmptyBuffer) {
    AreaRun run("Markers", "M");
    run.plc.areaBytes = {0xAA, 0xBB, 0xCC, 0xDD};
    readArea(run.state, 0, 4, 1);
    run.plc.areaBytes = {0x11};  // the PLC delivers less than asked for
    readArea(run.state, 0, 4, 1);
    const Lines trace = run.trace();
    EXPECT_EQ(trace.at(3), "DMP AA BB CC DD  .. .. .. .. .. .. .. .. .. ..");
    EXPECT_EQ(trace.at(7), "DMP 11 00 00 00  .. .. .. .. .. .. .. .. .. ..");
}

TEST(AreaRead, AFailedReadReportsItsErrorAndNothingElse) {
    AreaRun run("DBase", "D");
    run.plc.areaBytes = countingBytes(8);
    run.plc.codes["Cli_DBRead"] = addressOutOfRange;
    readArea(run.state, 2, 4, 10);

    EXPECT_EQ(run.plc.calls, (Lines{"Cli_DBRead 10 2 4", "Cli_ErrorText 9437184"}));
    EXPECT_EQ(run.trace(), (Lines{"SPS Get DBase: Start=2, Items=4, Size=4",
                                  "SPS DBase-Read --> SPS CPU : Address out of range"}));
    EXPECT_EQ(run.output(), xmlError("DBase-Read: SPS CPU : Address out of range"));
    EXPECT_EQ(run.state.channelCount, 0);
    EXPECT_TRUE(run.state.errorReported);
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
        readArea(run.state, 0, 4, 1);

        const std::string text =
            "SPS Area request \"" + c.argument +
            "\" selects no memory: use Inputs, Outputs, Markers (flags), DBase=n or DataBase, "
            "followed by a comma, e.g. Inputs,Strt=0,No=8";
        EXPECT_TRUE(run.plc.calls.empty());
        EXPECT_EQ(run.trace(), (Lines{"SPS Get " + c.name + ": Start=0, Items=4, Size=4",
                                      "SPS " + c.name + "-Read --> " + text}));
        EXPECT_EQ(run.output(), xmlError(c.name + "-Read: " + text));
        EXPECT_EQ(run.state.channelCount, 0);
        EXPECT_TRUE(run.state.errorReported);
    }
}

TEST(AreaRead, UploadsAWholeDataBlock) {
    AreaRun run("DataBase", "D");
    run.plc.dataBlock = countingBytes(100);
    getDataBlock(run.state, 5);

    EXPECT_EQ(run.plc.calls, Lines{"Cli_DBGet 5 65536"});
    const Lines trace = run.trace();
    ASSERT_EQ(trace.size(), 9u);
    EXPECT_EQ(trace.at(0), "SPS DB-Get: OK");
    EXPECT_EQ(trace.at(1), "DBS DataBase-Size is 100 Bytes");
    EXPECT_EQ(trace.at(2),
              "DMP 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   ................");
    EXPECT_EQ(trace.at(8), "DMP 60 61 62 63  .. .. .. .. .. .. .. .. .. ..");
    EXPECT_EQ(run.output(),
              xmlChannel("DBase-Record", "5", "") + xmlChannel("DataBase-Size", "100", "Bytes"));
    EXPECT_FALSE(run.state.errorReported);
}

TEST(AreaRead, AFailedUploadReportsItsErrorAndNothingElse) {
    AreaRun run("DataBase", "D");
    run.plc.codes["Cli_DBGet"] = addressOutOfRange;
    getDataBlock(run.state, 5);
    EXPECT_EQ(run.trace(), Lines{"SPS DB-Get --> SPS CPU : Address out of range"});
    EXPECT_EQ(run.output(), xmlError("DB-Get: SPS CPU : Address out of range"));
    EXPECT_EQ(run.state.channelCount, 0);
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
        getDataBlock(run.state, 5);
        EXPECT_EQ(run.dumpLines(), c.dumpLines);
        // The channel shows what the library reported.
        const std::string reported = std::to_string(c.reported);
        EXPECT_EQ(run.output(), xmlChannel("DBase-Record", "5", "") +
                                    xmlChannel("DataBase-Size", reported, "Bytes"));
    }
}

}  // namespace
}  // namespace ludmark
