#include "base/xml_text.h"

#include <gtest/gtest.h>

namespace ludmark {
namespace {

struct Case { std::string_view text; std::string_view written; };

TEST(XmlText, AsciiIsWrittenAsItIsWithMarkupEscapedAndForbiddenControlsBlank) {
    const Case cases[] = {
        {"Boiler room: Inputs-Reading: Inputs,Strt=0,No=8",
         "Boiler room: Inputs-Reading: Inputs,Strt=0,No=8"},
        {"Boiler & pumps <East>", "Boiler &amp; pumps &lt;East&gt;"},
        {"&#252;", "&amp;#252;"},
        {"tab\tLF\nCR\r", "tab\tLF\nCR\r"},
        {std::string_view("a\0b\x01\x08\x0b\x0c\x0e\x1f" "c", 10), "a b      c"},
        {"\x7f ~", "\x7f ~"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xmlText(c.text), c.written) << c.text;
}

TEST(XmlText, WellFormedUtf8SequencesAreOneCharacterEach) {
    const Case cases[] = {
        {"S\xc3\xbc" "d", "S&#252;d"},                  // two bytes
        {"\xc2\xb0" "C", "&#176;C"},
        {"\xe2\x82\xac", "&#8364;"},                    // three bytes
        {"\xf0\x9f\x98\x80", "&#128512;"},              // four bytes
        {"\xc2\x80", "&#128;"},                         // the lowest two-byte character
        {"\xe0\xa0\x80", "&#2048;"},                    // the lowest three-byte character
        {"\xf0\x90\x80\x80", "&#65536;"},               // the lowest four-byte character
        {"\xed\x9f\xbf", "&#55295;"},                   // just below the surrogates
        {"\xee\x80\x80", "&#57344;"},                   // just above them
        {"\xef\xbf\xbd", "&#65533;"},
        {"\xf4\x8f\xbf\xbf", "&#1114111;"},             // U+10FFFF, the highest
    };
    for (const auto& c : cases) EXPECT_EQ(xmlText(c.text), c.written) << c.written;
}

TEST(XmlText, EveryOtherByteFrom128UpIsAWindows1252Character) {
    const Case cases[] = {
        {"S\xfc" "d", "S&#252;d"},
        {"\x80", "&#8364;"},
        {"\x9f\xa0\xff", "&#376;&#160;&#255;"},
        {"\x82\x8a\x99\x9c", "&#8218;&#352;&#8482;&#339;"},
        // The five bytes Windows-1252 leaves unused.
        {"a\x81" "b\x8d" "c\x8f" "d\x90" "e\x9d" "f", "a b c d e f"},
        // A Windows-1252 description beside a UTF-8 argument: each part comes out right.
        {"K\xfchlhaus: L\xc3\xbc" "ftung", "K&#252;hlhaus: L&#252;ftung"},
    };
    for (const auto& c : cases) EXPECT_EQ(xmlText(c.text), c.written) << c.written;
}

TEST(XmlText, IllFormedUtf8IsReadByteByByte) {
    const Case cases[] = {
        {"\xc0\xaf", "&#192;&#175;"},                           // overlong "/"
        {"\xc1\xbf", "&#193;&#191;"},                           // overlong
        {"\xe0\x9f\xbf", "&#224;&#376;&#191;"},                 // overlong three bytes
        {"\xf0\x8f\xbf\xbf", "&#240; &#191;&#191;"},            // overlong four bytes
        {"\xed\xa0\x80", "&#237;&#160;&#8364;"},                // a surrogate
        {"\xf4\x90\x80\x80", "&#244; &#8364;&#8364;"},          // above U+10FFFF
        {"\xf5\x80\x80\x80", "&#245;&#8364;&#8364;&#8364;"},    // no lead byte
        {"\xe2\x82", "&#226;&#8218;"},                          // cut short at the end
        {"\xe2\x82" "x", "&#226;&#8218;x"},                     // cut short by ASCII
        {"\xc3\xc3\xbc", "&#195;&#252;"},                       // a lead byte before a sequence
        {"\xbc\xbc", "&#188;&#188;"},                           // lone continuation bytes
        {"\xf0\x9f\x98", "&#240;&#376;&#732;"},
    };
    for (const auto& c : cases) EXPECT_EQ(xmlText(c.text), c.written) << c.written;
}

TEST(XmlText, CharactersXmlCannotHoldBecomeBlanks) {
    const Case cases[] = {
        {"a\xef\xbf\xbe" "b", "a b"},  // U+FFFE
        {"a\xef\xbf\xbf" "b", "a b"},  // U+FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(xmlText(c.text), c.written) << c.written;
}

TEST(XmlText, UpToKeepsTextsAtTheLimitAndCutsLongerOnesOutsideReferences) {
    struct CutCase { std::string text; size_t limit; std::string written; };
    const std::string a1995(1995, 'a');
    const CutCase cases[] = {
        {std::string(2000, 'a'), 2000, std::string(2000, 'a')},
        {std::string(2001, 'a'), 2000, std::string(1997, 'a') + "..."},
        {std::string(5000, 'a'), 2000, std::string(1997, 'a') + "..."},
        // Counted as written: 1994 characters and a reference of 6 fill 2000 exactly.
        {std::string(1994, 'a') + "\xfc", 2000, std::string(1994, 'a') + "&#252;"},
        // The reference would reach past the 1997 kept characters: the cut falls before it.
        {a1995 + "\xfc" "bbbb", 2000, a1995 + "..."},
        {a1995 + "&bbbbb", 2000, a1995 + "..."},
        // A reference that ends exactly at the cut is kept.
        {std::string(1991, 'a') + "\xfc" "bbbb", 2000, std::string(1991, 'a') + "&#252;..."},
        {"\xe2\x82\xac\xe2\x82\xac", 10, "&#8364;..."},
        {"\xe2\x82\xac\xe2\x82\xac", 9, "..."},
        {"abcd", 3, "..."},
        {"abc", 3, "abc"},
    };
    for (const auto& c : cases) {
        const std::string written = xmlTextUpTo(c.text, c.limit);
        EXPECT_EQ(written, c.written) << c.text.substr(0, 20) << " up to " << c.limit;
        EXPECT_LE(written.size(), c.limit);
    }
}

TEST(Utf8Text, DecodesAsXmlTextDoesAndWritesUtf8) {
    struct Case { const char* name; std::string text; std::string utf8; };
    const Case cases[] = {
        {"ASCII and controls as they are", "Tank level [m3]\t\x01|", "Tank level [m3]\t\x01|"},
        {"Windows-1252 degree sign", "\xB0" "C", "\xC2\xB0" "C"},
        {"UTF-8 degree sign", "\xC2\xB0" "C", "\xC2\xB0" "C"},
        {"both in one text", "F\xFCllstand \xC3\xBC", "F\xC3\xBCllstand \xC3\xBC"},
        {"Windows-1252 euro and quotes", "\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"an unused Windows-1252 byte", "a\x81" "b", "a\xEF\xBF\xBD" "b"},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a lead byte without its continuation", "\xC3(", "\xC3\x83("},
        {"an overlong form is two bytes", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a sequence cut at the end", "x\xE2\x82", "x\xC3\xA2\xE2\x80\x9A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8Text(c.text), c.utf8);
    }
}

}  // namespace
}  // namespace ludmark
