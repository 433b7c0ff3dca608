#pragma once
// Helpers for tests that compare what the host reads, and the trace.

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

#include "fakes/fake_platform.h"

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

// A time as a trace line's stamp writes it: hh:mm:ss.
inline std::string timeStamp(TimeOfDay time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return text;
}

// The stamp of the fake platform's clock before any sleep.
inline const std::string startStamp = timeStamp(FakePlatform::startTime);

// The lines as the trace file holds them, each stamped with `stamp` and ended by CR LF.
inline std::string traceLines(const std::vector<std::string>& messages,
                              std::string_view stamp = startStamp) {
    std::string text;
    for (const auto& message : messages) {
        text.append(stamp).append(" ").append(message).append("\r\n");
    }
    return text;
}

// The messages of a trace written before any sleep, without their time stamps; fails the test
// for a line that does not begin with the fake clock's start stamp.
inline std::vector<std::string> traceMessages(const std::string& text) {
    const std::string prefix = startStamp + " ";
    std::vector<std::string> messages;
    for (size_t begin = 0; begin < text.size();) {
        const size_t end = text.find("\r\n", begin);
        EXPECT_EQ(text.compare(begin, prefix.size(), prefix), 0) << text;
        messages.push_back(text.substr(begin + prefix.size(), end - begin - prefix.size()));
        begin = end == std::string::npos ? text.size() : end + 2;
    }
    return messages;
}

}  // namespace ludmark::testing
