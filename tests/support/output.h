#pragma once
// Helpers for tests that compare what the host reads.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ludmark::testing {

// The lines as the host reads them, each ended by CR LF.
inline std::string crlfLines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const auto line : lines) text.append(line).append("\r\n");
    return text;
}

// Runs xmllint on the document and returns what the XPath expression evaluates to; fails the
// test when the document is not well-formed.
inline std::string evaluateXml(const std::string& document, const std::string& xpath) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("ludmark_result_" + std::to_string(::getpid()) + ".xml");
    std::ofstream(path, std::ios::binary) << document;
    const std::string command = "xmllint --xpath \"" + xpath + "\" " + path.string() + " 2>&1";
    std::string result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run xmllint";
        return {};
    }
    char buffer[256];
    while (const size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) result.append(buffer, got);
    const int status = ::pclose(pipe);
    std::filesystem::remove(path);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << result << "\n" << document;
    if (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

// The messages of a trace written with the fake platform's clock, without their time stamps;
// fails the test for a line that does not begin with the stamp.
inline std::vector<std::string> traceMessages(const std::string& text) {
    static const std::string timeStamp = "12:34:56 ";
    std::vector<std::string> messages;
    for (size_t begin = 0; begin < text.size();) {
        const size_t end = text.find("\r\n", begin);
        EXPECT_EQ(text.compare(begin, timeStamp.size(), timeStamp), 0) << text;
        messages.push_back(text.substr(begin + timeStamp.size(), end - begin - timeStamp.size()));
        begin = end == std::string::npos ? text.size() : end + 2;
    }
    return messages;
}

}  // namespace ludmark::testing
