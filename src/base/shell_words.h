#pragma once
// The words of a text as a POSIX shell splits a command line into them, without any expansion:
// PRTG's Script v2 sensor hands its Parameters field to the program on standard input as one
// such text.

#include <string>
#include <string_view>
#include <vector>

namespace ludmark {

// Blanks, tabs and line ends (CR too) separate words; '...' keeps everything inside as it is;
// "..." keeps everything but a backslash before $, `, ", \ or a line end, which stands for that
// character; outside quotes a backslash stands for the character after it (and with a line end,
// for nothing). Quoted and unquoted parts next to each other make one word, and '' or "" alone
// an empty one. A quote left open runs to the end of the text. $, ` and wildcards are plain
// characters.
std::vector<std::string> shellWords(std::string_view text);

}  // namespace ludmark
