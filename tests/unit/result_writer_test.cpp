/*
 * Tests the result writer, which writes channels, messages and errors to standard output in one of
 * three formats chosen by name: Xml, Statistic or Context. Each test builds a Writer, whose
 * Reporter writes to a fake platform's captured stream. The test calls the report functions in the
 * order a run does: open the document, report channels and a message, then close. It then compares
 * the text, or queries it with XPath through evaluateXml. The Reporter also keeps channelCount and
 * errorReported, so tests check these beside the text, and every expected line ends in CRLF, built
 * with crlfLines.
 */
#include "report/result_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/failures.h"
#include "report/line_format.h"
#include "fakes/fake_platform.h"
#include "support/output.h"
#include "values/channel_line.h"

namespace ludmark {
namespace {

using testing::crlfLines;
using testing::evaluateXml;

// A reporter in the format named `flavour` over a fake platform whose standard output is
// captured.
struct Writer {
    // The format is chosen before any report call and writes to the fake platform's standard
    // output. Xml is the default flavour.
    explicit Writer(const std::string& flavour = "Xml") {
        reporter.format = outputFormatNamed(flavour, platform.standardOutput());
    }
    // Returns everything written so far, including output from earlier report calls.
    std::string output() const { return platform.output.str(); }

    testing::FakePlatform platform;
    // Declared after platform, so the platform is constructed first, as C++ builds members in
    // declaration order, and the Reporter can be handed it.
    Reporter reporter{platform};
};

// Shared by several tests. It is reported with surrounding blanks and a tab, and must come out
// trimmed.
const std::string closingMessage = "(SPS) Plant: Inputs-Reading: Inputs,Strt=0,No=8";

// Xml wraps each channel in a Result element. Statistic writes a Message and Statistic line pair
// followed by an empty line. Context writes a single ConText line. A channel without a unit shows
// (#) in the line flavours and gets no Unit element in Xml.
TEST(ResultWriter, WritesASuccessfulAreaReadInEveryFlavour) {
    struct Case { std::string flavour; std::string expected; };
    const Case cases[] = {
        {"Xml",
         crlfLines({"", "<Prtg>",
                    "", "<Result><Channel>Start at position</Channel>",
                    "<Value>0</Value></Result>",
                    "", "<Result><Channel>Data-Bytes read</Channel>",
                    "<Unit>Custom</Unit>", "<CustomUnit>Bytes</CustomUnit>",
                    "<Value>8</Value></Result>",
                    "", "<Text>" + closingMessage + "</Text>",
                    "", "</Prtg>", ""})},
        {"Statistic",
         crlfLines({"Message.Start_at_position: Start at position (#)",
                    "Statistic.Start_at_position: 0", "",
                    "Message.Data-Bytes_read: Data-Bytes read (Bytes)",
                    "Statistic.Data-Bytes_read: 8", "",
                    "# " + closingMessage, ""})},
        {"Context",
         crlfLines({"ConText.Start_at_position 0, <Start at position (#)>",
                    "ConText.Data-Bytes_read 8, <Data-Bytes read (Bytes)>",
                    "# " + closingMessage, ""})},
    };
    for (const auto& c : cases) {
        Writer run(c.flavour);
        Reporter& reporter = run.reporter;

        openResultDocument(reporter);
        reportChannel(reporter, "Start at position", "0", "");
        reportChannel(reporter, "Data-Bytes read", "8", "Bytes");
        // The two leading spaces and the trailing tab are dropped in every flavour.
        reportMessage(reporter, "  " + closingMessage + " \t");
        closeResultDocument(reporter);

        EXPECT_EQ(run.output(), c.expected) << c.flavour;
        // channelCount counts both reported channels.
        EXPECT_EQ(reporter.channelCount, 2);
        EXPECT_FALSE(reporter.errorReported);
    }
}

// reportError trims the text, including the CR LF, and marks the run as failed. Xml adds an Error
// element before the Text, and the line flavours prefix "# Error: ".
TEST(ResultWriter, FramesTheErrorOfAFailedPlcOperation) {
    struct Case { std::string flavour; std::string expected; };
    const Case cases[] = {
        {"Xml",
         crlfLines({"", "<Prtg>", "<Error>1</Error>", "<Text>SPS Library Error (-1)</Text>", "",
                    "", "</Prtg>", ""})},
        {"Statistic", crlfLines({"# Error: SPS Library Error (-1)", ""})},
        {"Context", crlfLines({"# Error: SPS Library Error (-1)", ""})},
    };
    for (const auto& c : cases) {
        Writer run(c.flavour);
        Reporter& reporter = run.reporter;

        openResultDocument(reporter);
        reportError(reporter, " SPS Library Error (-1)\r\n", Fault::Plc);
        closeResultDocument(reporter);

        EXPECT_EQ(run.output(), c.expected) << c.flavour;
        EXPECT_TRUE(reporter.errorReported);
    }
}

// reportEarlyError writes a complete result on its own, without openResultDocument. Only Xml trims
// the message; the line flavours write it exactly as given.
TEST(ResultWriter, EarlyErrorIsAWholeResultTrimmedOnlyInXml) {
    const std::string message = "  Error 1006: Profile missing\t ";
    struct Case { std::string flavour; std::string expected; };
    const Case cases[] = {
        {"Xml",
         crlfLines({"<Prtg>", "", "<Error>1</Error>", "<Text>Error 1006: Profile missing</Text>", "",
                    "</Prtg>"})},
        {"Statistic", crlfLines({message})},
        {"Context", crlfLines({message})},
    };
    for (const auto& c : cases) {
        Writer run(c.flavour);
        Reporter& reporter = run.reporter;

        reportEarlyError(reporter, message);

        EXPECT_EQ(run.output(), c.expected) << c.flavour;
        EXPECT_FALSE(reporter.errorReported);  // the driver ends the run; no closing message is due
    }
}

// reportFatalError closes the Xml document itself, so no closeResultDocument call follows. Unlike
// the normal close, the output ends at </Prtg> with no empty line after it.
TEST(ResultWriter, FatalErrorClosesTheDocumentWithoutATrailingEmptyLine) {
    struct Case { std::string flavour; std::string expected; };
    const Case cases[] = {
        {"Xml",
         crlfLines({"", "<Prtg>", "<Error>1</Error>", "<Text>SPS Clock failed</Text>", "",
                    "</Prtg>"})},
        {"Statistic", crlfLines({"# Error: SPS Clock failed"})},
        {"Context", crlfLines({"# Error: SPS Clock failed"})},
    };
    for (const auto& c : cases) {
        Writer run(c.flavour);
        Reporter& reporter = run.reporter;

        openResultDocument(reporter);
        reportFatalError(reporter, "\tSPS Clock failed  ", Fault::Plc);

        EXPECT_EQ(run.output(), c.expected) << c.flavour;
        EXPECT_TRUE(reporter.errorReported);
    }
}

// Statistic writes only the first 10 channels, yet channelCount still counts all 11; the next test
// shows the closing message using that count.
TEST(ResultWriter, StatisticDropsChannelsPastTheTenthButCountsThem) {
    struct Case { std::string flavour; std::string_view channelLinePrefix; size_t written; };
    const Case cases[] = {
        {"Xml", "<Result><Channel>", 11},
        {"Statistic", "Message.", 10},
        {"Context", "ConText.", 11},
    };
    for (const auto& c : cases) {
        Writer run(c.flavour);
        Reporter& reporter = run.reporter;

        for (int channel = 1; channel <= 11; ++channel) {
            reportChannel(reporter, "Channel " + std::to_string(channel), "1", "");
        }

        const std::string text = run.output();
        size_t written = 0;
        // Counts how often each flavour's channel-line prefix occurs. Each prefix appears once per
        // written channel.
        for (size_t at = text.find(c.channelLinePrefix); at != std::string::npos;
             at = text.find(c.channelLinePrefix, at + 1)) {
            ++written;
        }
        EXPECT_EQ(written, c.written) << c.flavour;
        // "Channel 11" is missing from the output only in Statistic.
        EXPECT_EQ(text.find("Channel 11") == std::string::npos,
                  c.flavour == "Statistic") << c.flavour;
        EXPECT_EQ(reporter.channelCount, 11) << c.flavour;
    }
}

// The message line says how many channels Statistic left out, and stays as it is where none.
TEST(ResultWriter, StatisticsMessageSaysHowManyChannelsItLeftOut) {
    // Worked: 50 channels minus the 10 shown leaves 40 left out. A single channel left out takes
    // the singular "channel". Context with 50 channels keeps the message unchanged.
    struct Case { std::string flavour; int channels; std::string message; };
    const Case cases[] = {
        {"Statistic", 10, "# " + closingMessage},
        {"Statistic", 11,
         "# " + closingMessage + " / 1 channel left out: Statistic shows the first 10"},
        {"Statistic", 50,
         "# " + closingMessage + " / 40 channels left out: Statistic shows the first 10"},
        {"Context", 50, "# " + closingMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flavour + " " + std::to_string(c.channels));
        Writer run(c.flavour);
        for (int channel = 1; channel <= c.channels; ++channel) {
            reportChannel(run.reporter, "Channel " + std::to_string(channel), "1", "");
        }
        reportMessage(run.reporter, closingMessage);
        closeResultDocument(run.reporter);
        // The message must be the last line, followed by the empty line the close writes in
        // Statistic.
        EXPECT_TRUE(run.output().ends_with("\r\n" + c.message + "\r\n\r\n")) << run.output();
    }
}

TEST(ResultWriter, LineNamesReplaceEveryListedCharacter) {
    struct Case { std::string name; std::string expected; };
    // Spaces, parentheses, slash, colon, backslash, brackets and star each become an underscore,
    // while hyphens stay. In the long case the space is replaced, and "b" plus 98 of the 120 "c"
    // characters make up the 99 that are kept.
    const Case cases[] = {
        {"Start at position", "Start_at_position"},
        {"Data-Bytes read", "Data-Bytes_read"},
        {"DataBase-Size", "DataBase-Size"},
        {"a (b)/c: d", "a__b__c__d"},
        {"( ) ", "____"},
        {"x\\y[1]*z", "x_y_1__z"},
        {"", ""},
        // Behind each replaced character at most 99 characters are kept.
        {"a b" + std::string(120, 'c'), "a_b" + std::string(98, 'c')},
    };
    for (const auto& c : cases) EXPECT_EQ(channelLineName(c.name), c.expected) << c.name;
}

TEST(ResultWriter, LineFlavoursKeepTheUnchangedNameBesideTheLineName) {
    Writer run("Context");
    reportChannel(run.reporter, "a (b)/c: d", "-3", "m/s");
    // Context writes the line name, the value after a blank, then the untouched name with its unit
    // inside angle brackets.
    EXPECT_EQ(run.output(), crlfLines({"ConText.a__b__c__d -3, <a (b)/c: d (m/s)>"}));
}

// Channel name, unit, value, error text and message are all escaped for &, < and >, and the error
// text is also trimmed.
TEST(ResultWriter, XmlEscapesEveryInsertedText) {
    Writer run;
    reportChannel(run.reporter, "Boiler & pumps <East>", "<1>", "m&s");
    reportError(run.reporter, " a<b ", Fault::Plc);
    reportMessage(run.reporter, "x>y & z");
    EXPECT_EQ(run.output(), crlfLines({"", "<Result><Channel>Boiler &amp; pumps &lt;East&gt;</Channel>",
                                   "<Unit>Custom</Unit>", "<CustomUnit>m&amp;s</CustomUnit>",
                                   "<Value>&lt;1&gt;</Value></Result>",
                                   "<Error>1</Error>", "<Text>a&lt;b</Text>", "",
                                   "", "<Text>x&gt;y &amp; z</Text>"}));
}

// The line flavours insert early errors and messages without escaping.
TEST(ResultWriter, LineFlavoursWriteTextsAsTheyCome) {
    for (const auto flavour : {"Statistic", "Context"}) {
        Writer run(flavour);
        Reporter& reporter = run.reporter;
        reportEarlyError(reporter, "a & <b>");
        reportMessage(reporter, "c & <d>");
        EXPECT_EQ(run.output(), crlfLines({"a & <b>", "# c & <d>"})) << flavour;
    }
}

// Markup inside the message must stay text. The document keeps three children (two Results and the
// Text), and the Text reads back as the exact string.
TEST(ResultWriter, XmlWithMarkupInItsTextsStaysAWellFormedDocument) {
    const std::string description = "Boiler & pumps <East>";
    Writer run;
    openResultDocument(run.reporter);
    reportChannel(run.reporter, "Start at position", "0", "");
    reportChannel(run.reporter, "Data-Bytes read", "8", "Bytes");
    reportMessage(run.reporter, "(SPS) " + description + ": Inputs-Reading: x</Text><Error>1</Error>");
    closeResultDocument(run.reporter);

    EXPECT_EQ(evaluateXml(run.output(), "concat(count(/Prtg/*), '|', /Prtg/Text)"),
              "3|(SPS) " + description + ": Inputs-Reading: x</Text><Error>1</Error>");
}

TEST(ResultWriter, XmlCarriesNoControlCharacterThatXmlForbids) {
    // A description line may hold any byte but a line end; XML has no way to write most
    // control characters, so they become blanks, while a tab stays.
    Writer run;
    openResultDocument(run.reporter);
    reportMessage(run.reporter, "(SPS) Boiler\x0Bhouse\x01\x1F:\tInputs");
    closeResultDocument(run.reporter);
    EXPECT_EQ(evaluateXml(run.output(), "string(/Prtg/Text)"), "(SPS) Boiler house  :\tInputs");

    // Statistic passes the same control character through unchanged.
    Writer line("Statistic");
    reportMessage(line.reporter, "a\x0Bb");
    EXPECT_EQ(line.output(), crlfLines({"# a\x0Bb"}));
}

// Early and fatal Xml documents both parse. Their escaped text reads back as given, after
// trimming.
TEST(ResultWriter, XmlEarlyAndFatalErrorsAreWellFormedDocuments) {
    Writer early;
    reportEarlyError(early.reporter, " Error 1007: <Plant & Co> ");
    EXPECT_EQ(evaluateXml(early.output(), "concat(/Prtg/Error, '|', /Prtg/Text)"),
              "1|Error 1007: <Plant & Co>");

    Writer fatal;
    openResultDocument(fatal.reporter);
    reportFatalError(fatal.reporter, "SPS a>b&c", Fault::Plc);
    EXPECT_EQ(evaluateXml(fatal.output(), "concat(/Prtg/Error, '|', /Prtg/Text)"),
              "1|SPS a>b&c");
}

TEST(ResultWriter, XmlWritesEveryCharacterAbove127AsAReferenceTheLineFlavoursAsTheyCome) {
    // A Windows-1252 description beside a UTF-8 data block description, a UTF-8 unit.
    const std::string message = "(SPS) K\xfchlhaus S\xfc" "d: DB-Reading: DataBase,DbNo=10 / "
                                "L\xc3\xbc" "ftung \xe2\x82\xac";
    const std::string name = "Vorlauf \x96 S\xc3\xbc" "d";
    const std::string unit = "\xc2\xb0" "C";
    struct Case { std::string flavour; std::string expected; };
    // The expected text shows Xml writing each character above 127 as a numeric reference, from
    // single-byte and multi-byte input alike. The line flavours copy the bytes untouched,
    // including in the line name.
    const Case cases[] = {
        {"Xml",
         crlfLines({"", "<Result><Channel>Vorlauf &#8211; S&#252;d</Channel>",
                    "<Unit>Custom</Unit>", "<CustomUnit>&#176;C</CustomUnit>",
                    "<Value>21</Value></Result>", "<Error>1</Error>",
                    "<Text>(SPS) K&#252;hlhaus S&#252;d: DB-Reading: DataBase,DbNo=10 / "
                    "L&#252;ftung &#8364;</Text>",
                    "", "", "<Text>(SPS) K&#252;hlhaus S&#252;d: DB-Reading: DataBase,DbNo=10 / "
                    "L&#252;ftung &#8364;</Text>"})},
        {"Statistic",
         crlfLines({"Message.Vorlauf_\x96_S\xc3\xbc" "d: " + name + " (" + unit + ")",
                    "Statistic.Vorlauf_\x96_S\xc3\xbc" "d: 21", "", "# Error: " + message,
                    "# " + message})},
        {"Context",
         crlfLines({"ConText.Vorlauf_\x96_S\xc3\xbc" "d 21, <" + name + " (" + unit + ")>",
                    "# Error: " + message, "# " + message})},
    };
    for (const auto& c : cases) {
        Writer run(c.flavour);
        reportChannel(run.reporter, name, "21", unit);
        reportError(run.reporter, message, Fault::Plc);
        reportMessage(run.reporter, message);
        EXPECT_EQ(run.output(), c.expected) << c.flavour;
    }

    // A full document holding the same texts must read back through XPath as the intended
    // characters.
    Writer run;
    openResultDocument(run.reporter);
    reportChannel(run.reporter, name, "21", unit);
    reportMessage(run.reporter, message);
    closeResultDocument(run.reporter);
    EXPECT_EQ(evaluateXml(run.output(), "concat(/Prtg/Result/Channel, '|', "
                                        "/Prtg/Result/CustomUnit, '|', /Prtg/Text)"),
              "Vorlauf \u2013 S\u00fcd|\u00b0C|(SPS) K\u00fchlhaus S\u00fcd: DB-Reading: "
              "DataBase,DbNo=10 / L\u00fcftung \u20ac");
}

TEST(ResultWriter, XmlTextHoldsAtMostTheCharactersPrtgKeeps) {
    // A 5000-character profile name in Error 1006; the cut is counted as written.
    const std::string longName(5000, 'a');
    const std::string early = "Error 1006: Profile C:\\Sensors\\" + longName + " missing...";
    const std::string umlauts = "(SPS) " + std::string(1990, 'x') + "\xfc\xfc";
    // Worked: a long text keeps 1997 characters plus "...", 2000 in all, and a text of exactly
    // 2000 stays whole. In the second case the first reference (six characters) would end past
    // 1997, so the cut falls before it and the text has 1999 characters.
    struct Case { std::string message; std::string text; };
    const Case cases[] = {
        {early, early.substr(0, 1997) + "..."},
        // 1996 characters, then a reference that would reach past the cut.
        {umlauts, "(SPS) " + std::string(1990, 'x') + "..."},
        {"(SPS) " + std::string(1994, 'x'), "(SPS) " + std::string(1994, 'x')},
    };
    for (const auto& c : cases) {
        Writer run;
        reportEarlyError(run.reporter, c.message);
        EXPECT_EQ(run.output(), crlfLines({"<Prtg>", "", "<Error>1</Error>",
                                           "<Text>" + c.text + "</Text>", "", "</Prtg>"}));
    }

    // Context writes the 5000-character message uncut.
    Writer line("Context");
    reportEarlyError(line.reporter, early);
    EXPECT_EQ(line.output(), crlfLines({early}));
}

// Accepts writes but fails to deliver them, or refuses them outright.
class FailingBuffer : public std::streambuf {
public:
    // The flag chooses between accepting writes and refusing them outright.
    explicit FailingBuffer(bool acceptsWrites) : acceptsWrites_(acceptsWrites) {}

protected:
    // overflow and xsputn report failure (eof, or 0 characters written) only when writes are
    // refused.
    int overflow(int c) override { return acceptsWrites_ ? c : traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize count) override {
        return acceptsWrites_ ? count : 0;
    }
    // sync always fails, so even accepted writes fail once the stream is flushed.
    int sync() override { return -1; }

private:
    bool acceptsWrites_;
};

// Both buffer modes are tried: refused writes fail at once, and accepted writes fail at the flush.
// Either way reportMessage and closeResultDocument must throw IoError, in every flavour.
TEST(ResultWriter, AFailingStandardOutputThrowsIoError) {
    for (const bool acceptsWrites : {true, false}) {
        for (const auto flavour :
             {"Xml", "Statistic", "Context"}) {
            Writer run(flavour);
            Reporter& reporter = run.reporter;
            FailingBuffer failing(acceptsWrites);
            // The qualified std::ios::rdbuf is needed because the string stream's own rdbuf takes
            // no argument. It swaps the buffer under the captured stream.
            run.platform.output.std::ios::rdbuf(&failing);

            EXPECT_THROW(reportMessage(reporter, "m"), IoError) << flavour;
            // Resets the error flags the failed write left on the stream before the close is
            // tried.
            run.platform.output.clear();
            EXPECT_THROW(closeResultDocument(reporter), IoError) << flavour;
        }
    }
}

// Parses a channel line for a test and records a failed parse as a test failure with the parser's
// reason. The channel is returned either way.
ValueChannel valueChannel(const std::string& line) {
    ValueChannel channel;
    std::string failure;
    EXPECT_TRUE(parseChannelLine(line, channel, failure)) << line << ": " << failure;
    return channel;
}

// Only Xml writes Float, LimitMode and the limits. warn= and error= give minimum and maximum
// limits, and ok= gives a single error limit. A lookup replaces the limits and adds the Custom
// unit. The line flavours show only name, value and unit, with (#) when there is no unit.
TEST(ResultWriter, WritesAValueChannelWithItsFloatFlagAndLimitsInXmlOnly) {
    struct Case { std::string flavour; std::string line; std::string value; std::string expected; };
    const std::string tank = "DB10.DBD4:REAL 'Tank level' m3 warn=1..8.5 error=0.5..9.5";
    const Case cases[] = {
        {"Xml", tank, "4.25",
         crlfLines({"", "<Result><Channel>Tank level</Channel>", "<Unit>Custom</Unit>",
                    "<CustomUnit>m3</CustomUnit>", "<Value>4.25</Value>", "<Float>1</Float>",
                    "<LimitMode>1</LimitMode>", "<LimitMinWarning>1</LimitMinWarning>",
                    "<LimitMaxWarning>8.5</LimitMaxWarning>", "<LimitMinError>0.5</LimitMinError>",
                    "<LimitMaxError>9.5</LimitMaxError></Result>"})},
        {"Xml", "I0.3 'Pump on' ok=1", "0",
         crlfLines({"", "<Result><Channel>Pump on</Channel>", "<Value>0</Value>",
                    "<LimitMode>1</LimitMode>", "<LimitMinError>1</LimitMinError></Result>"})},
        // A whole number without scale or limits is written as the read's own channels are.
        {"Xml", "MW20:INT 'Batch counter'", "-7",
         crlfLines({"", "<Result><Channel>Batch counter</Channel>", "<Value>-7</Value></Result>"})},
        {"Xml", "IW64:INT 'Pressure' bar scale=0.000361690 error=-1..", "5",
         crlfLines({"", "<Result><Channel>Pressure</Channel>", "<Unit>Custom</Unit>",
                    "<CustomUnit>bar</CustomUnit>", "<Value>5</Value>", "<Float>1</Float>",
                    "<LimitMode>1</LimitMode>", "<LimitMinError>-1</LimitMinError></Result>"})},
        {"Statistic", tank, "4.25",
         crlfLines({"Message.Tank_level: Tank level (m3)", "Statistic.Tank_level: 4.25", ""})},
        {"Context", tank, "4.25",
         crlfLines({"ConText.Tank_level 4.25, <Tank level (m3)>"})},
        {"Context", "MW20:INT 'Batch counter'", "3",
         crlfLines({"ConText.Batch_counter 3, <Batch counter (#)>"})},
        // A lookup in place of the limits, on the unit Custom PRTG requires for it.
        {"Xml", "DB10.DBX12.1 'Door alarm' lookup=ludmark.okalarm", "1",
         crlfLines({"", "<Result><Channel>Door alarm</Channel>", "<Unit>Custom</Unit>",
                    "<Value>1</Value>", "<ValueLookup>ludmark.okalarm</ValueLookup></Result>"})},
        {"Xml", "MW2:INT 'Mode' state lookup=plant.mode", "3",
         crlfLines({"", "<Result><Channel>Mode</Channel>", "<Unit>Custom</Unit>",
                    "<CustomUnit>state</CustomUnit>", "<Value>3</Value>",
                    "<ValueLookup>plant.mode</ValueLookup></Result>"})},
        {"Statistic", "I0.3 'Pump' lookup=ludmark.onoff", "1",
         crlfLines({"Message.Pump: Pump (#)", "Statistic.Pump: 1", ""})},
        {"Context", "I0.3 'Pump' lookup=ludmark.onoff", "0",
         crlfLines({"ConText.Pump 0, <Pump (#)>"})},
    };
    for (const auto& c : cases) {
        Writer run(c.flavour);
        const ValueChannel channel = valueChannel(c.line);
        // The value kind follows isFloatValue, and the value carries both the parsed number and
        // the case's text.
        const Value value{isFloatValue(channel) ? ValueKind::Real : ValueKind::Integer,
                          std::strtod(c.value.c_str(), nullptr), c.value};
        reportValueChannels(run.reporter, {{&channel, value}});
        EXPECT_EQ(run.output(), c.expected) << c.flavour << " " << c.line;
        EXPECT_EQ(run.reporter.channelCount, 1);
    }
}

// reportMissingChannels writes no line of its own. In Xml it adds a Warning to the first Result
// that follows, and a read channel reported with unit ms becomes TimeResponse. The line flavours
// show neither the Warning nor TimeResponse.
TEST(ResultWriter, MissingChannelsMakeTheFirstXmlResultAWarningAndTheRunsOwnTimeAResponseTime) {
    const ValueChannel slow = valueChannel("MW20:INT 'Cycle' ms");
    const ValueChannel gone = valueChannel("DB99.DBW0:INT 'Gone'");
    struct Case { std::string flavour; std::vector<MissingChannel> missing; std::string expected; };
    const std::vector<MissingChannel> missing = {{&gone, "SPS CPU : Item not available"}};
    const Case cases[] = {
        {"Xml", missing,
         crlfLines({"", "<Result><Channel>Values read</Channel>", "<Value>1</Value>",
                    "<Warning>1</Warning></Result>",
                    "", "<Result><Channel>Read time</Channel>", "<Unit>TimeResponse</Unit>",
                    "<Value>12</Value></Result>",
                    // A value channel's unit ms stays the custom unit it always was.
                    "", "<Result><Channel>Cycle</Channel>", "<Unit>Custom</Unit>",
                    "<CustomUnit>ms</CustomUnit>", "<Value>7</Value></Result>"})},
        {"Xml", {},
         crlfLines({"", "<Result><Channel>Values read</Channel>", "<Value>1</Value></Result>",
                    "", "<Result><Channel>Read time</Channel>", "<Unit>TimeResponse</Unit>",
                    "<Value>12</Value></Result>",
                    "", "<Result><Channel>Cycle</Channel>", "<Unit>Custom</Unit>",
                    "<CustomUnit>ms</CustomUnit>", "<Value>7</Value></Result>"})},
        {"Statistic", missing,
         crlfLines({"Message.Values_read: Values read (#)", "Statistic.Values_read: 1", "",
                    "Message.Read_time: Read time (ms)", "Statistic.Read_time: 12", "",
                    "Message.Cycle: Cycle (ms)", "Statistic.Cycle: 7", ""})},
        {"Context", missing,
         crlfLines({"ConText.Values_read 1, <Values read (#)>",
                    "ConText.Read_time 12, <Read time (ms)>", "ConText.Cycle 7, <Cycle (ms)>"})},
    };
    for (const auto& c : cases) {
        Writer run(c.flavour);
        reportMissingChannels(run.reporter, c.missing);
        reportChannel(run.reporter, "Values read", "1", "");
        reportChannel(run.reporter, "Read time", "12", "ms");
        reportValueChannels(run.reporter, {{&slow, {ValueKind::Real, 7, "7"}}});
        EXPECT_EQ(run.output(), c.expected) << c.flavour << " " << c.missing.size();
        // Missing channels do not set errorReported.
        EXPECT_FALSE(run.reporter.errorReported);
    }
}

// The two read channels plus eight value channels fill Statistic's ten. Bit 9 is dropped from the
// output but still counted, giving channelCount 11.
TEST(ResultWriter, StatisticShowsEightValueChannelsBesideTheReadsTwo) {
    Writer run("Statistic");
    reportChannel(run.reporter, "Start at position", "0", "");
    reportChannel(run.reporter, "Data-Bytes read", "8", "Bytes");
    std::vector<ValueChannel> bits;
    for (int i = 1; i <= 9; ++i) {
        // i % 8 keeps the bit offset within 0 to 7, so Bit 8 is M0.0.
        bits.push_back(valueChannel("M0." + std::to_string(i % 8) + " 'Bit " + std::to_string(i) + "'"));
    }
    std::vector<ChannelValue> values;
    for (const ValueChannel& bit : bits) values.push_back({&bit, {ValueKind::Integer, 1, "1"}});
    reportValueChannels(run.reporter, values);
    const std::string text = run.output();
    EXPECT_NE(text.find("Statistic.Bit_8: 1"), std::string::npos);
    EXPECT_EQ(text.find("Bit 9"), std::string::npos);
    EXPECT_EQ(run.reporter.channelCount, 11);
}

// Worked: there are three Results. The second carries the unescaped name and unit, Float 1, and
// only a maximum warning of 8.5 from warn=..8.5. The pump's ok=0 gives four children, ending in
// LimitMaxError 0.
TEST(ResultWriter, XmlOfValueChannelsIsAWellFormedDocumentAPrtgReaderTakes) {
    Writer run;
    openResultDocument(run.reporter);
    reportChannel(run.reporter, "Start at position", "0", "");
    const ValueChannel level = valueChannel("MD0:REAL 'Level <&> 2' m<3> warn=..8.5");
    const ValueChannel pump = valueChannel("M0.0 'Pump' ok=0");
    reportValueChannels(run.reporter, {{&level, {ValueKind::Real, 4.25, "4.25"}},
                                       {&pump, {ValueKind::Integer, 1, "1"}}});
    closeResultDocument(run.reporter);
    EXPECT_EQ(evaluateXml(run.output(),
                          "concat(count(/Prtg/Result), '|', /Prtg/Result[2]/Channel, '|', "
                          "/Prtg/Result[2]/CustomUnit, '|', /Prtg/Result[2]/Float, '|', "
                          "/Prtg/Result[2]/LimitMaxWarning, '|', count(/Prtg/Result[3]/*), '|', "
                          "/Prtg/Result[3]/LimitMaxError)"),
              "3|Level <&> 2|m<3>|1|8.5|4|0");
}

}  // namespace
}  // namespace ludmark
