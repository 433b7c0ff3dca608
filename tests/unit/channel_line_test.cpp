#include "values/channel_line.h"

#include <gtest/gtest.h>

namespace ludmark {
namespace {

struct Parsed {
    bool accepted = false;
    ValueChannel channel;
    std::string failure;
};

Parsed parse(const std::string& text) {
    Parsed parsed;
    parsed.accepted = parseChannelLine(text, parsed.channel, parsed.failure);
    return parsed;
}

TEST(ChannelLine, ReadsEveryAddressFormInEitherCaseGermanOrEnglish) {
    using enum MemoryArea;
    using enum ValueType;
    struct Case { std::string address; MemoryArea memory; int32_t db, byte, bit; ValueType type; };
    const Case cases[] = {
        {"I0.3", Inputs, 0, 0, 3, Bool},           {"E0.3", Inputs, 0, 0, 3, Bool},
        {"%i0.3:bool", Inputs, 0, 0, 3, Bool},     {"Q4.0", Outputs, 0, 4, 0, Bool},
        {"A4.7", Outputs, 0, 4, 7, Bool},          {"M3.2", Flags, 0, 3, 2, Bool},
        {"IB2", Inputs, 0, 2, -1, Byte},           {"eb2:SINT", Inputs, 0, 2, -1, Sint},
        {"QW4:INT", Outputs, 0, 4, -1, Int},       {"AW4:word", Outputs, 0, 4, -1, Word},
        {"%QD8:UDINT", Outputs, 0, 8, -1, Udint},  {"MD8:REAL", Flags, 0, 8, -1, Real},
        {"MB20:INT", Flags, 0, 20, -1, Int},      {"MW0010:UINT", Flags, 0, 10, -1, Uint},
        {"IW64:INT", Inputs, 0, 64, -1, Int},      {"ED1:TIME", Inputs, 0, 1, -1, Time},
        {"DB10.DBX12.0", DataBlock, 10, 12, 0, Bool},
        {"%DB10.DBX12.7", DataBlock, 10, 12, 7, Bool},
        {"db10.dbb8", DataBlock, 10, 8, -1, Byte}, {"DB10.DBB8:LREAL", DataBlock, 10, 8, -1, Lreal},
        {"DB10.DBW4:S5TIME", DataBlock, 10, 4, -1, S5time},
        {"DB10.DBD4:DWORD", DataBlock, 10, 4, -1, Dword},
        {"DB65535.DBD65535:DINT", DataBlock, 65535, 65535, -1, Dint},
        {"V2.7", DataBlock, 1, 2, 7, Bool},        {"VB3", DataBlock, 1, 3, -1, Byte},
        {"VW2:INT", DataBlock, 1, 2, -1, Int},     {"%vd4:real", DataBlock, 1, 4, -1, Real},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.address + " 'Value'");
        ASSERT_TRUE(parsed.accepted) << c.address << ": " << parsed.failure;
        const ValueChannel& channel = parsed.channel;
        EXPECT_EQ(channel.memory, c.memory) << c.address;
        EXPECT_EQ(channel.dbNumber, c.db) << c.address;
        EXPECT_EQ(channel.byte, c.byte) << c.address;
        EXPECT_EQ(channel.bit, c.bit) << c.address;
        EXPECT_EQ(channel.type, c.type) << c.address;
    }
}

TEST(ChannelLine, NamesItsAddressAsStep7WritesIt) {
    struct Case { std::string written, address; };
    const Case cases[] = {
        {"e0.3", "I0.3"},           {"%A4.7", "Q4.7"},          {"M3.2", "M3.2"},
        {"IB2:SINT", "IB2"},        {"MB20:INT", "MW20"},       {"aw4:word", "QW4"},
        {"ED1:TIME", "ID1"},        {"MB20:LREAL", "MB20"},     {"%db10.dbx12.7", "DB10.DBX12.7"},
        {"DB10.DBD4:REAL", "DB10.DBD4"}, {"DB10.DBB8:LREAL", "DB10.DBB8"},
        {"VW2:INT", "DB1.DBW2"},    {"V0.0", "DB1.DBX0.0"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.written + " 'Value'");
        ASSERT_TRUE(parsed.accepted) << c.written << ": " << parsed.failure;
        EXPECT_EQ(channelAddress(parsed.channel), c.address) << c.written;
    }
}

TEST(ChannelLine, ReadsNameUnitScalingAndLimits) {
    struct Case { std::string text; std::string name, unit; double scale, offset; bool scaled;
                  ValueRange warning, error; };
    const Case cases[] = {
        {"DB10.DBD4:REAL 'Tank level' m3 warn=1..8.5 error=0.5..9.5", "Tank level", "m3", 1, 0,
         false, {1, 8.5}, {0.5, 9.5}},
        {"I0.3 'Pump on' ok=1", "Pump on", "", 1, 0, false, {}, {1, {}}},
        {"%DB10.DBX12.0 'Door open' ok=0", "Door open", "", 1, 0, false, {}, {{}, 0}},
        {"IW64:INT 'Pressure' bar scale=0.000361690 error=..9", "Pressure", "bar", 0.000361690, 0,
         true, {}, {{}, 9}},
        {"MW20:INT 'Batch counter'", "Batch counter", "", 1, 0, false, {}, {}},
        {"VW2:INT 'Boiler temperature' \xC2\xB0" "C scale=0.1 warn=..85", "Boiler temperature",
         "\xC2\xB0" "C", 0.1, 0, true, {{}, 85}, {}},
        // Any number of blanks or tabs between parts; blanks inside the quotes stay.
        {"  MW2:INT \t '  two  blanks ' \t%   OFFSET=-40   Warn=-.5..+5.   ", "  two  blanks ", "%",
         1, -40, true, {-0.5, 5}, {}},
        {"MW2:INT 'Range of one' warn=3..3 error=-10..", "Range of one", "", 1, 0, false, {3, 3},
         {-10, {}}},
        // A control character in the name, a tab included, is a blank: no host shows either.
        {"MW2:INT 'Tank\tlevel\x01" "east\x7F" "2\x1F' m3", "Tank level east 2 ", "m3", 1, 0,
         false, {}, {}},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.text);
        ASSERT_TRUE(parsed.accepted) << c.text << ": " << parsed.failure;
        const ValueChannel& channel = parsed.channel;
        EXPECT_EQ(channel.name, c.name) << c.text;
        EXPECT_EQ(channel.unit, c.unit) << c.text;
        EXPECT_EQ(channel.scale, c.scale) << c.text;
        EXPECT_EQ(channel.offset, c.offset) << c.text;
        EXPECT_EQ(channel.scaled, c.scaled) << c.text;
        EXPECT_EQ(channel.warning, c.warning) << c.text;
        EXPECT_EQ(channel.error, c.error) << c.text;
    }
}

TEST(ChannelLine, RejectsALineNamingTheWordThatFailed) {
    struct Case { std::string text, failure; };
    const Case cases[] = {
        {"", "no address"},
        {"DB10.DBD4:REEL 'Tank'", "unknown type \"REEL\""},
        {"I0.3: 'Pump'", "unknown type \"\""},
        {"X4 'Tank'", "unknown address \"X4\""},
        {"DB0.DBW0:INT 'Tank'", "unknown address \"DB0.DBW0\""},
        {"DB10.DBX12:BOOL 'Door'", "unknown address \"DB10.DBX12\""},
        {"DB10.DBB8.1 'Door'", "unknown address \"DB10.DBB8.1\""},
        {"DB10.DBW0x10:INT 'Hex'", "unknown address \"DB10.DBW0x10\""},
        {"MB65536 'Far'", "unknown address \"MB65536\""},
        {"IW 'No byte'", "unknown address \"IW\""},
        {"I0.8 'Pump'", "bit 8 in \"I0.8\": a bit is 0 to 7"},
        {"DB10.DBX1.9 'Door'", "bit 9 in \"DB10.DBX1.9\": a bit is 0 to 7"},
        {"DB10.DBD4:INT 'Tank'", "INT does not fit \"DB10.DBD4\", a double word"},
        {"MW4:LREAL 'Tank'", "LREAL does not fit \"MW4\", a word"},
        {"MW4:BOOL 'Tank'", "BOOL does not fit \"MW4\", a word"},
        {"I0.3:INT 'Pump'", "INT does not fit \"I0.3\", a bit"},
        {"MB2:BOOL 'Pump'", "BOOL does not fit \"MB2\", a byte"},
        {"DB10.DBW4 'Tank'", "\"DB10.DBW4\", a word, needs a type"},
        {"MD4 'Tank'", "\"MD4\", a double word, needs a type"},
        {"MW2:INT Tank", "no name in single quotes after \"MW2:INT\""},
        {"MW2:INT", "no name in single quotes after \"MW2:INT\""},
        {"MW2:INT 'Tank level m3", "no closing quote after the name \"'Tank level m3\""},
        {"MW2:INT ''", "empty name ''"},
        {"MW2:INT 'Tank'm3", "no blank after the name 'Tank'"},
        {"I0.3 'Pump' scale=2", "BOOL takes no \"scale=2\""},
        {"I0.3 'Pump' warn=0..1", "BOOL takes no \"warn=0..1\""},
        {"MW2:INT 'Tank' ok=1", "\"ok=1\" is for a BOOL or a text only"},
        {"I0.3 'Pump' ok=2", "\"ok=2\": ok is 0 or 1"},
        {"I0.3 'Pump' ok=1 ok=0", "second \"ok=0\""},
        {"MW2:INT 'Tank' scale=1,5", "bad number \"scale=1,5\""},
        {"MW2:INT 'Tank' scale=1e3", "bad number \"scale=1e3\""},
        {"MW2:INT 'Tank' offset=", "bad number \"offset=\""},
        {"MW2:INT 'Tank' offset=1.2.3", "bad number \"offset=1.2.3\""},
        {"MW2:INT 'Tank' scale=+-1", "bad number \"scale=+-1\""},
        {"MW2:INT 'Tank' scale=inf", "bad number \"scale=inf\""},
        {"MW2:INT 'Tank' scale=1" + std::string(400, '0'), "bad number \"scale=1" +
                                                               std::string(400, '0') + "\""},
        {"MW2:INT 'Tank' warn=9..1", "bad range \"warn=9..1\": lo..hi, lo not above hi"},
        {"MW2:INT 'Tank' error=..", "bad range \"error=..\": lo..hi, lo not above hi"},
        {"MW2:INT 'Tank' warn=5", "bad range \"warn=5\": lo..hi, lo not above hi"},
        {"MW2:INT 'Tank' warn=1,5..2", "bad range \"warn=1,5..2\": lo..hi, lo not above hi"},
        {"MW2:INT 'Tank' scale=2 Scale=3", "second \"Scale=3\""},
        {"MW2:INT 'Tank' limit=1", "unknown setting \"limit=1\""},
        {"MW2:INT 'Tank' m3 l", "unknown word \"l\""},
        {"MW2:INT 'Tank' scale=2 m3", "unknown word \"m3\""},
        // A lookup takes the place of the limits, and maps whole numbers only.
        {"I0.3 'Pump' ok=1 lookup=ludmark.onoff",
         "\"lookup=ludmark.onoff\" and limits: the lookup takes their place"},
        {"MW2:INT 'State' lookup=plant.state warn=0..3",
         "\"lookup=plant.state\" and limits: the lookup takes their place"},
        {"MW2:INT 'State' error=..3 LOOKUP=plant.state",
         "\"LOOKUP=plant.state\" and limits: the lookup takes their place"},
        {"MD2:REAL 'State' lookup=plant.state",
         "\"lookup=plant.state\" is for whole numbers, not REAL values"},
        {"MW2:S5TIME 'State' lookup=plant.state",
         "\"lookup=plant.state\" is for whole numbers, not S5TIME values"},
        {"MW2:INT 'State' scale=2 lookup=plant.state",
         "\"lookup=plant.state\" is for whole numbers, not scaled values"},
        {"MW2:INT 'State' lookup=",
         "bad lookup id \"lookup=\": letters, digits, \".\", \"-\", \"_\""},
        {"MW2:INT 'State' lookup=a<b",
         "bad lookup id \"lookup=a<b\": letters, digits, \".\", \"-\", \"_\""},
        {"MW2:INT 'State' lookup=F\xC3\xBCll",
         "bad lookup id \"lookup=F\xC3\xBCll\": letters, digits, \".\", \"-\", \"_\""},
        {"MW2:INT 'State' lookup=a lookup=b", "second \"lookup=b\""},
        {"MW2:INT 'State' id=9", "bad id \"id=9\": a whole number from 10 to 2147483647"},
        {"MW2:INT 'State' id=2147483648",
         "bad id \"id=2147483648\": a whole number from 10 to 2147483647"},
        {"MW2:INT 'State' id=99999999999999999999",
         "bad id \"id=99999999999999999999\": a whole number from 10 to 2147483647"},
        {"MW2:INT 'State' id=+12", "bad id \"id=+12\": a whole number from 10 to 2147483647"},
        {"MW2:INT 'State' id=", "bad id \"id=\": a whole number from 10 to 2147483647"},
        {"MW2:INT 'State' id=12 id=13", "second \"id=13\""},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.text);
        EXPECT_FALSE(parsed.accepted) << c.text;
        EXPECT_EQ(parsed.failure, c.failure) << c.text;
    }
}

TEST(ChannelLine, ReadsALookupIdAsWritten) {
    struct Case { std::string text; std::string lookup; };
    const Case cases[] = {
        {"I0.3 'Pump on' lookup=ludmark.onoff", "ludmark.onoff"},
        {"DB10.DBX12.0 'Door' Lookup=ludmark.okalarm", "ludmark.okalarm"},
        {"MW2:INT 'State' state lookup=Plant-State_2.v1", "Plant-State_2.v1"},
        {"MB2 'Mode' lookup=1", "1"},
        {"MW2:INT 'Level'", ""},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.text);
        ASSERT_TRUE(parsed.accepted) << c.text << ": " << parsed.failure;
        EXPECT_EQ(parsed.channel.lookup, c.lookup) << c.text;
        EXPECT_EQ(parsed.channel.warning, ValueRange()) << c.text;
        EXPECT_EQ(parsed.channel.error, ValueRange()) << c.text;
    }
    EXPECT_EQ(parse("MW2:INT 'State' state lookup=plant.state").channel.unit, "state");
}

TEST(ChannelLine, TakesAnIdOrDerivesOneFromTheNameAlone) {
    struct Case { std::string text; int32_t id; };
    const Case cases[] = {
        {"MW2:INT 'State' id=10", 10},
        {"I0.3 'Pump on' ok=1 ID=2147483647", 2147483647},
        {"MW2:INT 'State' lookup=plant.state id=0042", 42},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.text);
        ASSERT_TRUE(parsed.accepted) << c.text << ": " << parsed.failure;
        EXPECT_EQ(channelId(parsed.channel), c.id) << c.text;
    }
    // Without id= the name alone decides: not the address, type, unit or limits, and not the
    // encoding the profile was saved in (UTF-8 or Windows-1252).
    const int32_t level = channelId(parse("DB10.DBD4:REAL 'F\xC3\xBCllstand' m3").channel);
    EXPECT_EQ(channelId(parse("MW8:INT 'F\xFCllstand' l warn=1..2").channel), level);
    EXPECT_NE(channelId(parse("DB10.DBD4:REAL 'Fullstand' m3").channel), level);
    EXPECT_NE(channelId(parse("DB10.DBD4:REAL 'F\xC3\xBCllstand ' m3").channel), level);
    // The same number on every platform and in every version: PRTG keeps a channel's history by
    // it, so a change would make every installed sensor's channels new ones.
    EXPECT_EQ(channelIdOfName("Start at position"), 1965453447);
    for (const char* name : {"a", "Tank level", "Data-Bytes read", "\xFF"}) {
        const int32_t id = channelIdOfName(name);
        EXPECT_GE(id, smallestChannelId) << name;
        EXPECT_LE(id, largestChannelId) << name;
    }
}

TEST(ChannelLine, ValueLiesInsideOnlyTheSameMemoryWhollyWithinTheBytesRead) {
    using enum MemoryArea;
    const ValueChannel tank = parse("DB10.DBD4:REAL 'Tank'").channel;  // bytes 4 to 7
    const ValueChannel pump = parse("I255.7 'Pump'").channel;
    // Bytes 248 to 255: one more than a range read of 255 bytes from 0 holds.
    const ValueChannel wide = parse("MB248:LREAL 'Wide'").channel;

    struct Case { const ValueChannel* channel; ReadSpan span; bool inside; };
    const Case cases[] = {
        {&tank, {DataBlock, 10, 0, 8}, true},   {&tank, {DataBlock, 10, 4, 4}, true},
        {&tank, {DataBlock, 10, 0, 7}, false},  {&tank, {DataBlock, 10, 5, 8}, false},
        {&tank, {DataBlock, 11, 0, 8}, false},  {&tank, {Flags, 10, 0, 8}, false},
        {&tank, {DataBlock, 10, 0, 65536}, true},
        {&pump, {Inputs, 0, 255, 1}, true},     {&pump, {Inputs, 0, 0, 255}, false},
        {&pump, {Outputs, 0, 255, 1}, false},
        {&wide, {Flags, 0, 0, 255}, false},     {&wide, {Flags, 0, 0, 256}, true},
        {&wide, {Flags, 0, 248, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(liesInside(*c.channel, c.span), c.inside)
            << c.channel->name << " in " << c.span.dbNumber << ":" << c.span.start << "+"
            << c.span.count;
    }
}

}  // namespace
}  // namespace ludmark

namespace ludmark {
namespace {

TEST(ChannelLine, ReadsTextsPointsInTimeAndLongValuesWithTheirSizes) {
    struct Case {
        std::string line;
        ValueType type;
        int32_t size;
        std::string address, unit;
        std::optional<std::string> okText;
    };
    const Case cases[] = {
        {"DB40.DBB0:STRING[20] 'Recipe'", ValueType::String, 22, "DB40.DBB0", "", {}},
        {"DB40.DBB0:string 'Recipe'", ValueType::String, 256, "DB40.DBB0", "", {}},
        {"DB40.DBB0:STRING[1] 'Grade'", ValueType::String, 3, "DB40.DBB0", "", {}},
        {"DB40.DBB0:WSTRING[10] 'Operator'", ValueType::Wstring, 24, "DB40.DBB0", "", {}},
        {"DB40.DBB0:WSTRING 'Operator'", ValueType::Wstring, 512, "DB40.DBB0", "", {}},
        {"MB3:CHAR 'Grade' ok='A'", ValueType::Char, 1, "MB3", "", "A"},
        {"MW4:WCHAR 'Sign'", ValueType::Wchar, 2, "MW4", "", {}},
        {"DB40.DBB0:STRING[8] 'Mode' ok='Ready to run' id=77", ValueType::String, 10, "DB40.DBB0",
         "", "Ready to run"},
        {"DB40.DBB0:STRING[8] 'Mode' ok=RUN", ValueType::String, 10, "DB40.DBB0", "", "RUN"},
        {"DB40.DBB0:STRING[8] 'Mode' ok=''", ValueType::String, 10, "DB40.DBB0", "", ""},
        {"DB40.DBW82:DATE 'Day'", ValueType::Date, 2, "DB40.DBW82", "s", {}},
        {"DB40.DBD84:TOD 'Shift' s", ValueType::Tod, 4, "DB40.DBD84", "s", {}},
        {"DB40.DBD84:time_of_day 'Shift'", ValueType::Tod, 4, "DB40.DBD84", "", {}},
        {"DB40.DBB46:DT 'Batch start' s error=..600", ValueType::Dt, 8, "DB40.DBB46", "s", {}},
        {"DB40.DBB46:Date_And_Time 'Batch start'", ValueType::Dt, 8, "DB40.DBB46", "s", {}},
        {"DB40.DBB22:DTL 'Heartbeat' error=..60", ValueType::Dtl, 12, "DB40.DBB22", "s", {}},
        {"DB40.DBB104:LDT 'Service'", ValueType::Ldt, 8, "DB40.DBB104", "s", {}},
        {"DB40.DBB88:LTIME 'Cycle' ms scale=1000", ValueType::Ltime, 8, "DB40.DBB88", "ms", {}},
        {"DB40.DBB96:LTOD 'Lunch'", ValueType::Ltod, 8, "DB40.DBB96", "", {}},
        {"MB8:LINT 'Energy' kWh", ValueType::Lint, 8, "MB8", "kWh", {}},
        {"MB8:ULINT 'Bottles'", ValueType::Ulint, 8, "MB8", "", {}},
        {"MB8:LWORD 'Flags' lookup=plant.flags", ValueType::Lword, 8, "MB8", "", {}},
    };
    for (const Case& c : cases) {
        ValueChannel channel;
        std::string failure;
        ASSERT_TRUE(parseChannelLine(c.line, channel, failure)) << c.line << ": " << failure;
        EXPECT_EQ(channel.type, c.type) << c.line;
        EXPECT_EQ(channel.size, c.size) << c.line;
        EXPECT_EQ(channelAddress(channel), c.address) << c.line;
        EXPECT_EQ(channel.unit, c.unit) << c.line;
        EXPECT_EQ(channel.okText, c.okText) << c.line;
        EXPECT_EQ(needsPlcClock(channel), isPointInTime(c.type)) << c.line;
    }
}

TEST(ChannelLine, RefusesWhatATextOrAPointInTimeCannotTake) {
    struct Case { std::string line, failure; };
    const Case cases[] = {
        {"DB40.DBB0:STRING[0] 'R'", "bad length \"STRING[0]\": STRING[n], n 1 to 254"},
        {"DB40.DBB0:STRING[255] 'R'", "bad length \"STRING[255]\": STRING[n], n 1 to 254"},
        {"DB40.DBB0:WSTRING[20 'R'", "bad length \"WSTRING[20\": WSTRING[n], n 1 to 254"},
        {"DB40.DBB0:STRING[x] 'R'", "bad length \"STRING[x]\": STRING[n], n 1 to 254"},
        {"DB40.DBB0:INT[2] 'R'", "bad length \"INT[2]\": INT[n], n 1 to 254"},
        {"DB40.DBB0:STRINGS 'R'", "unknown type \"STRINGS\""},
        {"DB40.DBW0:STRING[0] 'R'", "bad length \"STRING[0]\": STRING[n], n 1 to 254"},
        {"DB40.DBD0:STRING[2] 'R'", "STRING does not fit \"DB40.DBD0\", a double word"},
        {"DB40.DBW0:DTL 'R'", "DTL does not fit \"DB40.DBW0\", a word"},
        {"DB40.DBX0.0:CHAR 'R'", "CHAR does not fit \"DB40.DBX0.0\", a bit"},
        {"DB40.DBB0:STRING[8] 'Mode' warn=1..2", "STRING takes no \"warn=1..2\""},
        {"DB40.DBB0:STRING[8] 'Mode' scale=2", "STRING takes no \"scale=2\""},
        {"DB40.DBB0:STRING[8] 'Mode' V", "STRING takes no unit \"V\""},
        {"DB40.DBB0:STRING[8] 'Mode' lookup=a.b",
         "\"lookup=a.b\" is for whole numbers, not STRING values"},
        {"DB40.DBB0:STRING[8] 'Mode' ok='RUN' ok='STOP'", "second \"ok='STOP'\""},
        {"DB40.DBB0:STRING[8] 'Mode' ok='RUN", "\"ok='RUN\": no closing quote"},
        {"DB40.DBB0:STRING[8] 'Mode' ok=' id=20", "\"ok='\": no closing quote"},
        {"DB40.DBB0:DTL 'Heartbeat' scale=60", "DTL takes no \"scale=60\""},
        {"DB40.DBB0:DT 'Heartbeat' min", "DT is reported as its age in s, not \"min\""},
        {"DB40.DBB0:LDT 'Heartbeat' lookup=a.b",
         "\"lookup=a.b\" is for whole numbers, not LDT values"},
    };
    for (const Case& c : cases) {
        ValueChannel channel;
        std::string failure;
        EXPECT_FALSE(parseChannelLine(c.line, channel, failure)) << c.line;
        EXPECT_EQ(failure, c.failure) << c.line;
    }
}

}  // namespace
}  // namespace ludmark
