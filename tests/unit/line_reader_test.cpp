#include "files/line_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <vector>

#include "base/failures.h"

namespace ludmark {
namespace {

std::vector<std::string> readAll(const std::string& contents) {
    std::istringstream input(contents);
    LineReader reader(&input, "Plant.Prf");
    std::vector<std::string> lines;
    std::string line;
    while (reader.nextLine(line)) lines.push_back(line);
    EXPECT_FALSE(reader.nextLine(line)) << "the end of the file stays the end";
    return lines;
}

using namespace std::string_literals;

TEST(LineReader, SplitsTextIntoLines) {
    struct Case { const char* name; std::string contents; std::vector<std::string> lines; };
    const Case cases[] = {
        {"empty file", "", {}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"mixed line ends", "a\r\nb\nc", {"a", "b", "c"}},
        {"empty lines", "\n\r\n\n", {"", "", ""}},
        {"lone CR dropped", "a\rb\nc\r", {"ab", "c"}},
        {"CR CR LF", "a\r\r\nb", {"a", "b"}},
        {"no final line end", "a\nlast", {"a", "last"}},
        {"single line without end", "only", {"only"}},
        {"Ctrl+Z at line start ends the file", "a\n\x1A" "b\nc\n", {"a"}},
        {"Ctrl+Z as the whole file", "\x1A", {}},
        {"Ctrl+Z after the last line end", "a\r\nb\r\n\x1A", {"a", "b"}},
        {"Ctrl+Z mid-line skips the rest of its line", "ab\x1A" "cd\r\nef\n", {"ab", "ef"}},
        {"Ctrl+Z mid-line, lone CR does not end the skip", "ab\x1A" "c\rd\ne", {"ab", "e"}},
        {"Ctrl+Z mid-line on the last line", "a\nb\x1A" "c", {"a", "b"}},
        {"blanks and tabs kept", " a \t\n", {" a \t"}},
        {"NUL bytes are characters", "a\0b\n\0\n"s, {"a\0b"s, "\0"s}},
        {"binary bytes are characters", "\x01\xFF\x80\x7F\t\n\xFE", {"\x01\xFF\x80\x7F\t", "\xFE"}},
        {"UTF-8 byte order mark skipped", "\xEF\xBB\xBFIP\r\nb", {"IP", "b"}},
        {"UTF-8 byte order mark alone", "\xEF\xBB\xBF", {""}},
        {"UTF-8 byte order mark, then Ctrl+Z", "\xEF\xBB\xBF\x1A" "a\n", {}},
        {"UTF-8 byte order mark only at the start", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
        {"a part of the mark is text", "\xEF\xBB" "a", {"\xEF\xBB" "a"}},
        {"UTF-16 mark after the UTF-8 mark is text", "\xEF\xBB\xBF\xFF\xFE", {"\xFF\xFE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(c.contents), c.lines);
    }
}

TEST(LineReader, FileSavedAsUtf16HasNoLines) {
    struct Case { const char* name; std::string contents; bool utf16; };
    const Case cases[] = {
        {"UTF-16 little endian", "\xFF\xFEI\0P\0\r\0\n\0a\0"s, true},
        {"UTF-16 big endian", "\xFE\xFF\0I\0P\0\r\0\n\0a"s, true},
        {"the mark alone", "\xFF\xFE", true},
        {"8-bit text", "IP\r\n", false},
        {"the mark after the first line", "a\n\xFF\xFE", false},
        {"half a mark", "\xFF" "a", false},
        {"empty file", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream input(c.contents);
        LineReader reader(&input, "Plant.Prf");
        std::string line;
        size_t lines = 0;
        while (reader.nextLine(line)) ++lines;
        EXPECT_EQ(reader.savedAsUtf16(), c.utf16);
        EXPECT_EQ(lines == 0, c.utf16 || c.contents.empty());
    }
}

TEST(LineReader, ReadsMegabyteLinesWhole) {
    const std::string longLine(8 * 1024 * 1024, 'x');
    const std::string crowded = std::string(3 * 1024 * 1024, '\r') + "end";  // many CRs to drop
    const auto lines = readAll(longLine + "\r\n" + crowded + "\n" + longLine);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], longLine);
    EXPECT_EQ(lines[1], "end");
    EXPECT_EQ(lines[2], longLine);
}

TEST(LineReader, FileThatCouldNotBeOpenedThrowsAtTheFirstRead) {
    LineReader reader(nullptr, "C:\\Sensors\\Plant.Prf");
    std::string line;
    try {
        reader.nextLine(line);
        FAIL() << "no IoError";
    } catch (const IoError& error) {
        EXPECT_NE(std::string(error.what()).find("C:\\Sensors\\Plant.Prf"), std::string::npos)
            << error.what();
    }
}

// A stream buffer that delivers some bytes and then fails, as a disk read error does.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string start) : start_(std::move(start)) {
        setg(start_.data(), start_.data(), start_.data() + start_.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("device error"); }

private:
    std::string start_;
};

TEST(LineReader, ReadErrorThrowsIoError) {
    FailingBuffer buffer("first\nsecond without end");
    std::istream input(&buffer);
    LineReader reader(&input, "/etc/Prtg_Path.Txt");
    std::string line;
    ASSERT_TRUE(reader.nextLine(line));
    EXPECT_EQ(line, "first");
    EXPECT_THROW(reader.nextLine(line), IoError);
}

}  // namespace
}  // namespace ludmark
