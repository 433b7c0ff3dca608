#pragma once
// The S7CommPlus frames of tests/fixtures/s7plus, read as the transport hands them on: the
// header's version and the data the header counts, without the trailer.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plc/s7commplus/message_pipe.h"

namespace ludmark::testing {

inline std::vector<uint8_t> fixtureBytes(const std::string& name) {
    std::ifstream file(std::string(LUDMARK_S7PLUS_FIXTURES) + "/" + name);
    if (!file) throw std::runtime_error("no fixture " + name);
    std::stringstream text;
    text << file.rdbuf();
    std::string digits;
    for (char c : text.str())
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    std::vector<uint8_t> bytes;
    for (size_t index = 0; index + 1 < digits.size(); index += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(index, 2), nullptr, 16)));
    return bytes;
}

// A frame from its 0x72 on: version, then the data its length field counts.
inline s7plus::Message fixtureMessage(const std::string& name) {
    std::vector<uint8_t> bytes = fixtureBytes(name);
    size_t length = size_t(bytes.at(2)) << 8 | bytes.at(3);
    if (bytes.at(0) != 0x72 || bytes.size() < 4 + length)
        throw std::runtime_error("bad frame " + name);
    return {bytes[1], std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 4 + long(length))};
}

}  // namespace ludmark::testing
