#include "base/text.h"

#include "base/failures.h"

namespace ludmark {

int positionOf(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return 0;
    const auto found = text.find(pattern);
    return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::string copyText(std::string_view text, int64_t start, int64_t length) {
    if (start < 1) start = 1;
    if (length <= 0 || start > static_cast<int64_t>(text.size())) return {};
    return std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
}

std::string trimText(std::string_view text) {
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    while (text.ends_with(' ') || text.ends_with('\t')) text.remove_suffix(1);
    return text;
}

std::string upToFirst(std::string_view text, char stop) {
    return std::string(text.substr(0, text.find(stop)));
}

std::optional<int32_t> takeNumber(std::string_view& text, int32_t largest) {
    // Wide enough that a step past any `largest` cannot overflow.
    int64_t value = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + (text[digits] - '0');
        if (value > largest) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<int32_t>(value);
}

std::optional<int32_t> numberWithin(std::string_view text, int32_t smallest, int32_t largest) {
    const std::optional<int32_t> value = takeNumber(text, largest);
    if (!value || !text.empty() || *value < smallest) return std::nullopt;
    return value;
}

std::string integerToText(int64_t value) { return std::to_string(value); }

namespace {

constexpr size_t maxAddressParts = 4;

// The number that begins `text` in the base its beginning gives (0x: 16, 0: 8, else 10), taken
// off `text`; nothing when `text` begins with no digit, holds a digit its base lacks, or the
// number exceeds 32 bits.
std::optional<uint32_t> takeAddressPart(std::string_view& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    uint32_t base = 10;
    size_t next = 0;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        next = 2;
    } else if (text[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (; next < text.size(); ++next) {
        const char c = text[next];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else break;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > UINT32_MAX) return std::nullopt;
    }
    if (next == 2 && base == 16) return std::nullopt;  // "0x" without a digit
    text.remove_prefix(next);
    return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<std::string> ipv4Address(std::string_view text) {
    text = text.substr(0, text.find_first_of(" \t\n\v\f\r"));
    uint32_t parts[maxAddressParts] = {};
    size_t count = 0;
    while (true) {
        const std::optional<uint32_t> part = takeAddressPart(text);
        if (!part || count == maxAddressParts) return std::nullopt;
        parts[count++] = *part;
        if (text.empty()) break;
        if (text[0] != '.') return std::nullopt;
        text.remove_prefix(1);
    }
    // Each part but the last is one byte; the last fills the bytes that are left.
    uint32_t address = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 0xFF) return std::nullopt;
        address |= parts[i] << (24 - 8 * i);
    }
    const uint32_t last = parts[count - 1];
    if (count > 1 && last >> (32 - 8 * (count - 1)) != 0) return std::nullopt;
    address |= last;
    return integerToText(address >> 24) + "." + integerToText(address >> 16 & 0xFF) + "." +
           integerToText(address >> 8 & 0xFF) + "." + integerToText(address & 0xFF);
}

namespace {

std::string twoDigits(int value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string formatLongTime(int hour, int minute, int second) {
    return twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second);
}

std::string formatShortDate(int year, int month, int day) {
    return twoDigits(day) + "." + twoDigits(month) + "." + twoDigits(year % 100);
}

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr size_t maxHexDigits = 8;

}  // namespace

int32_t textToInteger(std::string_view text, std::source_location where) {
    auto fail = [&]() -> int32_t {
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value", where);
    };

    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    std::string_view rest = text.substr(i);
    bool hex = false;
    if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
        hex = true;
        rest.remove_prefix(1);
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        hex = true;
        rest.remove_prefix(2);
    }
    if (rest.empty()) return fail();

    if (hex) {
        if (rest.size() > maxHexDigits) return fail();
        uint32_t value = 0;
        for (char c : rest) {
            const int digit = hexDigitValue(c);
            if (digit < 0) return fail();
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        // Eight digits fill all 32 bits: the value is read as two's complement.
        if (negative) value = 0u - value;
        return static_cast<int32_t>(value);
    }

    int64_t magnitude = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return fail();
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t{INT32_MAX} + 1) return fail();
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return fail();
    return static_cast<int32_t>(value);
}

}  // namespace ludmark
