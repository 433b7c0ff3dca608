#pragma once
// Reads the sensor's text files line by line: a line ends at LF or CR LF, a lone CR is dropped,
// the last line needs no line end, Ctrl+Z at the start of a line ends the file and anywhere else
// ends its line. Lines have no length limit. A UTF-8 byte order mark at the start of the file is
// skipped, as Notepad writes one before the first line of a file saved as "UTF-8 with BOM".

#include <istream>
#include <string>

namespace ludmark {

class LineReader {
public:
    // `input` may be null, as for a file that could not be opened: the first read then throws.
    explicit LineReader(std::istream* input, std::string path);

    // The next line into `line`; false at the end of the file. Throws IoError when the file
    // cannot be read. A file saved as UTF-16 has no lines: see savedAsUtf16.
    bool nextLine(std::string& line);

    // Whether the file begins with a UTF-16 byte order mark (FF FE or FE FF), which Notepad
    // writes for "Unicode": every other byte of such a file is a zero, so none of its lines
    // could be read as 8-bit text. Known once nextLine has been called.
    bool savedAsUtf16() const { return savedAsUtf16_; }

private:
    std::istream* input_;
    std::string path_;
    bool ended_ = false;
    bool atStart_ = true;
    bool savedAsUtf16_ = false;
};

}  // namespace ludmark
