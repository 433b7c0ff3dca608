#pragma once
// Reads the sensor's text files line by line: a line ends at LF or CR LF, a lone CR is dropped,
// the last line needs no line end, Ctrl+Z at the start of a line ends the file and anywhere else
// ends its line. Lines have no length limit.

#include <istream>
#include <string>

namespace ludmark {

class LineReader {
public:
    // `input` may be null, as for a file that could not be opened: the first read then throws.
    explicit LineReader(std::istream* input, std::string path);

    // The next line into `line`; false at the end of the file. Throws IoError when the file
    // cannot be read.
    bool nextLine(std::string& line);

private:
    std::istream* input_;
    std::string path_;
    bool ended_ = false;
};

}  // namespace ludmark
