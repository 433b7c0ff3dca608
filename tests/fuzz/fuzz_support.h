#pragma once
// What the fuzz targets share: a property check that stops the fuzzer with the input kept, the
// input split into fields, and plain reference versions of the text rules the readers follow.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace ludmark::fuzzing {

// A text as a C string literal would write it, so that a report shows every byte.
inline std::string shown(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Stops the run when a property does not hold; libFuzzer keeps the input as a crash artifact.
inline void require(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "property violated: %s\n", what.c_str());
    std::abort();
}

// The input split at NUL bytes, at most `limit` fields: the last one keeps the rest, NULs and
// all. Command-line arguments and the texts the sensor reports never hold a NUL, so it is the
// natural separator, and seed files stay easy to write by hand.
inline std::vector<std::string> splitFields(const uint8_t* data, size_t size, size_t limit) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() + 1 < limit) {
        const size_t end = input.find('\0', start);
        if (end == std::string_view::npos) break;
        fields.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    fields.emplace_back(input.substr(start));
    return fields;
}

// Blanks and control characters: the bytes up to and including the blank.
inline bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Whether the file begins with a UTF-16 byte order mark, in either byte order.
inline bool startsWithUtf16Mark(std::string_view file) {
    return file.starts_with("\xFF\xFE") || file.starts_with("\xFE\xFF");
}

// The text rules of the sensor's text files, written out on their own: a UTF-8 byte order mark
// at the start is no text, LF ends a line, every CR is dropped, Ctrl+Z as a line's first byte
// ends the file and elsewhere cuts its line. (A file with a UTF-16 mark has no lines.)
inline std::vector<std::string> referenceLines(std::string_view file) {
    std::vector<std::string> lines;
    if (file.starts_with("\xEF\xBB\xBF")) file.remove_prefix(3);
    while (!file.empty()) {
        const size_t lineFeed = file.find('\n');
        std::string_view raw = file.substr(0, lineFeed);
        file = lineFeed == std::string_view::npos ? std::string_view() : file.substr(lineFeed + 1);
        if (raw.starts_with('\x1A')) break;
        raw = raw.substr(0, raw.find('\x1A'));
        std::string line;
        for (const char c : raw) {
            if (c != '\r') line += c;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace ludmark::fuzzing
