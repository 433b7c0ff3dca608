// The result writer fed arbitrary texts. The input's first byte picks the course of the run
// (early error, connected, connected with an error entry, aborted); the rest, split at NUL
// bytes, is the message followed by channels as name, value and unit; every second channel is
// a value channel, a REAL with a warning range from its value's length up when that length is
// odd, a whole number without limits otherwise, with a lookup when the length is a multiple of 4.
// Every course is written in all three flavours.
// Properties: in the Xml flavour the output is pure ASCII and a well-formed document with the
// root Prtg whose elements give back exactly the characters of the texts put in, as a separate
// reference decoding reads them (each well-formed UTF-8 sequence one character, every other byte
// a Windows-1252 character; the message trimmed; a character XML cannot hold as a blank), with a
// float flag and limits, or a lookup on the unit Custom, for exactly the value channels that
// have them; a <Text> holds at most
// 2000 characters as written, and a longer one is cut to a prefix ending in "...", never more
// than a reference short of the limit. In the line flavours the message stands in the output
// byte for byte, and a line name holds none of the replaced characters. The plug-in formats, given
// the decimal values a run reports, write their result once, in lines ended by LF alone: Nagios
// a status line and one line per channel written, Checkmk and Json one line; the output is
// well-formed UTF-8; Nagios and Checkmk carry the message's text, each ";" that joins two parts
// written ","; Nagios stays within 8 KB, a last line saying what it left out, and cuts a status
// text beyond 4 KB to end in "...".

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/xml_text.h"
#include "fakes/fake_platform.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_check.h"
#include "report/line_format.h"
#include "report/plugin_format.h"
#include "report/result_writer.h"
#include "values/value_channel.h"

namespace {

using ludmark::fuzzing::require;
using ludmark::fuzzing::shown;

enum class Course { EarlyError, Connected, ConnectedWithError, Aborted };
constexpr int courseCount = 4;

struct Channel {
    std::string name, value, unit;
};

bool isValueChannel(size_t index) { return index % 2 == 1; }
// A whole-number value channel whose value's length is a multiple of 4 shows this lookup.
constexpr std::string_view fuzzLookup = "fuzz.lookup_1";
bool hasLookup(size_t index, const std::string& value) {
    return isValueChannel(index) && value.size() % 4 == 0;
}

// The value channel the writer is given for a channel at an odd index.
ludmark::ValueChannel valueChannelOf(const Channel& channel) {
    ludmark::ValueChannel value;
    value.name = channel.name;
    value.unit = channel.unit;
    if (channel.value.size() % 2 == 1) {
        value.type = ludmark::ValueType::Real;
        value.warning.low = static_cast<double>(channel.value.size());
    } else {
        value.type = ludmark::ValueType::Int;
        if (channel.value.size() % 4 == 0) value.lookup = fuzzLookup;
    }
    return value;
}

struct Run {
    Course course;
    std::string message;
    std::vector<Channel> channels;
};

std::string write(const Run& run, const std::string& flavour) {
    ludmark::testing::FakePlatform platform;
    ludmark::Reporter reporter(platform);
    reporter.format = ludmark::outputFormatNamed(flavour, platform.standardOutput());
    if (run.course == Course::EarlyError) {
        ludmark::reportEarlyError(reporter, run.message);
        return platform.output.str();
    }
    ludmark::openResultDocument(reporter);
    if (run.course == Course::ConnectedWithError) ludmark::reportError(reporter, run.message, ludmark::Fault::Plc);
    for (size_t i = 0; i < run.channels.size(); ++i) {
        const Channel& channel = run.channels[i];
        if (isValueChannel(i)) {
            const ludmark::ValueChannel valueChannel = valueChannelOf(channel);
            // The number a value channel is judged by is the number its text shows.
            const ludmark::Value value{ludmark::ValueKind::Real,
                                       std::strtod(channel.value.c_str(), nullptr), channel.value};
            ludmark::reportValueChannels(reporter, {{&valueChannel, value}});
        } else {
            ludmark::reportChannel(reporter, channel.name, channel.value, channel.unit);
        }
    }
    require(reporter.channelCount == static_cast<int32_t>(run.channels.size()), "channels not counted");
    if (run.course == Course::Aborted) {
        ludmark::reportFatalError(reporter, run.message, ludmark::Fault::Plc);
    } else {
        if (!reporter.errorReported) ludmark::reportMessage(reporter, run.message);
        ludmark::closeResultDocument(reporter);
    }
    return platform.output.str();
}

// PRTG keeps at most this many characters of a <Text>; the longest reference Ludmark writes,
// "&#1114111;", has 10.
constexpr size_t textLimit = 2000;
constexpr size_t longestReference = 10;

// A character that XML cannot hold in any form, and that a text therefore shows as a blank.
bool isUnwritable(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

// The byte as Windows-1252 has it, through the C library's own table; U+FFFF where the code page
// has no character.
char32_t windows1252(unsigned char byte) {
    static const iconv_t converter = iconv_open("UTF-32LE", "CP1252");
    char in = static_cast<char>(byte);
    uint8_t out[4] = {};
    char* inPointer = &in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) {
        return 0xFFFF;
    }
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

// The characters of an 8-bit text, read sequence by sequence: a sequence of a lead byte and its
// continuation bytes that encodes a character in its shortest form, no surrogate and at most
// U+10FFFF, is that character; any other byte from 128 up is a Windows-1252 character.
std::u32string referenceCharacters(std::string_view text) {
    std::u32string characters;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xC0 && lead < 0xE0 ? 2 : 1;
        bool decoded = false;
        if (length > 1 && at + length <= text.size()) {
            char32_t c = lead & (0x7F >> length);
            bool continued = true;
            for (size_t i = 1; i < length; ++i) {
                const auto next = static_cast<unsigned char>(text[at + i]);
                continued = continued && (next & 0xC0) == 0x80;
                c = c << 6 | (next & 0x3F);
            }
            const char32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            decoded = continued && c >= shortest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
            if (decoded) characters += c;
        }
        if (decoded) {
            at += length;
        } else {
            characters += lead < 0x80 ? char32_t{lead} : windows1252(lead);
            ++at;
        }
    }
    return characters;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text as a parser gives it back from the document, in UTF-8.
std::string parsed(std::string_view text) {
    std::string out;
    for (const char32_t c : referenceCharacters(text)) appendUtf8(out, isUnwritable(c) ? U' ' : c);
    return ludmark::fuzzing::normalisedLineEnds(out);
}

// How many characters the text takes in the document: markup escaped, every character from 128
// up a decimal reference.
size_t writtenLength(std::string_view text) {
    size_t length = 0;
    for (const char32_t c : referenceCharacters(text)) {
        if (c == '&') {
            length += 5;
        } else if (c == '<' || c == '>') {
            length += 4;
        } else if (c < 0x80 || isUnwritable(c)) {
            length += 1;
        } else {
            length += 3 + std::to_string(static_cast<uint32_t>(c)).size();
        }
    }
    return length;
}

// The elements named `element` hold exactly the `expected` texts, as parsed, in order.
void requireContents(const ludmark::fuzzing::XmlDocument& document, const char* element,
                     const std::vector<std::string>& expected, const std::string& output) {
    const std::vector<std::string> actual = document.contents(element);
    // The report is composed only for a failure: with hundreds of channels, composing it for
    // every element would cost more than the run itself.
    for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        require(false, std::string("<") + element + "> holds " + shown(actual[i]) +
                           ", expected " + shown(expected[i]) + " in " + shown(output));
    }
    require(actual.size() == expected.size(),
            std::to_string(actual.size()) + " <" + element + "> elements, expected " +
                std::to_string(expected.size()) + " in " + shown(output));
}

std::vector<std::string> parsedTexts(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& text : texts) out.push_back(parsed(text));
    return out;
}

// The one <Text>: the whole message when it fits as written, otherwise a cut that ends in "..."
// and loses less than a reference more than it must.
void requireMessage(const ludmark::fuzzing::XmlDocument& document, const std::string& message,
                    const std::string& output) {
    const size_t open = output.find("<Text>");
    const size_t close = output.find("</Text>");
    require(open != std::string::npos && close != std::string::npos && open < close,
            "no <Text> in " + shown(output));
    const size_t written = close - open - std::string_view("<Text>").size();
    const size_t expectedWritten = writtenLength(message);
    if (expectedWritten <= textLimit) {
        require(written == expectedWritten, "<Text> of " + std::to_string(written) +
                                                " characters, expected " +
                                                std::to_string(expectedWritten));
        requireContents(document, "Text", {parsed(message)}, output);
        return;
    }
    require(written <= textLimit && written > textLimit - longestReference,
            "<Text> cut to " + std::to_string(written) + " characters in " + shown(output));
    const std::vector<std::string> texts = document.contents("Text");
    require(texts.size() == 1, std::to_string(texts.size()) + " <Text> elements");
    const std::string& text = texts.front();
    require(text.ends_with("...") && parsed(message).starts_with(text.substr(0, text.size() - 3)),
            "cut <Text> " + shown(text) + " is no prefix of " + shown(parsed(message)));
}

void checkXml(const Run& run) {
    const std::string output = write(run, "Xml");
    const bool ascii = std::all_of(output.begin(), output.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    require(ascii, "Xml output not ASCII: " + shown(output));
    const ludmark::fuzzing::XmlDocument document(output);
    require(document.wellFormed(),
            "Xml output not well-formed (" + document.problem() + "): " + shown(output));
    require(document.rootName() == "Prtg", "root element " + document.rootName());

    std::vector<std::string> names, values, units, floats, warnings, lookups, customUnits;
    for (size_t i = 0; i < run.channels.size(); ++i) {
        const Channel& channel = run.channels[i];
        names.push_back(channel.name);
        values.push_back(channel.value);
        // A time the run measured itself, one of its own channels in ms, has PRTG's own unit.
        const bool measuredTime = !isValueChannel(i) && channel.unit == "ms";
        if (!channel.unit.empty() && !measuredTime) units.push_back(channel.unit);
        // PRTG shows a lookup on the unit Custom only.
        if (measuredTime) {
            customUnits.push_back("TimeResponse");
        } else if (!channel.unit.empty() || hasLookup(i, channel.value)) {
            customUnits.push_back("Custom");
        }
        if (hasLookup(i, channel.value)) lookups.emplace_back(fuzzLookup);
        if (isValueChannel(i) && channel.value.size() % 2 == 1) {
            floats.push_back("1");
            warnings.push_back(std::to_string(channel.value.size()));
        }
    }
    const bool early = run.course == Course::EarlyError;
    requireMessage(document, ludmark::trimText(run.message), output);
    requireContents(document, "Error",
                    run.course == Course::Connected ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"1"},
                    output);
    requireContents(document, "Channel", early ? std::vector<std::string>{} : parsedTexts(names),
                    output);
    requireContents(document, "Value", early ? std::vector<std::string>{} : parsedTexts(values),
                    output);
    requireContents(document, "CustomUnit",
                    early ? std::vector<std::string>{} : parsedTexts(units), output);
    requireContents(document, "Unit", early ? std::vector<std::string>{} : customUnits, output);
    requireContents(document, "ValueLookup", early ? std::vector<std::string>{} : lookups, output);
    requireContents(document, "Float", early ? std::vector<std::string>{} : floats, output);
    requireContents(document, "LimitMinWarning", early ? std::vector<std::string>{} : warnings,
                    output);
    requireContents(document, "LimitMode",
                    early ? std::vector<std::string>{}
                          : std::vector<std::string>(warnings.size(), "1"),
                    output);
}

// The line flavours carry the message's bytes as they come.
void checkLines(const Run& run, const std::string& flavour) {
    const std::string output = write(run, flavour);
    const std::string message = ludmark::trimText(run.message);
    require(output.find(message) != std::string::npos,
            "message " + shown(message) + " not as it came in " + shown(output));
}

// Whether `text` is well-formed UTF-8.
bool isUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                              : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

// Nagios 3 keeps 8 KB of a plug-in's output; its status text takes half of them at most.
constexpr size_t nagiosLimit = 8191;
constexpr size_t nagiosStatusLimit = nagiosLimit / 2;

void checkPluginFormats(Run run) {
    // A run reports decimal values; the texts are the fuzzer's.
    for (Channel& channel : run.channels) channel.value = std::to_string(channel.value.size());
    const bool channelsWritten = run.course != Course::EarlyError;
    for (const std::string format : {"Nagios", "Checkmk", "Json"}) {
        const std::string output = write(run, format);
        require(output.ends_with('\n') && output.find('\r') == std::string::npos,
                format + " lines not ended by LF alone: " + shown(output));
        const size_t lines = static_cast<size_t>(std::count(output.begin(), output.end(), '\n'));
        // Nagios keeps 8 KB: a last line says what did not fit.
        const bool cut = format == "Nagios" &&
                         output.find("\nLeft out to stay within 8 KB: ") != std::string::npos;
        require(format != "Nagios" || output.size() <= nagiosLimit,
                "Nagios wrote " + std::to_string(output.size()) + " bytes");
        const size_t expected = format == "Nagios" && channelsWritten ? 1 + run.channels.size() : 1;
        require(cut ? lines <= expected + 1 : lines == expected,
                format + " wrote " + std::to_string(lines) + " lines: " + shown(output));
        require(isUtf8(output), format + " output not UTF-8: " + shown(output));
        if (format == "Json") continue;
        std::string message = ludmark::oneLine(ludmark::utf8Text(ludmark::trimText(run.message)));
        if (format == "Nagios") std::replace(message.begin(), message.end(), '|', '/');
        // Nagios shows ";" as ":": a ";" that joins two parts is written ",".
        for (size_t at = message.find("; "); at != std::string::npos; at = message.find("; ", at)) {
            message[at] = ',';
        }
        const std::string status = output.substr(0, output.find('\n'));
        const std::string text = status.substr(0, status.find(" | "));
        const bool textCut = format == "Nagios" && text.size() > nagiosStatusLimit - 4 &&
                             text.size() <= nagiosStatusLimit && text.ends_with("...");
        require(textCut || status.find(message) != std::string::npos,
                format + " lost the message " + shown(message) + ": " + shown(output));
    }
}

void checkLineName(const std::string& name) {
    const std::string lineName = ludmark::channelLineName(name);
    require(lineName.find_first_of(" /\\[]*():") == std::string::npos &&
                lineName.size() <= name.size(),
            "line name " + shown(lineName) + " of " + shown(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto fields = ludmark::fuzzing::splitFields(data + 1, size - 1, size);
    Run run{static_cast<Course>(data[0] % courseCount), fields.front(), {}};
    for (size_t i = 1; i + 2 < fields.size(); i += 3) {
        run.channels.push_back({fields[i], fields[i + 1], fields[i + 2]});
    }

    checkXml(run);
    checkLines(run, "Statistic");
    checkLines(run, "Context");
    checkPluginFormats(run);
    for (const Channel& channel : run.channels) checkLineName(channel.name);
    return 0;
}
