#include "report/trace_log.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>
#include <vector>

#include "base/failures.h"
#include "fakes/fake_platform.h"
#include "support/output.h"

namespace ludmark {
namespace {

using testing::traceLines;

const std::string tracePath = "C:\\Sensors\\Profiler.Trc";

// One run's trace over a fake platform, home in C:\Sensors, with the fake clock at 12:34:56.
struct Tracer {
    explicit Tracer(const std::string& paramLine = "Profiler.Prf Inputs,Strt=0,No=8")
        : request(parseAreaRequest(paramLine)) {}
    bool open() { return openTrace(reporter, request, homeDir); }
    std::string trace() const { return platform.written(tracePath); }

    testing::FakePlatform platform;
    Reporter reporter{platform};
    AreaRequest request;
    std::string homeDir = "C:\\Sensors";
};

TEST(TraceLog, StartsOnlyWhenTheParameterLineAsksForIt) {
    struct Case { std::string paramLine; bool traced; };
    const Case cases[] = {
        {"Profiler.Prf Inputs,Strt=0,No=8", true},
        {"Plant.Prf DBase=3,Profiler.Prf", true},
        {"MyProfiler.Prf", true},
        {"profiler.prf Inputs", false},
        {"PROFILER.PRF Inputs", false},
        {"Profiler.Pr", false},
        {"Plant.Prf Inputs", false},
        {"", false},
    };
    for (const auto& c : cases) {
        Tracer tracer(c.paramLine);
        EXPECT_TRUE(tracer.open()) << c.paramLine;
        EXPECT_EQ(tracer.reporter.trace.on(), c.traced) << c.paramLine;
        EXPECT_EQ(tracer.platform.wasCreated(tracePath), c.traced) << c.paramLine;
        EXPECT_EQ(tracer.platform.output.str(), "") << c.paramLine;
        EXPECT_TRUE(tracer.platform.sleeps.empty()) << c.paramLine;
    }
}

TEST(TraceLog, WhileOffNothingIsWrittenAndNoFileCreated) {
    Tracer tracer("Plant.Prf Inputs");
    const uint8_t bytes[] = {1, 2, 3};
    traceLine(tracer.reporter, "SPS before the start");
    ASSERT_TRUE(tracer.open());
    traceLine(tracer.reporter, "SPS Starting Connection...");
    traceDump(tracer.reporter, bytes, 3);
    closeTrace(tracer.reporter);

    EXPECT_FALSE(tracer.platform.wasCreated(tracePath));
    EXPECT_EQ(tracer.platform.output.str(), "");
}

TEST(TraceLog, TheFileLiesInTheHomeDirectory) {
    struct Case { std::string homeDir; std::string path; };
    const Case cases[] = {
        {"C:\\Sensors", "C:\\Sensors\\Profiler.Trc"},
        // A drive root keeps its backslash, so the separator doubles it; Windows accepts that.
        {"C:\\", "C:\\\\Profiler.Trc"},
    };
    for (const auto& c : cases) {
        Tracer tracer;
        tracer.homeDir = c.homeDir;
        ASSERT_TRUE(tracer.open()) << c.homeDir;
        EXPECT_TRUE(tracer.platform.wasCreated(c.path)) << c.homeDir;
    }
}

TEST(TraceLog, LinesCarryTheTimeAndTheUntrimmedMessage) {
    Tracer tracer;
    ASSERT_TRUE(tracer.open());
    tracer.platform.clock = {7, 5, 9};
    traceLine(tracer.reporter, "  SPS Connected: 10.0.0.1 \t");
    tracer.platform.clock = {23, 59, 0};
    traceLine(tracer.reporter, "");
    closeTrace(tracer.reporter);

    EXPECT_EQ(tracer.trace(), "07:05:09   SPS Connected: 10.0.0.1 \t\r\n23:59:00 \r\n");
    EXPECT_EQ(tracer.platform.output.str(), "");
    EXPECT_FALSE(tracer.reporter.trace.on());
}

TEST(TraceLog, AFileThatCannotBeCreatedWritesOneLineWaitsAndStopsTheRun) {
    for (const std::string flavour : {"Xml", "Statistic", "Context"}) {
        Tracer tracer;
        tracer.reporter.format = outputFormatNamed(flavour, tracer.platform.standardOutput());
        tracer.platform.uncreatable.insert(tracePath);

        EXPECT_FALSE(tracer.open());
        EXPECT_EQ(tracer.platform.output.str(), "* Trace-File failed...\r\n");
        EXPECT_EQ(tracer.platform.sleeps, std::vector<int>{1000});
        EXPECT_FALSE(tracer.reporter.trace.on());

        traceLine(tracer.reporter, "SPS Ending Connection...");
        closeTrace(tracer.reporter);
        EXPECT_EQ(tracer.platform.output.str(), "* Trace-File failed...\r\n");
    }
}

TEST(TraceLog, ASecondTracedRunEmptiesTheFileOfTheFirst) {
    testing::FakePlatform platform;
    for (const std::string line : {"SNS first run", "SNS second run"}) {
        Reporter reporter{platform};
        ASSERT_TRUE(openTrace(reporter, parseAreaRequest("Profiler.Prf"), "C:\\Sensors"));
        EXPECT_EQ(platform.written(tracePath), "");
        traceLine(reporter, line);
        closeTrace(reporter);
    }
    EXPECT_EQ(platform.written(tracePath), traceLines({"SNS second run"}));
}

std::vector<uint8_t> countingBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});  // wraps after 0xFF
    return bytes;
}

std::string dumped(const std::vector<uint8_t>& bytes, int32_t count) {
    Tracer tracer;
    EXPECT_TRUE(tracer.open());
    traceDump(tracer.reporter, bytes.data(), count);
    closeTrace(tracer.reporter);
    return tracer.trace();
}

TEST(TraceDump, WritesSixteenBytesALineAndFillsTheLastLine) {
    const std::string fullLine0 = "DMP 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   ................";
    const std::string fullLine1 = "DMP 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F   ................";
    struct Case { std::vector<uint8_t> bytes; int32_t count; std::string expected; };
    const Case cases[] = {
        {{0x53, 0x37, 0x2D, 0x33, 0x30, 0x30, 0x20, 0x43, 0x50, 0x55, 0x3A, 0x00, 0xFF, 0x24, 0x5F,
          0x2E},
         16,
         traceLines({"DMP 53 37 2D 33 30 30 20 43 50 55 3A 00 FF 24 5F 2E   S7-300 CPU...$_."})},
        {countingBytes(20), 20,
         traceLines({fullLine0, "DMP 10 11 12 13  .. .. .. .. .. .. .. .. .. .."})},
        {countingBytes(17), 17,
         traceLines({fullLine0, "DMP 10  .. .. .. .. .. .. .. .. .. .. .. .. .."})},
        {countingBytes(32), 32, traceLines({fullLine0, fullLine1})},
        // 13 cells are 39 characters, one filler reaches 42; 14 cells are 42 already.
        {countingBytes(13), 13,
         traceLines({"DMP 00 01 02 03 04 05 06 07 08 09 0A 0B 0C  .."})},
        {countingBytes(14), 14, traceLines({"DMP 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D "})},
        // 15 cells are 45 characters: no filler, and no character part.
        {countingBytes(15), 15,
         traceLines({"DMP 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E "})},
        // Only the first count bytes of the buffer are dumped.
        {countingBytes(64), 1, traceLines({"DMP 00  .. .. .. .. .. .. .. .. .. .. .. .. .."})},
        {countingBytes(16), 0, ""},
        {countingBytes(16), -1, ""},
        {countingBytes(16), INT32_MIN, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dumped(c.bytes, c.count), c.expected) << c.count << " of " << c.bytes.size();
    }
}

TEST(TraceDump, ShowsOnlyItsCharacterSetAsItself) {
    const std::string shown =
        " $-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    ASSERT_EQ(shown.size(), 66u);

    const std::string trace = dumped(countingBytes(256), 256);
    std::string characters;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        characters += line.substr(line.size() - 17, 16);  // before the CR
    }
    ASSERT_EQ(characters.size(), 256u);
    for (int byte = 0; byte < 256; ++byte) {
        const bool inSet = shown.find(static_cast<char>(byte)) != std::string::npos;
        EXPECT_EQ(characters[byte], inSet ? static_cast<char>(byte) : '.') << "byte " << byte;
    }
}

TEST(TraceDump, AWholeDataBlockGivesFourThousandNinetySixLines) {
    const std::string trace = dumped(countingBytes(65536), 65536);
    const size_t lineLength = (testing::startStamp + " DMP ").size() + 48 + 2 + 16 + 2;
    EXPECT_EQ(trace.size(), 4096 * lineLength);
    EXPECT_EQ(trace.substr(trace.size() - lineLength),
              traceLines({"DMP F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF   ................"}));
}

// A trace file whose writes are refused, or whose flush fails; counts the flushes.
class ProbeBuffer : public std::stringbuf {
public:
    bool refuseWrites = false;
    bool failFlush = false;
    int flushes = 0;

protected:
    int overflow(int c) override {
        return refuseWrites ? traits_type::eof() : std::stringbuf::overflow(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return refuseWrites ? 0 : std::stringbuf::xsputn(text, count);
    }
    int sync() override {
        ++flushes;
        return failFlush ? -1 : 0;
    }
};

struct ProbedTracer : Tracer {
    ProbedTracer() {
        EXPECT_TRUE(open());
        reporter.trace.file = std::make_unique<std::ostream>(&probe);
    }
    ProbeBuffer probe;
};

TEST(TraceLog, EachLineAndEachWholeDumpIsFlushedAsWritten) {
    // A run that the host kills leaves every line written so far.
    ProbedTracer tracer;
    traceLine(tracer.reporter, "SPS Starting Connection...");
    EXPECT_EQ(tracer.probe.flushes, 1);
    const auto bytes = countingBytes(64);
    traceDump(tracer.reporter, bytes.data(), 64);
    EXPECT_EQ(tracer.probe.flushes, 2);
    closeTrace(tracer.reporter);
    EXPECT_EQ(tracer.probe.str().size(), 5 * (testing::startStamp + " \r\n").size() +
                                             std::string("SPS Starting Connection...").size() +
                                             4 * (4 + 48 + 2 + 16));
}

TEST(TraceLog, AWriteFailureThrowsIoError) {
    {
        ProbedTracer tracer;
        tracer.probe.refuseWrites = true;
        EXPECT_THROW(traceLine(tracer.reporter, "SPS Ending Connection..."), IoError);
    }
    {
        ProbedTracer tracer;
        tracer.probe.refuseWrites = true;
        const auto bytes = countingBytes(16);
        EXPECT_THROW(traceDump(tracer.reporter, bytes.data(), 16), IoError);
    }
    {
        ProbedTracer tracer;
        tracer.probe.failFlush = true;
        EXPECT_THROW(traceLine(tracer.reporter, "SPS Ending Connection..."), IoError);
        EXPECT_THROW(closeTrace(tracer.reporter), IoError);
        EXPECT_FALSE(tracer.reporter.trace.on());
    }
}

}  // namespace
}  // namespace ludmark
