// The plug-in formats on texts and limits the simulated PLC cannot give: labels and names with
// quotes, equals signs, bars and characters beyond ASCII, units the hosts know or not, limits of
// whole numbers and floats, and how a run that ends by a failure is written.

#include <gtest/gtest.h>

#include <cstdlib>

#include <sstream>

#include "report/output_format.h"
#include "support/channels.h"
#include "values/channel_line.h"
#include "values/value_text.h"

namespace ludmark {
namespace {

using testing::channelOf;

// The output of a connected run in `format` that reports the value channel of `line` with
// `value` and closes with a message.
std::string runWith(const std::string& format, const std::string& line, const std::string& value) {
    std::ostringstream out;
    const auto writer = outputFormatNamed(format, out);
    const ValueChannel channel = channelOf(line);
    writer->describeRun("Plant", "DBase=1,Strt=0,No=8");
    writer->beginDocument();
    const Value decoded{ValueKind::Real, std::strtod(value.c_str(), nullptr), value};
    const ReportedChannel reported{channel.name, value, channel.unit, &channel, 1, &decoded};
    writer->channels({&reported, 1});
    writer->message("(SPS) Boiler room: done");
    writer->endDocument();
    return out.str();
}

// The first line's perfdata, or the metrics field of a Checkmk line.
std::string nagiosPerfdata(const std::string& output) {
    const std::string line = output.substr(0, output.find('\n'));
    return line.substr(line.find(" | ") + 3);
}

TEST(NagiosFormat, LabelsAndUnitsAsTheGuidelinesAllowThem) {
    struct Case { const char* name; std::string line; std::string value; std::string perfdata; };
    const Case cases[] = {
        {"a unit the guidelines know", "MW0:INT 'Cycle' ms", "12", "'Cycle'=12ms"},
        {"one Icinga knows", "MW0:INT 'Energy' kWh", "7", "'Energy'=7kWh"},
        {"degrees in Windows-1252", "MW0:INT 'Boiler' \xB0" "C", "85", "'Boiler'=85C"},
        {"degrees in UTF-8", "MW0:INT 'Boiler' \xC2\xB0" "C", "85", "'Boiler'=85C"},
        {"the degree sign of its own", "MW0:INT 'Boiler' \xE2\x84\x83", "85", "'Boiler'=85C"},
        {"metres, which Icinga takes for minutes", "MW0:INT 'Level' m", "3", "'Level [m]'=3"},
        {"a unit no host knows", "MW0:INT 'Flow' m3/h", "3", "'Flow [m3/h]'=3"},
        {"a unit in another case", "MW0:INT 'Cycle' MS", "3", "'Cycle [MS]'=3"},
        {"characters beyond ASCII in UTF-8", "MW0:INT 'F\xFCllstand' l", "3", "'F\xC3\xBCllstand'=3l"},
        {"an equals sign, which would end the label", "MW0:INT 'a=b'", "3", "'a_b'=3"},
        {"a bar, which would begin perfdata", "MW0:INT 'a|b'", "3", "'a/b'=3"},
        {"a BOOL's min and max", "M0.0 'Pump on' ok=1", "1", "'Pump on'=1;;1:1;0;1"},
        {"a BOOL without limits", "M0.0 'Pump on'", "1", "'Pump on'=1;;;0;1"},
        {"only a critical range", "MW0:INT 'Level' error=-5..", "3", "'Level'=3;;-5:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nagiosPerfdata(runWith("Nagios", c.line, c.value)), c.perfdata);
    }
}

TEST(NagiosFormat, TheStatusLineHoldsNoBar) {
    std::ostringstream out;
    const auto writer = outputFormatNamed("Nagios", out);
    writer->earlyError("Error 1006: Profile /opt/a|b/Plant.Prf missing...", Fault::Input);
    EXPECT_EQ(out.str(), "LUDMARK UNKNOWN - Error 1006: Profile /opt/a/b/Plant.Prf missing...\n");
    EXPECT_EQ(writer->exitStatus(RunOutcome::InputError), 3);
}

TEST(CheckmkFormat, MetricNamesAndLevels) {
    struct Case { const char* name; std::string line; std::string value; std::string metric; };
    const Case cases[] = {
        {"a whole number's upper level is the next one above",
         "MW0:INT 'Level' warn=..85 error=-3..90", "85", "Level=85;86;-3:91"},
        {"a fraction's too", "MW0:INT 'Level' warn=..85.5", "85", "Level=85;86"},
        {"a float's is its end", "MD0:REAL 'Level' warn=1..8.5", "8.5", "Level=8.5;1:8.5"},
        {"a scaled whole number is a float", "MW0:INT 'Level' scale=0.1 warn=..8", "8", "Level=8;8"},
        {"a BOOL that is ok at 1", "M0.0 'Pump on' ok=1", "0", "Pump_on=0;;1:"},
        {"a BOOL that is ok at 0", "M0.0 'Door open' ok=0", "1", "Door_open=1;;1"},
        {"letters, digits and _ only", "MW0:INT 'Tank-2 (east)'", "4", "Tank_2__east_=4"},
        {"one _ a character beyond ASCII", "MW0:INT 'F\xC3\xBCllstand'", "4", "F_llstand=4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = runWith("Checkmk", c.line, c.value);
        const std::string start = "P \"Ludmark Plant DBase=1,Strt=0,No=8\" ";
        ASSERT_TRUE(output.starts_with(start)) << output;
        const std::string metric = output.substr(start.size(), output.find(' ', start.size()) - start.size());
        EXPECT_EQ(metric, c.metric);
    }
}

TEST(CheckmkFormat, QuotesLeaveTheService) {
    std::ostringstream out;
    const auto writer = outputFormatNamed("Checkmk", out);
    writer->describeRun("Boiler \"east\" 'A'", "Inputs,No=2");
    const ReportedChannel channels[] = {{"Tank level", "1", "", nullptr, 1}};
    writer->channels(channels);
    writer->message("done");
    writer->endDocument();
    EXPECT_EQ(out.str(), "P \"Ludmark Boiler east A Inputs,No=2\" Tank_level=1 done\n");
}

TEST(PluginFormats, AValueChannelLeftOutIsAWarningWhereTheOthersAreOk) {
    struct Case { std::string format; std::string start; int status; };
    const Case cases[] = {
        {"Nagios", "LUDMARK WARNING - ", 1},
        // Checkmk's own state from the levels (P) would not know of the channel left out.
        {"Checkmk", "1 \"Ludmark Plant Values\" Values_read=0 ", 0},
        {"Json", "{", 0},
    };
    const ValueChannel gone = channelOf("DB99.DBW0:INT 'Gone'");
    const MissingChannel missing[] = {{&gone, "SPS CPU : Item not available"}};
    for (const Case& c : cases) {
        std::ostringstream out;
        const auto writer = outputFormatNamed(c.format, out);
        writer->describeRun("Plant", "Values");
        writer->beginDocument();
        writer->missingChannels(missing);
        const ReportedChannel read[] = {{"Values read", "0", "", nullptr, 1}};
        writer->channels(read);
        writer->message("(SPS) Boiler room: Values-Reading: Values / missing 'Gone' DB99.DBW0");
        writer->endDocument();
        EXPECT_TRUE(out.str().starts_with(c.start)) << c.format << ": " << out.str();
        if (c.format == "Json") {
            EXPECT_NE(out.str().find("\"warning\""), std::string::npos);
        }
        EXPECT_EQ(writer->exitStatus(RunOutcome::Read), c.status) << c.format;
    }
}

// Two channels of one key are one to the host: the profile reader refuses the second.
TEST(PluginFormats, ChannelKeysAreTheNamesAsTheHostsTellThemApart) {
    struct Case { std::string format; std::string first; std::string second; bool same; };
    const Case cases[] = {
        {"Checkmk", "Tank level", "Tank-level", true},
        {"Checkmk", "F\xFCllstand", "F\xC3\xBCllstand", true},
        {"Checkmk", "F\xFCllstand", "Fallstand", false},
        {"Nagios", "a=b", "a_b", true},
        {"Nagios", "a|b", "a/b", true},
        {"Nagios", "Tank level", "Tank-level", false},
        {"Json", "\xB0" "C", "\xC2\xB0" "C", true},
        {"Json", "Tank level", "Tank_level", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + ": " + c.first + " and " + c.second);
        std::ostringstream out;
        const auto format = outputFormatNamed(c.format, out);
        EXPECT_EQ(format->channelKey(c.first, "") == format->channelKey(c.second, ""), c.same);
    }
}

// An argument may hold a line break, which the line-based formats must not write.
TEST(PluginFormats, TextsStayOnTheirLine) {
    struct Case { std::string format; std::string output; };
    const Case cases[] = {
        {"Nagios", "LUDMARK OK - (SPS) Boiler: Inputs-Reading: Inputs,No=2 x / y\n"},
        {"Checkmk", "P \"Ludmark Plant Inputs,No=2 x\" - (SPS) Boiler: Inputs-Reading: "
                    "Inputs,No=2 x | y\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::ostringstream out;
        const auto writer = outputFormatNamed(c.format, out);
        writer->describeRun("Plant", "Inputs,No=2\nx");
        writer->beginDocument();
        writer->message("(SPS) Boiler: Inputs-Reading: Inputs,No=2\nx\r| y");
        writer->endDocument();
        EXPECT_EQ(out.str(), c.output);
    }
}

TEST(JsonFormat, StringsAreEscaped) {
    std::ostringstream out;
    const auto writer = outputFormatNamed("Json", out);
    writer->earlyError("Error 1006: Profile C:\\a\"b\x01\xFC.Prf missing...", Fault::Input);
    EXPECT_EQ(out.str(), "{\"state\":\"unknown\",\"message\":\"Error 1006: Profile C:\\\\a\\\"b"
                         "\\u0001\xC3\xBC.Prf missing...\",\"error\":\"Error 1006: Profile "
                         "C:\\\\a\\\"b\\u0001\xC3\xBC.Prf missing...\",\"channels\":[]}\n");
}

// A failure no stage caught: before the result it is written as the run's error; after it, the
// result stands; either way the format's exit status for a failure.
TEST(PluginFormats, AFailureIsWrittenOnceInTheFormat) {
    struct Case { std::string format; std::string before; int status; };
    const Case cases[] = {
        {"Nagios", "LUDMARK UNKNOWN - 'x' is not a valid integer value\n", 3},
        {"Checkmk", "3 \"Ludmark Plant Inputs,No=x\" - 'x' is not a valid integer value\n", 0},
        {"Json", "{\"state\":\"unknown\",\"message\":\"'x' is not a valid integer value\","
                 "\"error\":\"'x' is not a valid integer value\",\"channels\":[]}\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::ostringstream before;
        auto writer = outputFormatNamed(c.format, before);
        writer->describeRun("Plant", "Inputs,No=x");
        EXPECT_EQ(writer->failure("'x' is not a valid integer value"), c.status);
        EXPECT_EQ(before.str(), c.before);

        std::ostringstream after;
        writer = outputFormatNamed(c.format, after);
        writer->describeRun("Plant", "Inputs,No=2");
        writer->earlyError("Error 1007: Profile Parameters invalid...", Fault::Input);
        const std::string written = after.str();
        EXPECT_EQ(writer->failure("Trace file could not be written"), c.status);
        EXPECT_EQ(after.str(), written);
    }
}

TEST(PluginFormats, AFailureWithStandardOutputGoneStillGivesItsStatus) {
    for (const std::string format : {"Nagios", "Checkmk", "Json"}) {
        SCOPED_TRACE(format);
        std::ostringstream out;
        out.setstate(std::ios::badbit);
        const auto writer = outputFormatNamed(format, out);
        EXPECT_NO_THROW(writer->failure("Standard output could not be written."));
    }
}

// Nagios 3 keeps 8 KB of a plug-in's output: a number of 309 digits, which an LREAL can be, has
// an exponent in its place, in the perfdata, the long text and the state's reason alike.
TEST(NagiosFormat, NumbersWhoseFixedNotationIsLongTakeAnExponent) {
    const std::string largest = "17976931348623157" + std::string(292, '0');
    struct Case { const char* name; std::string line; std::string value; std::string output; };
    const Case cases[] = {
        {"the largest LREAL", "MB0:LREAL 'Big'", largest,
         "LUDMARK OK - (SPS) Boiler room: done | 'Big'=1.7976931348623157e308\n"
         "Big: 1.7976931348623157e308\n"},
        {"a tiny negative one", "MB0:LREAL 'Small' warn=-1..", "-0.00000025",
         "LUDMARK OK - (SPS) Boiler room: done | 'Small'=-2.5e-7;-1:\nSmall: -2.5e-7\n"},
        {"21 digits stay as they are", "MB0:LREAL 'Count'", "123456789012345678901",
         "LUDMARK OK - (SPS) Boiler room: done | 'Count'=123456789012345678901\n"
         "Count: 123456789012345678901\n"},
        {"and so do six zeros after the point", "MD0:REAL 'Tiny'", "0.0000015",
         "LUDMARK OK - (SPS) Boiler room: done | 'Tiny'=0.0000015\nTiny: 0.0000015\n"},
        {"a long limit", "MB0:LREAL 'Big' warn=..1000000000000000000000000", largest,
         "LUDMARK WARNING - Big 1.7976931348623157e308 above 1000000000000000000000000 / "
         "(SPS) Boiler room: done | 'Big'=1.7976931348623157e308;~:1e24\n"
         "Big: 1.7976931348623157e308 (WARNING)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runWith("Nagios", c.line, c.value), c.output);
    }
}

// However many channels, names or texts: the status line first, then the perfdata, then the
// long text, and a last line says what did not fit. Each item written is whole.
TEST(NagiosFormat, TheOutputStaysWithinTheEightKilobytesNagiosKeeps) {
    constexpr size_t limit = 8191;
    struct Case {
        const char* name;
        size_t channels;
        size_t nameLength;
        size_t messageLength;
        std::string leftOut;  // the last line's, empty when everything is written
    };
    const Case cases[] = {
        {"everything fits", 50, 20, 100, ""},
        {"the long text goes first", 50, 80, 100,
         "Left out to stay within 8 KB: the lines of 10 channels\n"},
        {"then the perfdata", 50, 200, 100,
         "Left out to stay within 8 KB: the lines of 50 channels, the perfdata of 12 channels\n"},
        {"a huge message is cut", 2, 20, 20000, ""},
    };
    const std::string value = "1" + std::string(300, '0');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        const auto writer = outputFormatNamed("Nagios", out);
        std::vector<std::string> names;
        for (size_t i = 0; i < c.channels; ++i) {
            const std::string number = std::to_string(100 + i);
            names.push_back(number + std::string(c.nameLength - number.size(), 'x'));
        }
        std::vector<ReportedChannel> channels;
        for (const std::string& name : names) channels.push_back({name, value, "", nullptr, 1});
        writer->channels(channels);
        writer->message(std::string(c.messageLength, 'm'));
        writer->endDocument();
        const std::string output = out.str();

        EXPECT_LE(output.size(), limit);
        const std::string status = output.substr(0, output.find('\n'));
        const std::string text = status.substr(0, status.find(" | "));
        EXPECT_EQ(text, "LUDMARK OK - " + (c.messageLength + 13 <= limit / 2
                                               ? std::string(c.messageLength, 'm')
                                               : std::string(limit / 2 - 16, 'm') + "..."));
        // The perfdata's items and the long text's lines written, each whole.
        size_t items = 0;
        for (size_t at = status.find(" '"); at != std::string::npos;
             at = status.find(" '", at + 1)) {
            EXPECT_EQ(status.compare(at + 2, c.nameLength, names[items]), 0);
            EXPECT_EQ(status.compare(at + 2 + c.nameLength, 7, "'=1e300"), 0);
            ++items;
        }
        size_t lines = 0;
        size_t at = status.size() + 1;
        for (; lines < names.size() && output.compare(at, c.nameLength, names[lines]) == 0;
             ++lines) {
            EXPECT_EQ(output.compare(at + c.nameLength, 8, ": 1e300\n"), 0);
            at += c.nameLength + 8;
        }
        EXPECT_EQ(output.substr(at), c.leftOut);
        if (c.leftOut.empty()) {
            EXPECT_EQ(items, c.channels);
            EXPECT_EQ(lines, c.channels);
        }
    }
}

// Nagios shows each ";" of a plug-in's text as ":": the parts of a text are joined by " / ",
// and the "; " of an error's advice is written ", ".
TEST(PluginFormats, PartsAreNeverJoinedBySemicolons) {
    struct Case { std::string format; std::string read; std::string refused; };
    const Case cases[] = {
        {"Nagios",
         "LUDMARK CRITICAL - Tank 9.8 m3 above 9.5 / Door 1, ok is 0 / (SPS) Boiler room: a, b | "
         "'Tank [m3]'=9.8;;~:9.5 'Door'=1;;0:0;0;1\nTank: 9.8 m3 (CRITICAL)\nDoor: 1 (CRITICAL)\n",
         "LUDMARK CRITICAL - DBase-Read: SPS CPU : Item not available: the PLC has no such data "
         "block, check its number\n"},
        {"Checkmk",
         "P \"Ludmark Plant DBase=1,Strt=0,No=8\" Tank=9.8;;9.5|Door=1;;1 Tank 9.8 m3 above 9.5 / "
         "Door 1, ok is 0 / (SPS) Boiler room: a, b\n",
         "2 \"Ludmark Plant DBase=1,Strt=0,No=8\" - DBase-Read: SPS CPU : Item not available: the "
         "PLC has no such data block, check its number\n"},
        {"Json",
         "\"message\":\"Tank 9.8 m3 above 9.5 / Door 1, ok is 0 / (SPS) Boiler room: a, b\"",
         "\"message\":\"DBase-Read: SPS CPU : Item not available: the PLC has no such data "
         "block, check its number\""},
    };
    const ValueChannel tank = channelOf("MD0:REAL 'Tank' m3 error=..9.5");
    const ValueChannel door = channelOf("M4.0 'Door' ok=0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::ostringstream read;
        auto writer = outputFormatNamed(c.format, read);
        writer->describeRun("Plant", "DBase=1,Strt=0,No=8");
        const Value tankValue{ValueKind::Real, 9.8, "9.8"};
        const Value doorValue{ValueKind::Integer, 1, "1"};
        const ReportedChannel channels[] = {{tank.name, "9.8", tank.unit, &tank, 1, &tankValue},
                                            {door.name, "1", door.unit, &door, 2, &doorValue}};
        writer->channels(channels);
        writer->message("(SPS) Boiler room: a; b");
        writer->endDocument();
        EXPECT_NE(read.str().find(c.read), std::string::npos) << read.str();

        std::ostringstream refused;
        writer = outputFormatNamed(c.format, refused);
        writer->describeRun("Plant", "DBase=1,Strt=0,No=8");
        writer->fatalError("DBase-Read: SPS CPU : Item not available: the PLC has no such data "
                           "block; check its number", Fault::Plc);
        EXPECT_NE(refused.str().find(c.refused), std::string::npos) << refused.str();
    }
}

// A profile without a Description line, or a whole block's read without its data-block line:
// the plug-in formats leave out what would join the missing text; the others keep their text.
// A CPU's mode other than RUN comes first where the format has no verdicts to tell it.
TEST(OutputFormats, AClosingMessageWithoutDescriptionsLeavesTheirJoinsOutInPlugInFormats) {
    struct Case { MessageParts parts; std::string written; std::string plugIn; };
    const Case cases[] = {
        {{"", "Inputs-Reading: Inputs,Strt=0,No=8", std::nullopt, {}, {}},
         "(SPS) : Inputs-Reading: Inputs,Strt=0,No=8", "(SPS) Inputs-Reading: Inputs,Strt=0,No=8"},
        {{" ", "DB-Reading: DBase=10", "", {}, {}},
         "(SPS)  : DB-Reading: DBase=10 / ", "(SPS) DB-Reading: DBase=10"},
        {{"Boiler room", "DB-Reading: DBase=10", "Setpoints", {}, {}},
         "(SPS) Boiler room: DB-Reading: DBase=10 / Setpoints",
         "(SPS) Boiler room: DB-Reading: DBase=10 / Setpoints"},
        // The channels left out end the message, after the blanks a missing description leaves.
        {{"Boiler room", "DB-Reading: DBase=10", " ", " / missing 'Level' DB10.DBD0: REAL is not a number", {}},
         "(SPS) Boiler room: DB-Reading: DBase=10 / / missing 'Level' DB10.DBD0: REAL is not a number",
         "(SPS) Boiler room: DB-Reading: DBase=10 / missing 'Level' DB10.DBD0: REAL is not a number"},
        // A CPU not in RUN opens the message; the plug-in formats tell it as the CPU state's
        // verdict, which their summary puts first.
        {{"Tank farm", "Values-Reading: Values", std::nullopt, {},
          "PLC in STOP: the values are the last it held"},
         "PLC in STOP: the values are the last it held / (SPS) Tank farm: Values-Reading: Values",
         "(SPS) Tank farm: Values-Reading: Values"},
    };
    for (const Case& c : cases) {
        for (const std::string format :
             {"Xml", "Statistic", "Context", "Nagios", "Checkmk", "Json"}) {
            SCOPED_TRACE(format + ": " + c.written);
            std::ostringstream out;
            const bool plugIn = format == "Nagios" || format == "Checkmk" || format == "Json";
            EXPECT_EQ(outputFormatNamed(format, out)->messageText(c.parts),
                      plugIn ? c.plugIn : c.written);
        }
    }
}

}  // namespace
}  // namespace ludmark
