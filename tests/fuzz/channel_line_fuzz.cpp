// The channel-line parser on arbitrary text, and the value decoder on the line's first bytes
// (as many as the channel takes) for every accepted line.
// Properties: an accepted line gives back its address, type, limits and lookup as a plain
// reference reading of its words finds them (the address in its canonical form: upper case, no
// "%", E and A as I and Q, V as data block 1, numbers without leading zeros), and writing the
// channel out as a line and parsing that again gives the same channel; a rejected line says why;
// a value text is a plain decimal number, never an exponent, and an unscaled REAL's or LREAL's
// reads back as the same value; a text is UTF-8 without control characters, decoded from the
// channel's own bytes alone; a point in time has its moment.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "values/channel_line.h"
#include "base/xml_text.h"
#include "values/value_text.h"

namespace {

using ludmark::MemoryArea;
using ludmark::ValueChannel;
using ludmark::ValueRange;
using ludmark::ValueType;
using ludmark::fuzzing::require;
using ludmark::fuzzing::shown;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The words of `text` between blanks; with `quotedValues`, a word whose value after its first
// "=" begins with a single quote goes on, blanks and all, to the next quote, if there is one.
std::vector<std::string> words(std::string_view text, bool quotedValues = false) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text[at])) ++at;
        const size_t start = at;
        while (at < text.size() && !isBlank(text[at])) {
            if (quotedValues && text[at] == '=' && text.substr(start, at - start).find('=') ==
                                                       std::string_view::npos &&
                at + 1 < text.size() && text[at + 1] == '\'') {
                const size_t close = text.find('\'', at + 2);
                if (close != std::string_view::npos) {
                    at = close + 1;
                    break;
                }
            }
            ++at;
        }
        if (at > start) found.emplace_back(text.substr(start, at - start));
    }
    return found;
}

// The type word as typeName writes it: the long names as the short ones, a string without its
// length.
std::string typeNameOf(std::string typeWord) {
    typeWord = typeWord.substr(0, typeWord.find('['));
    if (typeWord == "TIME_OF_DAY") return "TOD";
    if (typeWord == "DATE_AND_TIME") return "DT";
    return typeWord;
}

bool isStringType(ValueType type) { return type == ValueType::String || type == ValueType::Wstring; }

// The bytes a type word gives its value: a string's by the length in brackets, or the longest.
int32_t sizeOfTypeWord(const std::string& typeWord, ValueType type) {
    const size_t bracket = typeWord.find('[');
    const int32_t length = bracket == std::string::npos ? 254 : std::atoi(typeWord.c_str() + bracket + 1);
    if (type == ValueType::String) return length + 2;
    if (type == ValueType::Wstring) return 2 * length + 4;
    return ludmark::valueSize(type);
}

std::string byteText(int32_t value) { return std::to_string(value); }

// The address a channel describes, as the canonical form of its address word.
std::string canonicalAddress(const ValueChannel& channel) {
    const int32_t size = ludmark::valueSize(channel.type);
    const char sizeLetter = size == 2 ? 'W' : size == 4 ? 'D' : 'B';
    if (channel.memory == MemoryArea::DataBlock) {
        const std::string block = "DB" + byteText(channel.dbNumber) + ".DB";
        if (channel.bit >= 0) return block + "X" + byteText(channel.byte) + "." + byteText(channel.bit);
        return block + sizeLetter + byteText(channel.byte);
    }
    const char letter = channel.memory == MemoryArea::Inputs ? 'I'
                      : channel.memory == MemoryArea::Outputs ? 'Q' : 'M';
    if (channel.bit >= 0) return letter + byteText(channel.byte) + "." + byteText(channel.bit);
    return letter + std::string(1, sizeLetter) + byteText(channel.byte);
}

// The address word of the line in canonical form, written out without the parser's code. A byte
// address with a type of two or four bytes is the same as the word or double word address.
std::string canonicalWord(std::string word, ValueType type) {
    word = upper(word.substr(0, word.find(':')));
    if (word.starts_with('%')) word.erase(0, 1);
    if (word.starts_with('E')) word[0] = 'I';
    if (word.starts_with('A')) word[0] = 'Q';
    if (word.starts_with('V')) {
        const bool bit = word.size() > 1 && word[1] >= '0' && word[1] <= '9';
        word = "DB1.DB" + std::string(bit ? "X" : "") + word.substr(1);
    }
    const size_t sizeLetter = word.starts_with("DB") ? word.find('.') + 3 : 1;
    const int32_t size = ludmark::valueSize(type);
    if (sizeLetter < word.size() && word[sizeLetter] == 'B' && (size == 2 || size == 4)) {
        word[sizeLetter] = size == 2 ? 'W' : 'D';
    }
    std::string out;
    std::string digits;
    const auto endNumber = [&] {
        const size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
        if (!digits.empty()) out += digits.substr(first);
        digits.clear();
    };
    for (const char c : word) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else {
            endNumber();
            out += c;
        }
    }
    endNumber();
    return out;
}

// The value of a number word as strtod reads it; the parser may accept only what strtod reads
// whole.
double numberOf(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    require(!text.empty() && *end == '\0', "accepted number " + shown(text) + " is no number");
    return value;
}

std::optional<double> rangeEnd(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return numberOf(text);
}

// The limits, the lookup and a text's ok= the words after the name give, read without the
// parser's code.
void referenceSettings(const std::vector<std::string>& lineWords, ValueRange& warning,
                       ValueRange& error, std::string& lookup, std::optional<std::string>& okText,
                       bool text) {
    for (const std::string& word : lineWords) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = upper(word.substr(0, equals));
        const std::string value = word.substr(equals + 1);
        if (key == "LOOKUP") lookup = value;
        if (key == "OK" && text) {
            const bool quoted = value.size() >= 2 && value.front() == '\'' && value.back() == '\'';
            okText = quoted ? value.substr(1, value.size() - 2) : value;
        } else if (key == "OK") {
            if (value == "1") error.low = 1;
            if (value == "0") error.high = 0;
        } else if (key == "WARN" || key == "ERROR") {
            const size_t dots = value.find("..");
            ValueRange& range = key == "WARN" ? warning : error;
            range.low = rangeEnd(value.substr(0, dots));
            range.high = rangeEnd(value.substr(dots + 2));
        }
    }
}

// A number as a line writes it, shortest form that reads back the same, never an exponent.
std::string numberText(double value) {
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    require(result.ec == std::errc(), "a number does not fit its text");
    return std::string(text, result.ptr);
}

std::string rangeText(const ValueRange& range) {
    return (range.low ? numberText(*range.low) : "") + ".." + (range.high ? numberText(*range.high) : "");
}

// The channel written out as a line.
std::string lineOf(const ValueChannel& channel) {
    std::string type = ludmark::typeName(channel.type);
    if (isStringType(channel.type)) type += "[" + std::to_string(ludmark::stringLength(channel)) + "]";
    std::string line = canonicalAddress(channel) + ":" + type + " '" + channel.name + "'";
    if (!channel.unit.empty() && !ludmark::isPointInTime(channel.type)) line += " " + channel.unit;
    if (channel.okText) {
        const std::string& ok = *channel.okText;
        const bool plain = !ok.empty() && !ok.starts_with('\'') &&
                           std::none_of(ok.begin(), ok.end(), isBlank);
        line += plain ? " ok=" + ok : " ok='" + ok + "'";
    }
    if (!channel.lookup.empty()) line += " lookup=" + channel.lookup;
    if (channel.id) line += " id=" + std::to_string(*channel.id);
    if (channel.type == ValueType::Bool) {
        if (channel.error.low) line += " ok=1";
        if (channel.error.high) line += " ok=0";
        return line;
    }
    if (channel.scaled) line += " scale=" + numberText(channel.scale) + " offset=" + numberText(channel.offset);
    if (channel.warning.low || channel.warning.high) line += " warn=" + rangeText(channel.warning);
    if (channel.error.low || channel.error.high) line += " error=" + rangeText(channel.error);
    return line;
}

bool isPlainNumber(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    if (text.find('.') != std::string_view::npos && text.back() == '0') return false;
    size_t points = 0;
    for (const char c : text) {
        if (c == '.') ++points;
        else if (c < '0' || c > '9') return false;
    }
    return points <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    ValueChannel channel;
    std::string failure;
    if (!ludmark::parseChannelLine(line, channel, failure)) {
        require(!failure.empty(), "rejected " + shown(line) + " without a reason");
        return 0;
    }
    const std::string context = " for " + shown(line);
    const std::vector<std::string> lineWords = words(line);
    require(canonicalAddress(channel) == canonicalWord(lineWords.front(), channel.type),
            "address " + canonicalAddress(channel) + context);
    const size_t colon = lineWords.front().find(':');
    const std::string typeWord = colon == std::string::npos ? (channel.bit >= 0 ? "BOOL" : "BYTE")
                                                            : upper(lineWords.front().substr(colon + 1));
    require(ludmark::typeName(channel.type) == typeNameOf(typeWord),
            "type " + ludmark::typeName(channel.type) + context);
    require(channel.size == sizeOfTypeWord(typeWord, channel.type),
            "size " + std::to_string(channel.size) + context);
    require((channel.bit >= 0) == (channel.type == ValueType::Bool) && channel.bit <= 7,
            "bit " + std::to_string(channel.bit) + context);
    ValueRange warning;
    ValueRange error;
    std::string lookup;
    std::optional<std::string> okText;
    const size_t nameEnd = line.find('\'', line.find('\'') + 1);
    referenceSettings(words(std::string_view(line).substr(nameEnd + 1), true), warning, error,
                      lookup, okText, ludmark::isText(channel.type));
    require(channel.warning == warning && channel.error == error, "limits" + context);
    require(channel.okText == okText, "ok text" + context);
    require(!ludmark::isText(channel.type) || (channel.unit.empty() && !channel.scaled),
            "a text with a unit or scaled" + context);
    require(!ludmark::isPointInTime(channel.type) || (channel.unit == "s" && !channel.scaled),
            "a point in time in another unit or scaled" + context);
    require(channel.lookup == lookup, "lookup " + shown(channel.lookup) + context);
    // A lookup shows a whole number's state in place of the limits.
    const bool idOfItsCharacters = lookup.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                            "0123456789.-_") == std::string::npos;
    require(lookup.empty() || (warning == ValueRange() && error == ValueRange() &&
                               !ludmark::isFloatValue(channel) && idOfItsCharacters),
            "lookup beside limits, on a float or with other characters" + context);

    ValueChannel again;
    const std::string written = lineOf(channel);
    require(ludmark::parseChannelLine(written, again, failure) && again == channel,
            "written out as " + shown(written) + ", a different channel" + context);

    // The value from the line's first bytes, exactly as many as the channel takes: a decoder that
    // reads past them stops the address sanitizer.
    std::vector<uint8_t> bytes(static_cast<size_t>(channel.size));
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    const ludmark::AgeClock clock = int64_t{1'797'416'105'000};  // 2026-12-16 10:15:05
    const ludmark::ValueReading decoded = ludmark::decodeValue(channel, bytes.data(), clock);
    const ludmark::Value& reading = decoded.value;
    if (ludmark::isText(channel.type)) {
        require(decoded.failure.empty() && reading.kind == ludmark::ValueKind::Text,
                "text failed" + context);
        require(ludmark::utf8Text(reading.text) == reading.text, "text not UTF-8" + context);
        require(std::none_of(reading.text.begin(), reading.text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
                "control character in " + shown(reading.text) + context);
        return 0;
    }
    require(reading.text.empty() != decoded.failure.empty(), "value and failure" + context);
    require(reading.time.empty() == (reading.kind != ludmark::ValueKind::Age),
            "moment " + shown(reading.time) + context);
    require(reading.text.empty() || reading.number == std::strtod(reading.text.c_str(), nullptr),
            "value " + shown(reading.text) + " judged as another number" + context);
    require(reading.text.empty() || isPlainNumber(reading.text),
            "value text " + shown(reading.text) + context);
    // An unscaled float's text reads back as the very float the bytes hold.
    if (!reading.text.empty() && !channel.scaled && channel.type == ValueType::Real) {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | bytes[i];
        require(std::strtof(reading.text.c_str(), nullptr) == std::bit_cast<float>(bits),
                "REAL text " + shown(reading.text) + " reads back as another REAL" + context);
    }
    if (!reading.text.empty() && !channel.scaled && channel.type == ValueType::Lreal) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | bytes[i];
        require(std::strtod(reading.text.c_str(), nullptr) == std::bit_cast<double>(bits),
                "LREAL text " + shown(reading.text) + " reads back as another LREAL" + context);
    }
    return 0;
}
