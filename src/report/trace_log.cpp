#include "report/trace_log.h"

#include <algorithm>
#include <string_view>

#include "base/failures.h"
#include "base/text.h"
#include "report/result_writer.h"

namespace ludmark {
namespace {

constexpr std::string_view traceFileName = "Profiler.Trc";
constexpr int traceFailurePauseMilliseconds = 1000;
// How long a run waits for another traced run to finish with the file.
constexpr int traceLockWaitMilliseconds = 10000;

constexpr int32_t dumpBytesPerLine = 16;
// A dump's last, shorter line has its hex part filled with " .." up to at least this width.
constexpr size_t dumpLastLineMinimum = 40;
constexpr std::string_view dumpPrefix = "DMP ";

void failTraceWrite() {
    throw IoError("The trace file " + std::string(traceFileName) + " could not be written.");
}

// Adds one line to the file's buffer.
void bufferTraceLine(Reporter& reporter, std::string_view message) {
    const TimeOfDay now = reporter.platform.localTime();
    std::ostream& file = *reporter.trace.file;
    file << formatLongTime(now.hour, now.minute, now.second) << ' ' << message << "\r\n";
    if (!file) failTraceWrite();
}

// Hands the buffered lines to the system: a run the host kills while it waits on the PLC,
// exactly when the trace is needed, leaves every line written so far.
void flushTrace(Reporter& reporter) {
    std::ostream& file = *reporter.trace.file;
    file.flush();
    if (!file) failTraceWrite();
}

// The characters a dump shows as themselves; every other byte is shown as ".".
bool isDumpCharacter(uint8_t byte) {
    return byte == ' ' || byte == '$' || byte == '-' || byte == '_' ||
           (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

void appendHexCell(std::string& line, uint8_t byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    line += digits[byte >> 4];
    line += digits[byte & 0x0F];
    line += ' ';
}

}  // namespace

bool openTrace(Reporter& reporter, const AreaRequest& request, const std::string& homeDir) {
    if (!request.traceRequested) return true;

    const std::string path = pathIn(reporter.platform, homeDir, traceFileName);
    auto file = reporter.platform.openExclusiveForWriting(path, traceLockWaitMilliseconds);
    if (file == nullptr || !*file) {
        reportTraceFailure(reporter);
        reporter.platform.sleepMilliseconds(traceFailurePauseMilliseconds);
        return false;
    }
    reporter.trace.file = std::move(file);
    return true;
}

void traceLine(Reporter& reporter, const std::string& message) {
    if (!reporter.trace.on()) return;
    bufferTraceLine(reporter, message);
    flushTrace(reporter);
}

void traceDump(Reporter& reporter, const uint8_t* bytes, int32_t count) {
    if (!reporter.trace.on() || count <= 0) return;

    // One buffer for every line of the dump.
    std::string line;
    line.reserve(dumpPrefix.size() + 3 * dumpBytesPerLine + 2 + dumpBytesPerLine);
    for (int32_t first = 0; first < count; first += dumpBytesPerLine) {
        const uint8_t* cells = bytes + first;
        const int32_t cellCount = std::min(dumpBytesPerLine, count - first);
        line.assign(dumpPrefix);
        for (int32_t i = 0; i < cellCount; ++i) appendHexCell(line, cells[i]);
        if (cellCount == dumpBytesPerLine) {
            line += "  ";
            for (int32_t i = 0; i < cellCount; ++i) {
                line += isDumpCharacter(cells[i]) ? static_cast<char>(cells[i]) : '.';
            }
        } else {
            while (line.size() - dumpPrefix.size() < dumpLastLineMinimum) line += " ..";
        }
        bufferTraceLine(reporter, line);
    }
    // A dump of a whole block is thousands of lines: they leave together.
    flushTrace(reporter);
}

void closeTrace(Reporter& reporter) {
    if (!reporter.trace.on()) return;
    reporter.trace.file->flush();
    const bool failed = !*reporter.trace.file;
    reporter.trace.file.reset();
    if (failed) failTraceWrite();
}

}  // namespace ludmark
