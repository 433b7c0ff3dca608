// traceDump with arbitrary bytes and counts. The input's first four bytes are the count (little
// endian, signed); a count above the bytes that follow is brought into their range, since a
// caller never passes more than its buffer holds. Negative counts stay as they are.
// Properties: nothing while tracing is off or for a count up to 0; otherwise ceil(count/16)
// lines, each "hh:mm:ss DMP " and its cells, a full line with the character column, the last
// short line filled with " .." to at least 40 characters.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_platform.h"
#include "fuzz/fuzz_support.h"
#include "report/trace_log.h"
#include "report/reporter.h"

namespace {

using ludmark::fuzzing::require;
using ludmark::fuzzing::shown;

constexpr int32_t bytesPerLine = 16;
constexpr size_t lastLineHexMinimum = 40;
const std::string linePrefix = "12:34:56 DMP ";  // the fake platform's clock

char shownCharacter(uint8_t byte) {
    const bool kept = byte == ' ' || byte == '$' || byte == '-' || byte == '_' ||
                      (byte < 0x80 && std::isalnum(byte));
    return kept ? static_cast<char>(byte) : '.';
}

std::string hexCells(const uint8_t* bytes, int32_t count) {
    std::string cells;
    for (int32_t i = 0; i < count; ++i) {
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
        cells += cell;
    }
    return cells;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    require(start == text.size(), "trace does not end in CR LF: " + shown(text.substr(start)));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t count = 0;
    if (size < sizeof count) return 0;
    std::memcpy(&count, data, sizeof count);
    const std::vector<uint8_t> bytes(data + sizeof count, data + size);
    const auto available = static_cast<int32_t>(bytes.size());
    if (count > available) count %= available + 1;

    ludmark::testing::FakePlatform platform;
    ludmark::Reporter reporter(platform);
    auto file = std::make_unique<std::ostringstream>();
    std::ostringstream& trace = *file;

    // Tracing is off while the reporter holds no file.
    ludmark::traceDump(reporter, bytes.data(), count);
    require(trace.str().empty(), "a dump was written while tracing was off");

    reporter.trace.file = std::move(file);
    ludmark::traceDump(reporter, bytes.data(), count);
    const std::vector<std::string> lines = linesOf(trace.str());
    const size_t expectedLines = count > 0 ? (count + bytesPerLine - 1) / bytesPerLine : 0;
    const std::string context = " for a dump of " + std::to_string(count) + " bytes";
    require(lines.size() == expectedLines,
            std::to_string(lines.size()) + " lines, expected " + std::to_string(expectedLines) + context);

    for (size_t i = 0; i < lines.size(); ++i) {
        const uint8_t* cells = bytes.data() + i * bytesPerLine;
        const int32_t cellCount = std::min<int32_t>(bytesPerLine, count - i * bytesPerLine);
        std::string expected = linePrefix + hexCells(cells, cellCount);
        if (cellCount == bytesPerLine) {
            expected += "  ";
            for (int32_t j = 0; j < cellCount; ++j) expected += shownCharacter(cells[j]);
        } else {
            while (expected.size() - linePrefix.size() < lastLineHexMinimum) expected += " ..";
        }
        require(lines[i] == expected, "line " + std::to_string(i + 1) + " " + shown(lines[i]) +
                                          ", expected " + shown(expected) + context);
    }
    return 0;
}
