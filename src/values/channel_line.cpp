#include "values/channel_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "base/text.h"

namespace ludmark {
namespace {

// What an address points at: one bit, or a byte, word or double word starting at its byte.
enum class AddressKind { Bit, Byte, Word, DoubleWord };

struct Address {
    MemoryArea memory = MemoryArea::Inputs;
    int32_t dbNumber = 0;
    int32_t byte = 0;
    int32_t bit = -1;
    AddressKind kind = AddressKind::Byte;
};

// Every number of an address is decimal and at most this large: S7 byte offsets and data
// block numbers are 16-bit.
constexpr int32_t largestAddressNumber = 65535;
constexpr int32_t largestBit = 7;
// A LOGO!'s variable memory V is data block 1.
constexpr int32_t logoVariableBlock = 1;

bool isBlank(char c) { return c == ' ' || c == '\t'; }


std::string upperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upperCaseAscii(c);
    return upper;
}

std::string quoted(std::string_view text) {
    std::string out(1, '"');
    out.append(text).push_back('"');
    return out;
}

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    return text;
}

// The next word of `rest`, which keeps what follows it.
std::string_view takeWord(std::string_view& rest) {
    rest = skipBlanks(rest);
    size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// The end of the word at the start of `text`: its first blank outside double quotes and, with
// `inBrackets`, outside brackets too.
size_t wordEnd(std::string_view text, bool inBrackets) {
    bool inQuotes = false;
    int brackets = 0;
    for (size_t end = 0; end < text.size(); ++end) {
        const char c = text[end];
        if (c == '"') inQuotes = !inQuotes;
        if (!inQuotes && c == '[') ++brackets;
        if (!inQuotes && c == ']' && brackets > 0) --brackets;
        if (!inQuotes && (brackets == 0 || !inBrackets) && isBlank(c)) return end;
    }
    // A bracket never closed ("STRING[20 'Recipe'") holds no blank: the word ends at the first.
    return inBrackets && brackets > 0 ? wordEnd(text, false) : text.size();
}

// The address word of `rest`, which keeps what follows it: up to the first blank outside double
// quotes and brackets, so that a symbol such as "Line 2".Pumps[1, 2] is one word.
std::string_view takeAddressWord(std::string_view& rest) {
    rest = skipBlanks(rest);
    const size_t end = wordEnd(rest, true);
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

bool takePrefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

std::optional<AddressKind> sizeLetterKind(char letter) {
    switch (letter) {
        case 'B': return AddressKind::Byte;
        case 'W': return AddressKind::Word;
        case 'D': return AddressKind::DoubleWord;
        default: return std::nullopt;
    }
}

// The byte offset after a size letter ("B2"), or a bit ("0.3"), in upper case; the whole text
// must be taken.
bool parseOffset(std::string_view text, Address& address) {
    if (const auto kind = text.empty() ? std::nullopt : sizeLetterKind(text.front())) {
        text.remove_prefix(1);
        address.kind = *kind;
    } else {
        address.kind = AddressKind::Bit;
    }
    const auto byte = takeNumber(text, largestAddressNumber);
    if (!byte) return false;
    address.byte = *byte;
    if (address.kind == AddressKind::Bit) {
        // The bit is checked against 0..7 by the caller, so that its error can say so.
        const auto bit = takePrefix(text, ".") ? takeNumber(text, 9) : std::nullopt;
        if (!bit) return false;
        address.bit = *bit;
    }
    return text.empty();
}

// "DB10.DBX12.0", "DB10.DBB8", "DB10.DBW4", "DB10.DBD4" after "DB", in upper case.
bool parseDataBlockAddress(std::string_view text, Address& address) {
    const auto number = takeNumber(text, largestAddressNumber);
    if (!number || *number == 0 || !takePrefix(text, ".DB") || text.empty()) return false;
    address.memory = MemoryArea::DataBlock;
    address.dbNumber = *number;
    if (text.front() == 'X') {
        text.remove_prefix(1);
        return !text.empty() && text.front() >= '0' && text.front() <= '9' &&
               parseOffset(text, address);
    }
    return sizeLetterKind(text.front()) && parseOffset(text, address);
}

// An address in either case, with an optional leading "%".
bool parseAddress(std::string_view word, Address& address) {
    const std::string upper = upperCase(word);
    std::string_view text = upper;
    takePrefix(text, "%");
    if (takePrefix(text, "DB")) return parseDataBlockAddress(text, address);
    if (text.empty()) return false;
    switch (text.front()) {
        case 'I': case 'E': address.memory = MemoryArea::Inputs; break;
        case 'Q': case 'A': address.memory = MemoryArea::Outputs; break;
        case 'M': address.memory = MemoryArea::Flags; break;
        case 'V':
            address.memory = MemoryArea::DataBlock;
            address.dbNumber = logoVariableBlock;
            break;
        default: return false;
    }
    text.remove_prefix(1);
    return parseOffset(text, address);
}

std::string_view kindName(AddressKind kind) {
    switch (kind) {
        case AddressKind::Bit: return "a bit";
        case AddressKind::Byte: return "a byte";
        case AddressKind::Word: return "a word";
        case AddressKind::DoubleWord: return "a double word";
    }
    return {};
}

// The type of a type word: a name, or "STRING[n]" / "WSTRING[n]" with the longest length n
// (1 to longestTextLength), whose bytes it sets in `size`.
bool parseType(std::string_view typeText, ValueType& type, int32_t& size, std::string& failure) {
    const size_t bracket = typeText.find('[');
    const auto found = findValueType(typeText.substr(0, bracket));
    if (!found) {
        failure = "unknown type " + quoted(typeText);
        return false;
    }
    type = *found;
    size = valueSize(type);
    if (bracket == std::string_view::npos) return true;
    std::string_view length = typeText.substr(bracket + 1);
    const bool isString = type == ValueType::String || type == ValueType::Wstring;
    const auto number = isString ? takeNumber(length, longestTextLength) : std::nullopt;
    if (!number || *number == 0 || length != "]") {
        failure = "bad length " + quoted(typeText) + ": " + typeName(type) + "[n], n 1 to " +
                  std::to_string(longestTextLength);
        return false;
    }
    size = stringSize(type, *number);
    return true;
}

// The type an address takes: a bit is BOOL, a byte BYTE unless a type says otherwise (any but
// BOOL), a word or double word needs a type of its size.
bool settleType(const Address& address, std::string_view addressText, std::string_view typeText,
                bool typeGiven, ValueChannel& channel, std::string& failure) {
    const auto where = [&] { return quoted(addressText) + ", " + std::string(kindName(address.kind)); };
    std::optional<ValueType> type;
    int32_t size = 1;
    if (typeGiven) {
        ValueType given = ValueType::Byte;
        if (!parseType(typeText, given, size, failure)) return false;
        type = given;
    }
    bool fits = true;
    switch (address.kind) {
        case AddressKind::Bit:
            fits = type.value_or(ValueType::Bool) == ValueType::Bool;
            break;
        case AddressKind::Byte:
            fits = type != ValueType::Bool;
            break;
        case AddressKind::Word:
        case AddressKind::DoubleWord:
            if (!type) {
                failure = where() + ", needs a type";
                return false;
            }
            fits = *type != ValueType::Bool && *type != ValueType::String &&
                   *type != ValueType::Wstring &&
                   size == (address.kind == AddressKind::Word ? 2 : 4);
            break;
    }
    if (!fits) {
        failure = typeName(*type) + " does not fit " + where();
        return false;
    }
    channel.type = type.value_or(address.kind == AddressKind::Bit ? ValueType::Bool : ValueType::Byte);
    channel.size = type ? size : valueSize(channel.type);
    return true;
}

bool parseAddressAndType(std::string_view word, ValueChannel& channel, std::string& failure) {
    const size_t colon = word.find(':');
    const std::string_view addressText = word.substr(0, colon);
    Address address;
    if (!parseAddress(addressText, address)) {
        failure = "unknown address " + quoted(addressText);
        return false;
    }
    if (address.bit > largestBit) {
        failure = "bit " + std::to_string(address.bit) + " in " + quoted(addressText) +
                  ": a bit is 0 to 7";
        return false;
    }
    const bool typeGiven = colon != std::string_view::npos;
    const std::string_view typeText = typeGiven ? word.substr(colon + 1) : std::string_view();
    if (!settleType(address, addressText, typeText, typeGiven, channel, failure)) return false;
    channel.memory = address.memory;
    channel.dbNumber = address.dbNumber;
    channel.byte = address.byte;
    channel.bit = address.bit;
    return true;
}

// A decimal number with a decimal point: optional sign, digits, at most one point.
std::optional<double> parseNumber(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    const std::string_view unsigned_ = text.starts_with('-') ? text.substr(1) : text;
    size_t digits = 0;
    size_t points = 0;
    for (const char c : unsigned_) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || points > 1) return std::nullopt;
    double value = 0;
    const auto [end, code] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (code != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "lo..hi", either end left out but not both, lo not above hi.
std::optional<ValueRange> parseRange(std::string_view text) {
    const size_t dots = text.find("..");
    if (dots == std::string_view::npos) return std::nullopt;
    const std::string_view lowText = text.substr(0, dots);
    const std::string_view highText = text.substr(dots + 2);
    if (lowText.empty() && highText.empty()) return std::nullopt;
    ValueRange range;
    if (!lowText.empty() && !(range.low = parseNumber(lowText))) return std::nullopt;
    if (!highText.empty() && !(range.high = parseNumber(highText))) return std::nullopt;
    if (range.low && range.high && *range.low > *range.high) return std::nullopt;
    return range;
}

// A channel id: decimal digits only, from smallestChannelId to largestChannelId.
std::optional<int32_t> parseId(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
        text.size() > 10) {
        return std::nullopt;
    }
    int64_t id = 0;
    for (const char c : text) id = id * 10 + (c - '0');
    if (id < smallestChannelId || id > largestChannelId) return std::nullopt;
    return static_cast<int32_t>(id);
}

// The settings after the name and unit; each at most once.
class SettingReader {
public:
    explicit SettingReader(ValueChannel& channel) : channel_(channel) {}

    bool read(std::string_view word, std::string& failure) {
        const std::string_view key = word.substr(0, word.find('='));
        const auto named = [key](std::string_view name) { return equalsInAnyCase(key, name); };
        bool* given = named("SCALE") ? &scaleGiven_ : named("OFFSET") ? &offsetGiven_
                    : named("WARN") ? &warnGiven_ : named("ERROR") ? &errorGiven_
                    : named("OK") ? &okGiven_ : named("LOOKUP") ? &lookupGiven_
                    : named("ID") ? &idGiven_ : nullptr;
        if (given == nullptr) {
            failure = "unknown setting " + quoted(word);
            return false;
        }
        if (*given) {
            failure = "second " + quoted(word);
            return false;
        }
        *given = true;
        if (given == &idGiven_) return readId(word, failure);
        if (given == &lookupGiven_) return readLookup(word, failure);
        if (given == &okGiven_) return readOk(word, failure);
        // A BOOL's and a text's states are judged by ok= alone; a point in time's age is in
        // seconds, unscaled.
        const bool takesNoSetting = channel_.type == ValueType::Bool || isText(channel_.type) ||
                                    (isPointInTime(channel_.type) && given != &warnGiven_ &&
                                     given != &errorGiven_);
        if (takesNoSetting) {
            failure = typeName(channel_.type) + " takes no " + quoted(word);
            return false;
        }
        if (given == &scaleGiven_ || given == &offsetGiven_) {
            return readNumber(word, given == &scaleGiven_ ? channel_.scale : channel_.offset,
                              failure);
        }
        return readRange(word, given == &warnGiven_ ? channel_.warning : channel_.error, failure);
    }

    // Checks what only the whole line shows: a lookup stands for limits of its own, and maps
    // whole numbers.
    bool finish(std::string& failure) const {
        if (!lookupGiven_) return true;
        if (warnGiven_ || errorGiven_ || okGiven_) {
            failure = quoted(lookupWord_) + " and limits: the lookup takes their place";
            return false;
        }
        if (isFloatValue(channel_) || isText(channel_.type) || isPointInTime(channel_.type)) {
            const std::string kind = channel_.scaled ? "scaled" : typeName(channel_.type);
            failure = quoted(lookupWord_) + " is for whole numbers, not " + kind + " values";
            return false;
        }
        return true;
    }

private:
    static std::string_view valueOf(std::string_view word) {
        return word.substr(word.find('=') + 1);
    }

    bool readId(std::string_view word, std::string& failure) {
        channel_.id = parseId(valueOf(word));
        if (!channel_.id) {
            failure = "bad id " + quoted(word) + ": a whole number from " +
                      std::to_string(smallestChannelId) + " to " + std::to_string(largestChannelId);
        }
        return channel_.id.has_value();
    }

    bool readLookup(std::string_view word, std::string& failure) {
        const std::string_view value = valueOf(word);
        if (value.empty() || value.find_first_not_of(lookupIdCharacters) != std::string_view::npos) {
            failure = "bad lookup id " + quoted(word) + ": letters, digits, \".\", \"-\", \"_\"";
            return false;
        }
        lookupWord_ = word;
        channel_.lookup = value;
        return true;
    }

    bool readOk(std::string_view word, std::string& failure) {
        std::string_view value = valueOf(word);
        if (isText(channel_.type)) {
            // The text that is ok, in single quotes where it holds a blank.
            if (value.starts_with('\'')) {
                if (value.size() < 2 || !value.ends_with('\'')) {
                    failure = quoted(word) + ": no closing quote";
                    return false;
                }
                value = value.substr(1, value.size() - 2);
            }
            channel_.okText = std::string(value);
            return true;
        }
        if (channel_.type != ValueType::Bool) {
            failure = quoted(word) + " is for a BOOL or a text only";
            return false;
        }
        if (value != "0" && value != "1") {
            failure = quoted(word) + ": ok is 0 or 1";
            return false;
        }
        // The state that is not ok is an error: below 1 for ok=1, above 0 for ok=0.
        if (value == "1") {
            channel_.error.low = 1;
        } else {
            channel_.error.high = 0;
        }
        return true;
    }

    bool readNumber(std::string_view word, double& number, std::string& failure) {
        const auto parsed = parseNumber(valueOf(word));
        if (!parsed) {
            failure = "bad number " + quoted(word);
            return false;
        }
        number = *parsed;
        channel_.scaled = true;
        return true;
    }

    static bool readRange(std::string_view word, ValueRange& range, std::string& failure) {
        const auto parsed = parseRange(valueOf(word));
        if (!parsed) {
            failure = "bad range " + quoted(word) + ": lo..hi, lo not above hi";
            return false;
        }
        range = *parsed;
        return true;
    }

    // The characters of a lookup's id, which PRTG's lookup files name in their ValueLookup.
    static constexpr std::string_view lookupIdCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_";

    ValueChannel& channel_;
    bool scaleGiven_ = false;
    bool offsetGiven_ = false;
    bool warnGiven_ = false;
    bool errorGiven_ = false;
    bool okGiven_ = false;
    bool lookupGiven_ = false;
    bool idGiven_ = false;
    std::string_view lookupWord_;
};

// The next setting of `rest`, which keeps what follows it; a value that begins with a single
// quote (ok='Ready to run') ends at its closing quote, blanks and all.
std::string_view takeSetting(std::string_view& rest) {
    rest = skipBlanks(rest);
    const size_t equals = rest.find('=');
    const size_t blank = std::min(rest.find(' '), rest.find('\t'));
    const bool quoted = equals < blank && rest.substr(equals + 1).starts_with('\'');
    const size_t close = quoted ? rest.find('\'', equals + 2) : std::string_view::npos;
    if (close == std::string_view::npos) return takeWord(rest);
    const std::string_view word = rest.substr(0, close + 1);
    rest.remove_prefix(close + 1);
    return word;
}

// A text has no unit; a point in time's age is in seconds, its unit "s" when the line gives none.
bool settleUnit(ValueChannel& channel, std::string& failure) {
    if (isText(channel.type) && !channel.unit.empty()) {
        failure = typeName(channel.type) + " takes no unit " + quoted(channel.unit);
        return false;
    }
    if (isPointInTime(channel.type)) {
        if (!channel.unit.empty() && channel.unit != "s") {
            failure = typeName(channel.type) + " is reported as its age in s, not " + quoted(channel.unit);
            return false;
        }
        channel.unit = "s";
    }
    return true;
}

// A control character: bytes 0 to 31 (the tab among them) and 127.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

// The name in single quotes, each control character in it a blank: no host shows one, and
// taken as it is, a tab would tell two names apart that every host shows alike. `rest` keeps
// what follows the closing quote.
bool takeName(std::string_view& rest, std::string_view addressWord, std::string& name,
              std::string& failure) {
    rest = skipBlanks(rest);
    if (!rest.starts_with('\'')) {
        failure = "no name in single quotes after " + quoted(addressWord);
        return false;
    }
    const size_t close = rest.find('\'', 1);
    if (close == std::string_view::npos) {
        failure = "no closing quote after the name " + quoted(rest);
        return false;
    }
    name = rest.substr(1, close - 1);
    std::replace_if(name.begin(), name.end(), isControl, ' ');
    rest.remove_prefix(close + 1);
    if (name.empty()) {
        failure = "empty name ''";
        return false;
    }
    if (!rest.empty() && !isBlank(rest.front())) {
        failure = "no blank after the name '" + name + "'";
        return false;
    }
    return true;
}

}  // namespace

bool parseChannelLine(std::string_view text, ValueChannel& channel, std::string& failure,
                      const SymbolResolver& resolveSymbol) {
    channel = ValueChannel();
    std::string_view rest = text;
    const std::string_view addressWord = takeAddressWord(rest);
    if (addressWord.empty()) {
        failure = "no address";
        return false;
    }
    Address absolute;
    const bool symbol = addressWord.starts_with('"') ||
                        (resolveSymbol && !parseAddress(upToFirst(addressWord, ':'), absolute));
    if (!symbol) {
        if (!parseAddressAndType(addressWord, channel, failure)) return false;
        if (!takeName(rest, addressWord, channel.name, failure)) return false;
    } else {
        std::string resolved;
        if (!resolveSymbol) {
            failure = quoted(addressWord) + " is a symbol, and no SPS-Symbols line names its source";
            return false;
        }
        if (!resolveSymbol(addressWord, resolved, failure)) return false;
        if (resolved.starts_with(':')) {
            if (!parseType(std::string_view(resolved).substr(1), channel.type, channel.size,
                           failure)) {
                return false;
            }
            channel.memory = MemoryArea::DataBlock;
            channel.bit = channel.type == ValueType::Bool ? 0 : -1;
            channel.symbol = addressWord;
        } else if (!parseAddressAndType(resolved, channel, failure)) {
            return false;
        }
        // The name defaults to the symbol as written.
        if (skipBlanks(rest).starts_with('\'')) {
            if (!takeName(rest, addressWord, channel.name, failure)) return false;
        } else {
            channel.name = addressWord;
            std::replace_if(channel.name.begin(), channel.name.end(), isControl, ' ');
        }
    }

    SettingReader settings(channel);
    bool first = true;
    for (std::string_view word = takeSetting(rest); !word.empty(); word = takeSetting(rest)) {
        const bool isSetting = word.find('=') != std::string_view::npos;
        if (!isSetting && first) {
            channel.unit = word;
        } else if (!isSetting) {
            failure = "unknown word " + quoted(word);
            return false;
        } else if (!settings.read(word, failure)) {
            return false;
        }
        first = false;
    }
    return settings.finish(failure) && settleUnit(channel, failure);
}

}  // namespace ludmark
