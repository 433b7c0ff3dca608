#pragma once
// Texts as the Xml flavour writes them. Profile and argument texts are 8-bit: UTF-8, the Windows
// code page (Windows-1252), or both within one message. The document is written in pure ASCII,
// with every other character as a character reference, so that every host reads the same
// characters whatever encoding it decodes the document with.

#include <cstddef>
#include <string>
#include <string_view>

namespace ludmark {

// `text` as XML character data. It is decoded sequence by sequence: a well-formed UTF-8 sequence
// is one character, every other byte from 128 up one Windows-1252 character. ASCII stays as it
// is, with &, < and > escaped; every other character becomes a decimal character reference
// ("&#252;"); a character XML cannot hold (a control character other than tab, LF and CR,
// U+FFFE, U+FFFF, a byte Windows-1252 leaves unused) becomes a blank.
std::string xmlText(std::string_view text);
// Appends xmlText(text) to `written`.
void appendXmlText(std::string& written, std::string_view text);

// `text` decoded the same way and written as UTF-8, for the formats of hosts that read UTF-8. A
// byte Windows-1252 leaves unused becomes U+FFFD, the replacement character; every other
// character stays, control characters included.
std::string utf8Text(std::string_view text);

// The character a Windows-1252 byte stands for; U+FFFD, the replacement character, for the five
// bytes it leaves unused.
char32_t windows1252Decoded(unsigned char byte);
// Appends `character` (up to U+10FFFF, no surrogate) to `written` as UTF-8.
void appendUtf8(std::string& written, char32_t character);

// xmlText(text), cut to at most `limit` written characters when longer: the cut never falls
// inside a reference, and "..." (counted in `limit`) ends the cut text. `limit` is 3 or more.
std::string xmlTextUpTo(std::string_view text, size_t limit);

}  // namespace ludmark
