#include "files/line_reader.h"

#include <string_view>

#include "base/failures.h"

namespace ludmark {
namespace {

constexpr char endOfFileMark = 26;  // Ctrl+Z
constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";

}  // namespace

LineReader::LineReader(std::istream* input, std::string path)
    : input_(input), path_(std::move(path)) {}

bool LineReader::nextLine(std::string& line) {
    if (input_ == nullptr) throw IoError("'" + path_ + "' could not be opened.");
    if (ended_) return false;

    // getline scans the stream's buffer in blocks, so a line of any length costs time in
    // proportion to its length. Only LF ends a line; every CR left in it is dropped, whether it
    // stood before the LF or alone.
    std::getline(*input_, line, '\n');
    if (input_->bad()) throw IoError("'" + path_ + "' could not be read.");
    if (input_->fail()) {
        ended_ = true;
        return false;
    }
    if (atStart_) {
        atStart_ = false;
        if (line.starts_with(utf16LittleEndianMark) || line.starts_with(utf16BigEndianMark)) {
            savedAsUtf16_ = true;
            ended_ = true;
            return false;
        }
        if (line.starts_with(utf8Mark)) line.erase(0, utf8Mark.size());
    }

    const size_t mark = line.find(endOfFileMark);
    if (mark == 0) {
        ended_ = true;
        return false;
    }
    if (mark != std::string::npos) line.erase(mark);  // the rest of its line is skipped
    if (line.find('\r') != std::string::npos) std::erase(line, '\r');
    return true;
}

}  // namespace ludmark
