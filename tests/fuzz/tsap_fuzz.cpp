// parseTsap on arbitrary text equals a reference reading: a leading "$" is dropped (keeping at
// most four characters), anything but four characters gives 0, and each hexadecimal digit of
// either case counts its value while every other character counts 0.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "plc/connection.h"

namespace {

uint16_t referenceTsap(std::string_view text) {
    if (text.starts_with('$')) text = text.substr(1, 4);
    if (text.size() != 4) return 0;
    std::string digits;
    for (const char c : text) {
        const bool hexDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                              (c >= 'A' && c <= 'F');
        digits += hexDigit ? c : '0';
    }
    return static_cast<uint16_t>(std::stoul(digits, nullptr, 16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const uint16_t actual = ludmark::parseTsap(text);
    const uint16_t expected = referenceTsap(text);
    ludmark::fuzzing::require(actual == expected,
                              "parseTsap(" + ludmark::fuzzing::shown(text) + ") gave " +
                                  std::to_string(actual) + ", expected " + std::to_string(expected));
    return 0;
}
