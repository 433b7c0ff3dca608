#include "base/xml_text.h"

#include <array>
#include <cstdint>

namespace ludmark {
namespace {

// A character that XML cannot hold, not even as a character reference.
constexpr char32_t noCharacter = 0xFFFF;

// Windows-1252 where it differs from ISO-8859-1: bytes 0x80 to 0x9F. The five bytes it leaves
// unused have no character.
constexpr std::array<char32_t, 32> windows1252Upper = {
    0x20AC, noCharacter, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, noCharacter, 0x017D, noCharacter,
    noCharacter, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, noCharacter, 0x017E, 0x0178,
};

char32_t windows1252Character(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return windows1252Upper[byte - 0x80];
    return byte;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that `bytes` begins with, and its character; 0
// when it begins with none. Well-formed as RFC 3629 has it: the second byte's range excludes
// overlong forms, surrogates and everything above U+10FFFF.
size_t utf8Sequence(std::string_view bytes, char32_t& character) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) secondLow = 0xA0;
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second < secondLow || second > secondHigh) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (!isContinuation(static_cast<unsigned char>(bytes[i]))) return 0;
    }

    character = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        character = (character << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    }
    return length;
}

// Tab, LF and CR are the only control characters below 0x20 that XML holds. Called for ASCII.
bool isForbiddenControl(char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

void appendAscii(std::string& written, char c) {
    switch (c) {
        case '&': written += "&amp;"; break;
        case '<': written += "&lt;"; break;
        case '>': written += "&gt;"; break;
        default: written += isForbiddenControl(c) ? ' ' : c;
    }
}

void appendReference(std::string& written, char32_t character) {
    if (character == 0xFFFE || character == noCharacter) {
        written += ' ';
        return;
    }
    written += "&#";
    written += std::to_string(static_cast<uint32_t>(character));
    written += ';';
}

// The bytes written as they are: ASCII from the blank up but &, < and >; tab, LF and CR.
constexpr std::array<bool, 256> plainBytes = [] {
    std::array<bool, 256> plain{};
    for (size_t byte = 0x20; byte < 0x80; ++byte) plain[byte] = true;
    for (const char c : {'&', '<', '>'}) plain[static_cast<unsigned char>(c)] = false;
    for (const char c : {'\t', '\n', '\r'}) plain[static_cast<unsigned char>(c)] = true;
    return plain;
}();

bool isPlain(char c) { return plainBytes[static_cast<unsigned char>(c)]; }

}  // namespace

// Without the escaping a "&" or "<" in a profile text would make the host reject the result, or
// let the text pose as elements of its own; a forbidden character would do the former.
void appendXmlText(std::string& written, std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        // Runs of plain characters, nearly every text, are copied whole.
        size_t plainEnd = at;
        while (plainEnd < text.size() && isPlain(text[plainEnd])) ++plainEnd;
        written.append(text.data() + at, plainEnd - at);
        at = plainEnd;
        if (at == text.size()) break;

        const char c = text[at];
        if (static_cast<unsigned char>(c) < 0x80) {
            appendAscii(written, c);
            ++at;
            continue;
        }
        char32_t character = 0;
        const size_t length = utf8Sequence(text.substr(at), character);
        if (length == 0) {
            character = windows1252Character(static_cast<unsigned char>(c));
            ++at;
        } else {
            at += length;
        }
        appendReference(written, character);
    }
}

std::string xmlText(std::string_view text) {
    std::string written;
    written.reserve(text.size());
    appendXmlText(written, text);
    return written;
}

std::string utf8Text(std::string_view text) {
    std::string written;
    written.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        char32_t character = 0;
        size_t length = byte < 0x80 ? 1 : utf8Sequence(text.substr(at), character);
        if (length != 0) {
            // ASCII and well-formed UTF-8 are UTF-8 already.
            written.append(text.data() + at, length);
            at += length;
            continue;
        }
        appendUtf8(written, windows1252Decoded(byte));
        ++at;
    }
    return written;
}

char32_t windows1252Decoded(unsigned char byte) {
    constexpr char32_t replacement = 0xFFFD;
    const char32_t character = windows1252Character(byte);
    return character == noCharacter ? replacement : character;
}

void appendUtf8(std::string& written, char32_t character) {
    if (character < 0x80) {
        written += static_cast<char>(character);
        return;
    }
    if (character < 0x800) {
        written += static_cast<char>(0xC0 | character >> 6);
    } else if (character < 0x10000) {
        written += static_cast<char>(0xE0 | character >> 12);
        written += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    } else {
        written += static_cast<char>(0xF0 | character >> 18);
        written += static_cast<char>(0x80 | (character >> 12 & 0x3F));
        written += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    }
    written += static_cast<char>(0x80 | (character & 0x3F));
}

std::string xmlTextUpTo(std::string_view text, size_t limit) {
    std::string written = xmlText(text);
    if (written.size() <= limit) return written;

    static constexpr std::string_view ellipsis = "...";
    size_t cut = limit - ellipsis.size();
    // Every "&" in the written text begins a reference that ends at the next ";".
    const size_t reference = written.rfind('&', cut);
    if (reference < cut && written.find(';', reference) >= cut) cut = reference;
    written.resize(cut);
    written += ellipsis;
    return written;
}

}  // namespace ludmark
