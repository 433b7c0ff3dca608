#include "values/value_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <string_view>

#include "values/texts_and_times.h"

namespace ludmark {
namespace {

// Scaled values and limits are rounded to this many significant digits: a double holds 15
// decimal digits, and the rounding hides the binary remainder of the arithmetic.
constexpr int roundedDigits = 15;
constexpr double smallestUnroundedWhole = 1e15;
constexpr int64_t millisecondsPerSecond = 1000;
constexpr int64_t nanosecondsPerSecond = 1'000'000'000;
constexpr int64_t secondsPerDay = 86'400;
// S5TIME: time base in bits 12 and 13 (10 ms, 100 ms, 1 s, 10 s), three BCD digits below.
constexpr int64_t s5TimeBases[] = {10, 100, 1000, 10000};

uint64_t bigEndian(const uint8_t* bytes, int32_t size) {
    uint64_t value = 0;
    for (int32_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
    return value;
}

// The text to_chars writes in scientific notation ("-d.ddde-05") in fixed notation, without
// trailing zeros or point. to_chars writes the same digits whatever the regional settings.
std::string fixedFromScientific(const char* at, const char* end) {
    std::string fixed;
    if (*at == '-') fixed += *at++;
    // The significant digits: the one before the point and those after it, less trailing zeros.
    const char* const exponentMark = std::find(at, end, 'e');
    std::string significant(1, *at);
    if (at[1] == '.') significant.append(at + 2, exponentMark);
    while (significant.size() > 1 && significant.back() == '0') significant.pop_back();
    if (significant == "0") return "0";  // -0 included
    int exponent = 0;
    const char* exponentText = exponentMark + 1;
    if (*exponentText == '+') ++exponentText;  // from_chars takes a minus sign only
    std::from_chars(exponentText, end, exponent);

    if (exponent < 0) {
        fixed.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(significant);
    } else if (const auto whole = static_cast<size_t>(exponent) + 1; significant.size() <= whole) {
        fixed.append(significant).append(whole - significant.size(), '0');
    } else {
        fixed.append(significant, 0, whole).append(1, '.').append(significant, whole);
    }
    return fixed;
}

// `value` (finite) in fixed notation rounded to roundedDigits significant digits. Whole
// numbers of fewer digits need no rounding: they are written as integers at once.
std::string roundedText(double value) {
    if (std::abs(value) < smallestUnroundedWhole && std::trunc(value) == value) {
        return std::to_string(static_cast<int64_t>(value));  // -0 as "0"
    }
    char scientific[32];  // "-d.dddddddddddddde-308"
    const char* const end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                          std::chars_format::scientific, roundedDigits - 1).ptr;
    return fixedFromScientific(scientific, end);
}

// The shortest decimal that reads back as `value` (finite), in fixed notation: at most 9
// significant digits for a float, 17 for a double. Fewer digits would print another value of
// the type (16777218 as 16777220), more would show its binary rounding (0.1 as 0.100000001).
template <typename Float>
std::string shortestText(Float value) {
    char scientific[32];
    const char* const end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                          std::chars_format::scientific).ptr;
    return fixedFromScientific(scientific, end);
}

// Whole milliseconds (or other parts of a second, `perSecond` a power of ten) as seconds with
// as many decimals as needed: 1230 ms gives "1.23", -5 ms "-0.005".
std::string secondsText(int64_t parts, int64_t perSecond = millisecondsPerSecond) {
    const uint64_t magnitude =
        parts < 0 ? 0 - static_cast<uint64_t>(parts) : static_cast<uint64_t>(parts);
    const auto units = static_cast<uint64_t>(perSecond);
    char text[32];
    char* end = text;
    if (parts < 0) *end++ = '-';
    end = std::to_chars(end, text + sizeof text, magnitude / units).ptr;
    uint64_t fraction = magnitude % units;
    if (fraction != 0) {
        *end++ = '.';
        for (uint64_t place = units / 10; fraction != 0; place /= 10) {
            *end++ = static_cast<char>('0' + fraction / place);
            fraction %= place;
        }
    }
    return std::string(text, end);
}

// The value before scale and offset, as a number and as its unscaled text.
struct RawValue {
    double number = 0;
    std::string text;
    std::string failure;
};

RawValue wholeValue(int64_t value) { return {static_cast<double>(value), std::to_string(value), {}}; }
RawValue unsignedValue(uint64_t value) {
    return {static_cast<double>(value), std::to_string(value), {}};
}

template <typename Float>
RawValue floatValue(Float value, std::string_view typeText) {
    if (std::isnan(value)) return {0, {}, std::string(typeText) + " is not a number"};
    if (std::isinf(value)) return {0, {}, std::string(typeText) + " is infinite"};
    return {static_cast<double>(value), shortestText(value), {}};
}

RawValue timeValue(int64_t milliseconds) {
    return {static_cast<double>(milliseconds) / millisecondsPerSecond, secondsText(milliseconds), {}};
}

RawValue nanosecondsValue(int64_t nanoseconds) {
    return {static_cast<double>(nanoseconds) / nanosecondsPerSecond,
            secondsText(nanoseconds, nanosecondsPerSecond), {}};
}

// A time of day: below a day's length in its parts of a second.
RawValue timeOfDayValue(uint64_t parts, int64_t perSecond, std::string_view typeText) {
    if (parts >= static_cast<uint64_t>(secondsPerDay * perSecond)) {
        return {0, {}, std::string(typeText) + " " + std::to_string(parts) +
                           (perSecond == millisecondsPerSecond ? " ms" : " ns") +
                           " is not a time of day"};
    }
    const auto signedParts = static_cast<int64_t>(parts);
    return {static_cast<double>(signedParts) / static_cast<double>(perSecond),
            secondsText(signedParts, perSecond), {}};
}

RawValue s5TimeValue(uint16_t word) {
    int64_t count = 0;
    for (int shift = 8; shift >= 0; shift -= 4) {
        const int digit = word >> shift & 0xF;
        if (digit > 9) {
            static constexpr char hex[] = "0123456789ABCDEF";
            const std::string pattern = {hex[word >> 12], hex[word >> 8 & 0xF], hex[word >> 4 & 0xF],
                                         hex[word & 0xF]};
            return {0, {}, "S5TIME 16#" + pattern + " holds a digit that is not BCD"};
        }
        count = count * 10 + digit;
    }
    return timeValue(count * s5TimeBases[word >> 12 & 0x3]);
}

RawValue rawValue(const ValueChannel& channel, const uint8_t* bytes) {
    const uint64_t raw = bigEndian(bytes, channel.size);
    switch (channel.type) {
        case ValueType::Bool: return wholeValue(bytes[0] >> channel.bit & 1);
        case ValueType::Byte:
        case ValueType::Word:
        case ValueType::Uint:
        case ValueType::Dword:
        case ValueType::Udint: return wholeValue(static_cast<int64_t>(raw));
        case ValueType::Sint: return wholeValue(static_cast<int8_t>(raw));
        case ValueType::Int: return wholeValue(static_cast<int16_t>(raw));
        case ValueType::Dint: return wholeValue(static_cast<int32_t>(raw));
        case ValueType::Real:
            return floatValue(std::bit_cast<float>(static_cast<uint32_t>(raw)), "REAL");
        case ValueType::Lreal: return floatValue(std::bit_cast<double>(raw), "LREAL");
        case ValueType::Time: return timeValue(static_cast<int32_t>(raw));
        case ValueType::S5time: return s5TimeValue(static_cast<uint16_t>(raw));
        case ValueType::Lint: return wholeValue(static_cast<int64_t>(raw));
        case ValueType::Ulint:
        case ValueType::Lword: return unsignedValue(raw);
        case ValueType::Ltime: return nanosecondsValue(static_cast<int64_t>(raw));
        case ValueType::Tod: return timeOfDayValue(raw, millisecondsPerSecond, "TOD");
        case ValueType::Ltod: return timeOfDayValue(raw, nanosecondsPerSecond, "LTOD");
        case ValueType::Date:
        case ValueType::Dt:
        case ValueType::Dtl:
        case ValueType::Ldt:
        case ValueType::Char:
        case ValueType::Wchar:
        case ValueType::String:
        case ValueType::Wstring: break;  // decoded by texts_and_times
    }
    return {};
}

double numberOf(const std::string& text) {
    double number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

int64_t wholeSeconds(int64_t milliseconds) {
    return milliseconds / millisecondsPerSecond - (milliseconds % millisecondsPerSecond < 0 ? 1 : 0);
}

// A point in time's age against `clock` in whole seconds. The PLC's clock is read to the second,
// before the values: a moment in the second after its reading may have been written before the
// values were read, and is 0 seconds old like one in the clock's own second.
ValueReading ageReading(const ValueChannel& channel, const uint8_t* bytes, const AgeClock& clock) {
    PointInTime moment = decodePointInTime(channel, bytes);
    if (!moment.failure.empty()) return {{}, std::move(moment.failure)};
    if (!clock) return {{}, "no clock to tell its age: the PLC clock could not be read"};
    const int64_t difference = wholeSeconds(*clock) - wholeSeconds(moment.milliseconds);
    const int64_t age = difference == -1 ? 0 : difference;
    return {{ValueKind::Age, static_cast<double>(age), std::to_string(age), std::move(moment.text)},
            {}};
}

}  // namespace

ValueReading decodeValue(const ValueChannel& channel, const uint8_t* bytes, const AgeClock& clock) {
    if (isText(channel.type)) return {{ValueKind::Text, 0, decodeText(channel, bytes), {}}, {}};
    if (isPointInTime(channel.type)) return ageReading(channel, bytes, clock);
    RawValue raw = rawValue(channel, bytes);
    if (!raw.failure.empty()) return {{}, std::move(raw.failure)};
    const bool isFloat = channel.type == ValueType::Real || channel.type == ValueType::Lreal ||
                         channel.type == ValueType::Ltime || channel.type == ValueType::Ltod;
    // A float stands for the decimal its text shows, read back from it: a REAL 0.1 is 0.1 against
    // its limits and scaled, not the float's 0.100000001490116; nanoseconds beyond a double's 53
    // bits are the decimal their seconds show.
    const double number = isFloat ? numberOf(raw.text) : raw.number;
    if (!channel.scaled) {
        const ValueKind kind = isFloatValue(channel) ? ValueKind::Real : ValueKind::Integer;
        return {{kind, number, std::move(raw.text)}, {}};
    }
    const double value = number * channel.scale + channel.offset;
    if (!std::isfinite(value)) return {{}, "the scaled value is too large"};
    std::string text = roundedText(value);
    return {{ValueKind::Real, numberOf(text), std::move(text)}, {}};
}

std::string tooManyValueChannelsText(size_t count) {
    return std::to_string(count) + " value channels lie in this read, " +
           std::to_string(maxValueChannels) + " fit beside its two channels";
}

DecodedValues decodeValues(const std::vector<ChannelSource>& sources, const AgeClock& clock) {
    DecodedValues decoded;
    decoded.values.reserve(sources.size());
    for (const ChannelSource& source : sources) {
        if (source.bytes == nullptr) {
            decoded.missing.push_back({source.channel, source.refusal});
            continue;
        }
        ValueReading reading = decodeValue(*source.channel, source.bytes, clock);
        if (reading.failure.empty()) {
            decoded.values.push_back({source.channel, std::move(reading.value)});
        } else {
            decoded.missing.push_back({source.channel, std::move(reading.failure)});
        }
    }
    return decoded;
}

DecodedValues decodeValuesInside(const std::vector<ValueChannel>& channels, const ReadSpan& span,
                                 const uint8_t* bytes, const AgeClock& clock) {
    std::vector<ChannelSource> sources;
    for (const ValueChannel& channel : channels) {
        if (liesInside(channel, span)) {
            sources.push_back({&channel, bytes + (channel.byte - span.start), {}});
        }
    }
    if (sources.size() > maxValueChannels) {
        DecodedValues tooMany;
        tooMany.failure = tooManyValueChannelsText(sources.size());
        return tooMany;
    }
    return decodeValues(sources, clock);
}

std::string valueTraceText(const ValueChannel& channel, const DecodedValues& decoded) {
    for (const ChannelValue& value : decoded.values) {
        if (value.channel == &channel) {
            const std::string& text = value.value.text;
            const std::string withUnit = channel.unit.empty() ? text : text + " " + channel.unit;
            return value.value.time.empty() ? withUnit : withUnit + " (" + value.value.time + ")";
        }
    }
    for (const MissingChannel& left : decoded.missing) {
        if (left.channel == &channel) return "missing, " + channelAddress(channel) + ": " + left.reason;
    }
    return "not in this read";
}

std::string limitText(double limit) { return roundedText(limit); }

std::string compactNumberText(std::string_view decimal) {
    // Fixed notation holds up to 21 digits before the point, or 6 zeros after it.
    constexpr int firstLongExponent = 21;
    constexpr int lastLongExponent = -7;
    const bool negative = decimal.starts_with('-');
    const std::string_view magnitude = decimal.substr(negative ? 1 : 0);
    const size_t point = std::min(magnitude.find('.'), magnitude.size());
    const std::string_view whole = magnitude.substr(0, point);
    const std::string_view fraction = magnitude.substr(std::min(point + 1, magnitude.size()));

    std::string digits;  // the significant ones
    int exponent = 0;
    if (whole != "0") {
        digits.append(whole).append(fraction);
        exponent = static_cast<int>(whole.size()) - 1;
    } else {
        const size_t first = fraction.find_first_not_of('0');
        if (first == std::string_view::npos) return std::string(decimal);  // zero
        digits = fraction.substr(first);
        exponent = -static_cast<int>(first) - 1;
    }
    if (exponent > lastLongExponent && exponent < firstLongExponent) return std::string(decimal);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string compact = negative ? "-" : "";
    compact += digits.front();
    if (digits.size() > 1) compact.append(".").append(digits, 1);
    return compact + "e" + std::to_string(exponent);
}

}  // namespace ludmark
