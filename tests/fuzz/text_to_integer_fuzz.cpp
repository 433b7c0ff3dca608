// textToInteger on arbitrary text: it either throws ConversionError or returns the value that a
// reference reading of the accepted forms gives. The reference recognises the form first
// (blanks, sign, radix prefix, digits) and leaves the arithmetic to the standard library.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/failures.h"
#include "base/text.h"
#include "fuzz/fuzz_support.h"

namespace {

using ludmark::fuzzing::require;
using ludmark::fuzzing::shown;

constexpr std::string_view hexPrefixes[] = {"0x", "0X", "$", "x", "X"};
constexpr size_t maxHexDigits = 8;

std::optional<int32_t> referenceValue(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto prefix = std::find_if(std::begin(hexPrefixes), std::end(hexPrefixes),
                                     [&](std::string_view p) { return text.starts_with(p); });
    const bool hex = prefix != std::end(hexPrefixes);
    if (hex) text.remove_prefix(prefix->size());
    if (text.empty()) return std::nullopt;

    const auto isDigit = [hex](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && (hex ? std::isxdigit(byte) : std::isdigit(byte));
    };
    if (!std::all_of(text.begin(), text.end(), isDigit)) return std::nullopt;

    if (hex) {
        if (text.size() > maxHexDigits) return std::nullopt;
        // Eight digits fill the 32 bits; the sign then negates that bit pattern.
        uint32_t bits = static_cast<uint32_t>(std::stoul(std::string(text), nullptr, 16));
        if (negative) bits = ~bits + 1;
        return static_cast<int32_t>(bits);
    }
    int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<int32_t> expected = referenceValue(text);
    std::optional<int32_t> actual;
    try {
        actual = ludmark::textToInteger(text);
    } catch (const ludmark::ConversionError&) {
    }
    require(actual == expected,
            "textToInteger(" + shown(text) + ") gave " +
                (actual ? std::to_string(*actual) : "ConversionError") + ", expected " +
                (expected ? std::to_string(*expected) : "ConversionError"));
    return 0;
}
