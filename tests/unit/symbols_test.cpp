#include "symbols/symbol_sources.h"

#include <gtest/gtest.h>

#include <map>

#include "fakes/fake_platform.h"
#include "files/profile.h"
#include "files/profile_path.h"
#include "symbols/profile_symbols.h"
#include "values/channel_line.h"

namespace ludmark {
namespace {

// The channel lines --list writes for `source` (read as the file `name`), by member name.
std::map<std::string, std::string> listed(const std::string& source, const std::string& name,
                                          std::optional<int32_t> number = 10) {
    SymbolSources sources;
    std::string failure;
    EXPECT_TRUE(sources.addText(source, name, failure)) << failure;
    std::vector<std::string> lines;
    EXPECT_TRUE(sources.listChannels(number, lines, failure)) << failure;
    std::map<std::string, std::string> byName;
    for (const std::string& line : lines) {
        const size_t quote = line.find(" '");
        byName[line.substr(quote + 2, line.size() - quote - 3)] = line.substr(0, quote);
    }
    return byName;
}

// An S7-1500 block with standard access whose offsets TIA Portal shows and the CPU's own type
// information confirms.
const std::string everyTypeSource = R"(DATA_BLOCK "Types"
{ S7_Optimized_Access := 'FALSE' }
VERSION : 0.1
NON_RETAIN
   STRUCT
      aBool : Bool;
      aByte : Byte;
      aWord : Word;
      aDWord : DWord;
      aLWord : LWord;
      aSInt : SInt;
      aUSInt : USInt;
      aInt : Int;
      aUInt : UInt;
      aDInt : DInt;
      aUDInt : UDInt;
      aLInt : LInt;
      aULInt : ULInt;
      aReal : Real;
      aLReal : LReal;
      aS5Time : S5Time;
      aTime : Time;
      aLTime : LTime;
      aDate : Date;
      aTod : Time_Of_Day;
      aLTod : LTOD;
      aDt : Date_And_Time;
      aLdt : LDT;
      aDtl : DTL;
      aChar : Char;
      aWChar : WChar;
      aString : String;
      aString10 : String[10];
      aWString : WString;
      aWString10 : WString[10];
      aStruct : Struct
         x : Int;
         y : Int;
      END_STRUCT;
      bools : Array[0..9] of Bool;
      ints : Array[-2..2] of Int;
      grid : Array[0..2, 0..1] of Int;
      names : Array[0..1] of String[8];
      boolGrid : Array[0..2, 0..4] of Bool;
      after : Int;
   END_STRUCT;
BEGIN
   aString := 'x';
END_DATA_BLOCK
)";

TEST(SymbolLayout, EveryTypeLiesWhereTiaPortalShowsIt) {
    const auto lines = listed(everyTypeSource, "Types.db", 41);
    const std::map<std::string, std::string> expected = {
        {"Types.aBool", "DB41.DBX0.0:BOOL"},      {"Types.aByte", "DB41.DBB1:BYTE"},
        {"Types.aWord", "DB41.DBW2:WORD"},        {"Types.aDWord", "DB41.DBD4:DWORD"},
        {"Types.aLWord", "DB41.DBB8:LWORD"},      {"Types.aSInt", "DB41.DBB16:SINT"},
        {"Types.aUSInt", "DB41.DBB17:BYTE"},      {"Types.aInt", "DB41.DBW18:INT"},
        {"Types.aUInt", "DB41.DBW20:UINT"},       {"Types.aDInt", "DB41.DBD22:DINT"},
        {"Types.aUDInt", "DB41.DBD26:UDINT"},     {"Types.aLInt", "DB41.DBB30:LINT"},
        {"Types.aULInt", "DB41.DBB38:ULINT"},     {"Types.aReal", "DB41.DBD46:REAL"},
        {"Types.aLReal", "DB41.DBB50:LREAL"},     {"Types.aS5Time", "DB41.DBW58:S5TIME"},
        {"Types.aTime", "DB41.DBD60:TIME"},       {"Types.aLTime", "DB41.DBB64:LTIME"},
        {"Types.aDate", "DB41.DBW72:DATE"},       {"Types.aTod", "DB41.DBD74:TOD"},
        {"Types.aLTod", "DB41.DBB78:LTOD"},       {"Types.aDt", "DB41.DBB86:DT"},
        {"Types.aLdt", "DB41.DBB94:LDT"},         {"Types.aDtl", "DB41.DBB102:DTL"},
        {"Types.aChar", "DB41.DBB114:CHAR"},      {"Types.aWChar", "DB41.DBW116:WCHAR"},
        {"Types.aString", "DB41.DBB118:STRING[254]"},
        {"Types.aString10", "DB41.DBB374:STRING[10]"},
        {"Types.aWString", "DB41.DBB386:WSTRING[254]"},
        {"Types.aWString10", "DB41.DBB898:WSTRING[10]"},
        {"Types.aStruct.x", "DB41.DBW922:INT"},   {"Types.aStruct.y", "DB41.DBW924:INT"},
        {"Types.bools[0]", "DB41.DBX926.0:BOOL"}, {"Types.bools[9]", "DB41.DBX927.1:BOOL"},
        {"Types.ints[-2]", "DB41.DBW928:INT"},    {"Types.ints[2]", "DB41.DBW936:INT"},
        {"Types.grid[0,0]", "DB41.DBW938:INT"},   {"Types.grid[0,1]", "DB41.DBW940:INT"},
        {"Types.grid[2,1]", "DB41.DBW948:INT"},
        {"Types.names[0]", "DB41.DBB950:STRING[8]"}, {"Types.names[1]", "DB41.DBB960:STRING[8]"},
        {"Types.boolGrid[0,0]", "DB41.DBX970.0:BOOL"},
        {"Types.boolGrid[0,4]", "DB41.DBX970.4:BOOL"},
        {"Types.boolGrid[1,0]", "DB41.DBX971.0:BOOL"},
        {"Types.boolGrid[2,4]", "DB41.DBX972.4:BOOL"},
        {"Types.after", "DB41.DBW974:INT"},
    };
    for (const auto& [name, address] : expected) {
        const auto found = lines.find(name);
        ASSERT_NE(found, lines.end()) << name;
        EXPECT_EQ(found->second, address) << name;
    }
    // Every element of every array, every member of the struct: nothing more, nothing less.
    EXPECT_EQ(lines.size(), 30u + 2 + 10 + 5 + 6 + 2 + 15 + 1);
}

TEST(SymbolLayout, BoolsBeforeAndAfterOtherTypesArraysOfStructsAndUserTypes) {
    struct Case {
        std::string name;    // the file's name, which tells its kind
        std::string source;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        // Public test data: BOOLs share byte 0, the Byte takes byte 1, every wider type the
        // next even byte; an Array of Bool ends on an even byte.
        {"Public.db",
         "DATA_BLOCK \"P\"\nSTRUCT\n b0 : Bool; b1 : Bool; b2 : Bool; by : Byte; w : Word;\n"
         " si : SInt; usi : USInt; i : Int; ui : UInt; di : DInt; udi : UDInt; lr : LReal;\n"
         " flags : Array[1..3] of Bool; next : Int;\nEND_STRUCT;\nBEGIN\nEND_DATA_BLOCK\n",
         {{"P.b2", "DB10.DBX0.2:BOOL"}, {"P.by", "DB10.DBB1:BYTE"}, {"P.w", "DB10.DBW2:WORD"},
          {"P.si", "DB10.DBB4:SINT"}, {"P.i", "DB10.DBW6:INT"}, {"P.di", "DB10.DBD10:DINT"},
          {"P.udi", "DB10.DBD14:UDINT"}, {"P.flags[1]", "DB10.DBX26.0:BOOL"},
          {"P.flags[3]", "DB10.DBX26.2:BOOL"}, {"P.next", "DB10.DBW28:INT"}}},
        // STEP 7: BOOLs after other types start a fresh byte, the INT after them an even one.
        {"Step7.AWL",
         "DATA_BLOCK DB 7\nTITLE = Tank's values\nVERSION : 0.1\n\n  STRUCT \t\n"
         "   a : INT ;\t\n   b : DWORD ;\n   c : WORD ;\n   d : BOOL ;\n   e : BOOL ;\n"
         "   f : BOOL ;\n   g : INT  := 5;\n  END_STRUCT ;\t\nBEGIN\n   a := 0;\nEND_DATA_BLOCK\n",
         {{"DB7.a", "DB7.DBW0:INT"}, {"DB7.b", "DB7.DBD2:DWORD"}, {"DB7.c", "DB7.DBW6:WORD"},
          {"DB7.d", "DB7.DBX8.0:BOOL"}, {"DB7.e", "DB7.DBX8.1:BOOL"},
          {"DB7.f", "DB7.DBX8.2:BOOL"}, {"DB7.g", "DB7.DBW10:INT"}}},
        // An array of a struct of Byte and Time steps 6 bytes an element; a struct of BOOLs
        // alone still takes an even number of bytes, and a BOOL after it a fresh byte.
        {"Arrays.db",
         "DATA_BLOCK \"A\"\nVAR\n x : Bool;\n recs : Array[0..2] of Struct\n   b : Byte;\n"
         "   t : Time;\n END_STRUCT;\n s : Struct\n   p : Bool;\n   q : Bool;\n END_STRUCT;\n"
         " y : Bool;\n z : Byte;\n strs : Array[1..2] of String[7];\n w : Word;\nEND_VAR\n"
         "BEGIN\nEND_DATA_BLOCK\n",
         {{"A.x", "DB10.DBX0.0:BOOL"}, {"A.recs[0].b", "DB10.DBB2:BYTE"},
          {"A.recs[0].t", "DB10.DBD4:TIME"}, {"A.recs[1].b", "DB10.DBB8:BYTE"},
          {"A.recs[2].t", "DB10.DBD16:TIME"}, {"A.s.p", "DB10.DBX20.0:BOOL"},
          {"A.s.q", "DB10.DBX20.1:BOOL"}, {"A.y", "DB10.DBX22.0:BOOL"},
          {"A.z", "DB10.DBB23:BYTE"}, {"A.strs[1]", "DB10.DBB24:STRING[7]"},
          {"A.strs[2]", "DB10.DBB34:STRING[7]"}, {"A.w", "DB10.DBW44:WORD"}}},
        // User types, nested, used in an array and defined after the block that uses them;
        // a three-dimensional array runs its last index fastest.
        {"Plant.db",
         "DATA_BLOCK \"Line 2\"\n{ S7_Optimized_Access := 'FALSE' }\nSTRUCT\n"
         " \"Pumps\" : Array[1..2] of \"Pump\";\n cube : Array[0..1, 0..1, 0..1] of Byte;\n"
         " last : Bool;\nEND_STRUCT;\nBEGIN\nEND_DATA_BLOCK\n"
         "TYPE \"Pump\"\nVERSION : 0.1\n STRUCT\n  Running : Bool;\n  Motor : \"Motor\";\n"
         " END_STRUCT;\nEND_TYPE\n"
         "TYPE \"Motor\"\n STRUCT\n  Speed : Real;\n  Fault : Bool;\n END_STRUCT;\nEND_TYPE\n",
         {{"Line 2.Pumps[1].Running", "DB10.DBX0.0:BOOL"},
          {"Line 2.Pumps[1].Motor.Speed", "DB10.DBD2:REAL"},
          {"Line 2.Pumps[1].Motor.Fault", "DB10.DBX6.0:BOOL"},
          {"Line 2.Pumps[2].Running", "DB10.DBX8.0:BOOL"},
          {"Line 2.Pumps[2].Motor.Fault", "DB10.DBX14.0:BOOL"},
          {"Line 2.cube[0,0,1]", "DB10.DBB17:BYTE"}, {"Line 2.cube[1,0,0]", "DB10.DBB20:BYTE"},
          {"Line 2.last", "DB10.DBX24.0:BOOL"}}},
        // STEP 7 user types by number, and a block that is an instance of one.
        {"Udt.awl",
         "TYPE UDT 5\n  STRUCT\n   on : BOOL ;\n   level : REAL ;\n  END_STRUCT ;\nEND_TYPE\n"
         "DATA_BLOCK DB 12\n  UDT 5\nBEGIN\n   on := TRUE;\nEND_DATA_BLOCK\n"
         "DATA_BLOCK DB13\n STRUCT\n  u : UDT 5;\n  v : ARRAY [1 .. 2 ] OF UDT 5 ;\n"
         " END_STRUCT ;\nBEGIN\nEND_DATA_BLOCK\n",
         {{"DB12.on", "DB12.DBX0.0:BOOL"}, {"DB12.level", "DB12.DBD2:REAL"},
          {"DB13.u.level", "DB13.DBD2:REAL"}, {"DB13.v[2].on", "DB13.DBX12.0:BOOL"}}},
    };
    for (const Case& c : cases) {
        const auto lines = listed(c.source, c.name);
        for (const auto& [name, address] : c.expected) {
            const auto found = lines.find(name);
            ASSERT_NE(found, lines.end()) << c.name << ": " << name;
            EXPECT_EQ(found->second, address) << c.name << ": " << name;
        }
    }
}

// Sources read for the symbol cases: a TIA block, its user type, a STEP 7 symbol table that
// also numbers a STEP 7 block named by symbol.
struct PlantSources {
    PlantSources() {
        std::string failure;
        const std::pair<std::string, std::string> files[] = {
            {"Tank.db",
             "\xEF\xBB\xBF" "DATA_BLOCK \"Tank\"\n{ S7_Optimized_Access := 'FALSE' }\n"
             "STRUCT\n Level : Real;\n Temperature : Real;\n Pumps : Array[1..4] of \"Pump\";\n"
             " \"F\xC3\xBCllstand\" : Int;\nEND_STRUCT;\nBEGIN\nEND_DATA_BLOCK\n"},
            {"Pump.udt", "TYPE \"Pump\"\nSTRUCT\n Running : Bool;\n Name : String[20];\n"
                         "END_STRUCT;\nEND_TYPE\n"},
            // Saved as ANSI (Windows-1252).
            {"Boiler.awl", "DATA_BLOCK \"Boiler\"\nSTRUCT\n on : BOOL;\n t : INT;\n"
                           " K\xFChlung : INT;\nEND_STRUCT;\nBEGIN\nEND_DATA_BLOCK\n"},
            {"Symbols.sdf", "\"Start button\",\"I       0.0\",\"BOOL      \",\"comment\"\r\n"
                            "\"Pressure\",\"IW     64\",\"INT       \",\"\"\r\n"
                            "\"Boiler\",\"DB     20\",\"DB     20\",\"\"\r\n"
                            "\"Timer 1\",\"T       1\",\"TIMER     \",\"\"\r\n"},
        };
        for (const auto& [name, text] : files) EXPECT_TRUE(sources.addText(text, name, failure)) << failure;
        EXPECT_TRUE(sources.addBlockNumber("\"Tank\" = 10", failure)) << failure;
    }
    SymbolSources sources;
};

TEST(SymbolLookup, ResolvesSymbolsAsAProfileWritesThem) {
    PlantSources plant;
    struct Case { std::string symbol, address; };
    const Case cases[] = {
        {"\"Tank\".Level", "DB10.DBD0:REAL"},
        {"Tank.Temperature", "DB10.DBD4:REAL"},
        {"tank.LEVEL", "DB10.DBD0:REAL"},  // S7 names differ in more than case
        {"\"Tank\".Pumps[3].Running", "DB10.DBX56.0:BOOL"},
        {"\"Tank\".\"Pumps\"[4].Name", "DB10.DBB82:STRING[20]"},
        {"\"Tank\".F\xFCllstand", "DB10.DBW104:INT"},          // the profile saved as ANSI
        {"\"Tank\".\"F\xC3\xBCllstand\"", "DB10.DBW104:INT"},  // and as UTF-8
        {"\"Boiler\".t", "DB20.DBW2:INT"},                   // numbered by the symbol table
        {"DB20.on", "DB20.DBX0.0:BOOL"},
        {"\"Boiler\".K\xC3\xBChlung", "DB20.DBW4:INT"},  // an ANSI source, a UTF-8 profile
        {"\"Start button\"", "I0.0:BOOL"},
        {"Pressure", "IW64:INT"},
    };
    for (const Case& c : cases) {
        std::string address, failure;
        EXPECT_TRUE(plant.sources.resolve(c.symbol, address, failure)) << c.symbol << ": " << failure;
        EXPECT_EQ(address, c.address) << c.symbol;
    }
}

TEST(SymbolLookup, AnUnknownSymbolNamesTheClosestNames) {
    PlantSources plant;
    struct Case { std::string symbol, failure; };
    const Case cases[] = {
        {"\"Tank\".Levl", "unknown symbol \"Tank\".Levl: \"Tank\" has no member \"Levl\"; closest: "
                          "\"Tank\".Level, \"Tank\".Pumps, \"Tank\".F\xC3\xBCllstand"},
        {"\"Tnak\".Level", "unknown symbol \"Tnak\".Level: the sources hold no data block or "
                           "symbol \"Tnak\"; closest: \"Tank\", \"Boiler\", \"Pressure\""},
        {"\"Tank\".Pumps[2].Runing",
         "unknown symbol \"Tank\".Pumps[2].Runing: \"Tank\".Pumps[2] has no member \"Runing\"; "
         "closest: \"Tank\".Pumps[2].Running, \"Tank\".Pumps[2].Name"},
        {"\"Tank\".Pumps[5].Running",
         "unknown symbol \"Tank\".Pumps[5].Running: \"Tank\".Pumps has no index 5: 1..4"},
        {"\"Tank\".Pumps[1,1]",
         "unknown symbol \"Tank\".Pumps[1,1]: \"Tank\".Pumps has 1 dimensions, not 2"},
        {"\"Tank\".Pumps", "unknown symbol \"Tank\".Pumps: \"Tank\".Pumps is an array: name one "
                           "of its elements"},
        {"\"Tank\".Pumps[1]", "unknown symbol \"Tank\".Pumps[1]: \"Tank\".Pumps[1] is a struct: "
                              "name one of its members; closest: \"Tank\".Pumps[1].Running, "
                              "\"Tank\".Pumps[1].Name"},
        {"\"Tank\".Level[1]", "unknown symbol \"Tank\".Level[1]: \"Tank\".Level is no array"},
        {"\"Start button\".x", "\"Start button\".x: \"Start button\" is a symbol of Symbols.sdf, "
                               "which has no members"},
        {"\"Tank\".", "unknown symbol \"Tank\".: write a symbol as \"Block\".Member, "
                      "\"Block\".Array[1].Member or \"Table symbol\""},
        {"\"Timer 1\"", "unknown symbol \"Timer 1\": the sources hold no data block or symbol "
                        "\"Timer 1\"; closest: \"Boiler\", \"Tank\", \"Pressure\""},
    };
    for (const Case& c : cases) {
        std::string address, failure;
        EXPECT_FALSE(plant.sources.resolve(c.symbol, address, failure)) << c.symbol;
        EXPECT_EQ(failure, c.failure) << c.symbol;
    }
}

TEST(SymbolSources, RefusesBlocksWithoutALayoutOrANumberSayingWhatToDo) {
    struct Case { std::string name, source, symbol, failure; };
    const Case cases[] = {
        {"Opt.db",
         "DATA_BLOCK \"Opt\"\n{ S7_Optimized_Access := 'TRUE' }\nSTRUCT\n a : Int;\nEND_STRUCT;\n"
         "BEGIN\nEND_DATA_BLOCK\n",
         "\"Opt\".a",
         "\"Opt\".a: the data block at Opt.db line 1, column 1 has optimized access, which gives "
         "its members no addresses: in TIA Portal clear \"Optimized block access\" in the "
         "block's properties (Attributes), compile, download, and export its source again"},
        {"Undef.db", "DATA_BLOCK DB 3\nSTRUCT\n a : Int;\n t : \"IEC_TIMER\";\nEND_STRUCT;\nBEGIN\n"
                     "END_DATA_BLOCK\n",
         "DB3.a",
         "DB3.a: the type \"IEC_TIMER\" used at Undef.db line 4, column 6 is not defined in the "
         "sources: add its source (.udt) to SPS-Symbols"},
        {"Self.db", "TYPE \"Node\"\nSTRUCT\n next : \"Node\";\nEND_STRUCT;\nEND_TYPE\n"
                    "DATA_BLOCK DB 4\nSTRUCT\n n : \"Node\";\nEND_STRUCT;\nBEGIN\nEND_DATA_BLOCK\n",
         "DB4.n",
         "DB4.n: the type \"Node\" contains itself (Self.db line 3, column 9)"},
        {"Big.db", "DATA_BLOCK DB 5\nSTRUCT\n a : Array[0..1] of Array[0..32767] of Int;\n"
                   "END_STRUCT;\nBEGIN\nEND_DATA_BLOCK\n",
         "DB5.a",
         "DB5.a: the type at Big.db line 3, column 21 takes more than a data block's 65535 bytes"},
        {"Inst.awl", "DATA_BLOCK DB 6\n FB 1\nBEGIN\nEND_DATA_BLOCK\n", "DB6.x",
         "DB6.x: the block at Inst.awl line 2, column 2 is an instance of FB 1, whose layout no "
         "data-block source describes: read it by absolute addresses"},
        {"Unnumbered.db", "DATA_BLOCK \"Silo\"\nSTRUCT\n a : Int;\nEND_STRUCT;\nBEGIN\n"
                          "END_DATA_BLOCK\n",
         "Silo.a",
         "Silo.a: the source names the data block \"Silo\" without its number: add a line "
         "SPS-Block..: \"Silo\" = <its number>"},
    };
    for (const Case& c : cases) {
        SymbolSources sources;
        std::string address, failure;
        ASSERT_TRUE(sources.addText(c.source, c.name, failure)) << c.name << ": " << failure;
        EXPECT_FALSE(sources.resolve(c.symbol, address, failure)) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
    }
}

TEST(SymbolSources, ASyntaxErrorNamesFileLineAndColumn) {
    struct Case { std::string name, source, failure; };
    const Case cases[] = {
        {"a.db", "DATA_BLOCK \"A\"\nSTRUCT\n  Level : Real\n  b : Int;\nEND_STRUCT;\n",
         "a.db line 4, column 3: \";\" expected after the type of \"Level\", found \"b\""},
        {"b.db", "DATA_BLOCK \"B\"\nSTRUCT\n  x : Array[1..n] of Int;\n",
         "b.db line 3, column 16: an array's upper bound expected, found \"n\": write the "
         "constant's value in its place"},
        {"c.db", "DATA_BLOCK \"C\"\nSTRUCT\n  x : Int;\n", 
         "c.db line 4, column 1: a member's name or END_STRUCT expected, found the end of the file"},
        {"d.udt", "TYPE \"T\"\nSTRUCT\n s : String[300];\nEND_STRUCT;\nEND_TYPE\n",
         "d.udt line 3, column 6: a STRING holds 1 to 254 characters, not 300"},
        {"e.db", "DATA_BLOCK \"E\" (* a comment that never ends\n",
         "e.db line 1, column 16: a comment does not end"},
        {"f.db", "\"F\"", "f.db line 1, column 1: TYPE or DATA_BLOCK expected, found \"F\""},
        {"g.db", "DATA_BLOCK \"G\nSTRUCT",
         "g.db line 1, column 12: a name in double quotes does not end on its line"},
        {"h.db", "DATA_BLOCK \"H\"\nSTRUCT\n x : Array[3..1] of Int;\nEND_STRUCT;\n",
         "h.db line 3, column 6: an array's upper bound lies below its lower bound"},
        {"m.awl", "DATA_BLOCK DB 0\n", "m.awl line 1, column 15: a block number from 1 to "
                                         "65535 expected, found \"0\""},
        {"i.txt", "DATA_BLOCK", "the source i.txt is of no known kind: .db, .udt, .awl (block "
                                "sources), .sdf, .asc, .seq (STEP 7 symbol tables), .csv (a TIA "
                                "tag table)"},
        {"j.db", "\xFF\xFE" "D\0", "the source j.db is saved as UTF-16: save it as UTF-8 or ANSI"},
        {"k.csv", "Symbol;Adresse\n\"a\";%I0.0\n",
         "k.csv line 1: no header line naming the columns Name, Data Type and Logical Address: "
         "export the tag table with its header"},
        {"l.sdf", "\"Start\",\"I 0.0\n", "l.sdf line 1: not \"symbol\",\"address\",\"type\",\"comment\""},
    };
    for (const Case& c : cases) {
        SymbolSources sources;
        std::string failure;
        EXPECT_FALSE(sources.addText(c.source, c.name, failure)) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
    }
    // Nested deeper than any program needs: one clear error, not an exhausted stack.
    std::string deep = "DATA_BLOCK \"D\"\nSTRUCT\n";
    for (int i = 0; i < 10000; ++i) deep += "s : STRUCT\n";
    SymbolSources sources;
    std::string failure;
    EXPECT_FALSE(sources.addText(deep, "deep.db", failure));
    EXPECT_EQ(failure, "deep.db line 35, column 5: types nest deeper than 32 levels");
}

TEST(SymbolTables, EachExportFormatGivesTheSameSymbols) {
    struct Case { std::string name, text; };
    const Case cases[] = {
        {"Table.sdf", "\"Start button\",\"I       0.0\",\"BOOL      \",\"Start\"\r\n"
                      "\"Pressure\",\"PEW   256\",\"INT       \",\"\"\r\n"
                      "\"Level\",\"MW     20\",\"INT       \",\"\"\r\n"
                      "\"Setpoints\",\"DB     10\",\"DB     10\",\"\"\r\n"},
        {"Table.asc", "126,Start button            I       0.0 BOOL      Start\r\n"
                      "126,Pressure                PEW   256   INT       \r\n"
                      "126,Level                   MW     20   INT       \r\n"},
        {"Table.seq", "\tE       0.0\tStart button\tStart\r\n\tMW     20\tLevel\t\r\n"},
        {"Table.csv", "Name,Path,Data Type,Logical Address,Comment\r\n"
                      "\"Start button\",\"Default tag table\",\"Bool\",\"%I0.0\",\"Start\"\r\n"
                      "\"Level\",\"Default tag table\",\"Int\",\"%MW20\",\"\"\r\n"},
        {"Tags.csv", "\"Name\";\"Pfad\";\"Datentyp\";\"Logische Adresse\"\r\n"
                     "\"Start button\";\"Standard\";\"Bool\";\"%I0.0\"\r\n"
                     "\"Level\";\"Standard\";\"Int\";\"%MW20\"\r\n"},
    };
    for (const Case& c : cases) {
        const auto lines = listed(c.text, c.name, std::nullopt);
        const bool german = c.name == "Table.seq";
        EXPECT_EQ(lines.at("Start button"), german ? "E0.0:BOOL" : "I0.0:BOOL") << c.name;
        // The .seq table gives no types: a word address is a WORD.
        EXPECT_EQ(lines.at("Level"), c.name == "Table.seq" ? "MW20:WORD" : "MW20:INT") << c.name;
        EXPECT_EQ(lines.size(), 2u) << c.name << ": peripheral inputs and blocks are no channels";
    }
}

TEST(SymbolListing, ABlockWithoutANumberNeedsOneAndAUserTypeAloneListsNothing) {
    SymbolSources sources;
    std::string failure;
    ASSERT_TRUE(sources.addText("DATA_BLOCK \"Silo\"\nSTRUCT\n a : Int;\nEND_STRUCT;\nBEGIN\n"
                                "END_DATA_BLOCK\n", "Silo.db", failure));
    std::vector<std::string> lines;
    EXPECT_FALSE(sources.listChannels(std::nullopt, lines, failure));
    EXPECT_EQ(failure, "the source Silo.db names the data block \"Silo\" without its number: "
                       "write the number after the source, e.g. --list Silo.db 10");
    // Two blocks of one number belong to different CPUs.
    SymbolSources twice;
    ASSERT_TRUE(twice.addText("DATA_BLOCK DB 8\nSTRUCT\n a : Int;\nEND_STRUCT;\nBEGIN\n"
                              "END_DATA_BLOCK\nDATA_BLOCK \"Eight\"\nSTRUCT\n b : Int;\n"
                              "END_STRUCT;\nBEGIN\nEND_DATA_BLOCK\n", "Twice.awl", failure));
    EXPECT_FALSE(twice.listChannels(8, lines, failure));
    EXPECT_EQ(failure, "the sources hold two data blocks numbered 8: Twice.awl line 1 and "
                       "Twice.awl line 7");
    SymbolSources types;
    ASSERT_TRUE(types.addText("TYPE \"T\"\nSTRUCT\n a : Int;\nEND_STRUCT;\nEND_TYPE\n", "T.udt",
                              failure));
    EXPECT_FALSE(types.listChannels(5, lines, failure));
    EXPECT_EQ(failure, "the sources hold no data block and no symbol to list (a user type's "
                       "members are listed with the data block that uses it)");
}

TEST(SymbolChannelLine, ASymbolTakesEveryOptionAndNamesTheChannelAsWritten) {
    PlantSources plant;
    const SymbolResolver resolve = [&](std::string_view symbol, std::string& address,
                                       std::string& failure) {
        return plant.sources.resolve(symbol, address, failure);
    };
    ValueChannel channel;
    std::string failure;
    ASSERT_TRUE(parseChannelLine("\"Tank\".Level m3 warn=1..8.5 error=0.5..9.5", channel, failure,
                                 resolve)) << failure;
    EXPECT_EQ(channelAddress(channel), "DB10.DBD0");
    EXPECT_EQ(typeName(channel.type), "REAL");
    EXPECT_EQ(channel.name, "\"Tank\".Level");
    EXPECT_EQ(channel.unit, "m3");
    EXPECT_EQ(channel.warning.high, 8.5);

    ASSERT_TRUE(parseChannelLine("\"Tank\".Pumps[2, ].Running", channel, failure, resolve) ==
                false);
    ASSERT_TRUE(parseChannelLine("Tank.Pumps[3].Running 'Pump 3' ok=1", channel, failure, resolve))
        << failure;
    EXPECT_EQ(channelAddress(channel), "DB10.DBX56.0");
    EXPECT_EQ(channel.name, "Pump 3");
    EXPECT_EQ(channel.error.low, 1);

    // An absolute address stays one, and a quoted symbol needs a source.
    ASSERT_TRUE(parseChannelLine("MW20:INT 'Level'", channel, failure, resolve)) << failure;
    EXPECT_EQ(channelAddress(channel), "MW20");
    EXPECT_FALSE(parseChannelLine("\"Tank\".Level", channel, failure));
    EXPECT_EQ(failure, "\"\"Tank\".Level\" is a symbol, and no SPS-Symbols line names its source");
    // The type comes from the source, and its options must fit it.
    EXPECT_FALSE(parseChannelLine("\"Start button\" scale=2", channel, failure, resolve));
    EXPECT_EQ(failure, "BOOL takes no \"scale=2\"");
}

TEST(ProfileSymbols, AProfileNamesItsSourcesAndTheRunResolvesItsChannels) {
    testing::FakePlatform platform;
    platform.files["C:\\Sensors\\Plc\\Tank.db"] =
        "DATA_BLOCK \"Tank\"\nSTRUCT\n Level : Real;\n Door : Bool;\nEND_STRUCT;\nBEGIN\n"
        "END_DATA_BLOCK\n";
    platform.files["C:\\Sensors\\Broken.db"] = "DATA_BLOCK \"Tank\"\nSTRUCT\n Level Real;\n";
    struct Case {
        std::vector<std::string> sources, blocks;
        std::string symbol, address, error;
    };
    const Case cases[] = {
        {{" \"Plc\\Tank.db\" "}, {"\"Tank\" = 10"}, "\"Tank\".Door", "DB10.DBX4.0:BOOL", ""},
        {{"Plc\\Tank.db"}, {"Tank = DB 11", "Tank = 12"}, "Tank.Level", "DB12.DBD0:REAL", ""},
        {{"Plc\\Tank.db, Missing.db"}, {}, "", "",
         "Error 1010: Profile line 3: the source Missing.db is not in the folder C:\\Sensors"},
        {{"..\\Tank.db"}, {}, "", "",
         "Error 1010: Profile line 3: the source ..\\Tank.db is not in the folder C:\\Sensors"},
        {{"Broken.db"}, {}, "", "",
         "Error 1010: Profile line 3: Broken.db line 3, column 8: \":\" expected after the "
         "member \"Level\", found \"Real\""},
        {{"Plc\\Tank.db"}, {"Tank 10"}, "", "",
         "Error 1010: Profile line 4: \"Tank 10\" gives no block number: write e.g. \"Tank\" = 10"},
        {{","}, {}, "", "", "Error 1010: Profile line 3: SPS-Symbols names no source"},
    };
    for (const Case& c : cases) {
        SymbolLines lines;
        for (const std::string& source : c.sources) lines.sources.push_back({3, source});
        for (const std::string& block : c.blocks) lines.blockNumbers.push_back({4, block});
        std::string error;
        const SymbolResolver resolve = loadProfileSymbols(platform, "C:\\Sensors", lines, error);
        EXPECT_EQ(error, c.error);
        if (!c.error.empty()) continue;
        std::string address, failure;
        ASSERT_TRUE(resolve(c.symbol, address, failure)) << failure;
        EXPECT_EQ(address, c.address);
    }
}

TEST(ProfileSymbols, ChannelLinesResolveWhereverTheSourceLinesStandInTheirOrder) {
    testing::FakePlatform platform;
    platform.files["C:\\Sensors\\Tank.db"] =
        "DATA_BLOCK \"Tank\"\nSTRUCT\n Level : Real;\n Door : Bool;\nEND_STRUCT;\nBEGIN\n"
        "END_DATA_BLOCK\n";
    const std::string head = "IP-Addr....: 192.0.2.10\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n";
    struct Case {
        std::string lines;
        std::vector<std::string> channels;  // address and name of each
        std::string error;
    };
    const Case cases[] = {
        // The source lines after the channel lines that need them, a channel by address
        // between them: the channels keep the order of their lines.
        {"Channel....: Tank.Door\r\nChannel....: MW2:INT 'Level'\r\n"
         "Channel....: \"Tank\".Level 'Tank level'\r\nSPS-Symbols: Tank.db\r\n"
         "SPS-Block..: \"Tank\" = 10\r\n",
         {"DB10.DBX4.0 Tank.Door", "MW2 Level", "DB10.DBD0 Tank level"}, ""},
        {"SPS-Symbols: Tank.db\r\nSPS-Block..: Tank = 10\r\nChannel....: \"Tank\".Level\r\n"
         "Channel....: \"Tank\".Levl 'x'\r\n",
         {}, "Error 1010: Profile line 7: unknown symbol \"Tank\".Levl: \"Tank\" has no member "
             "\"Levl\"; closest: \"Tank\".Level, \"Tank\".Door"},
        // Two channels of one name: the symbol as written is the name.
        {"SPS-Symbols: Tank.db\r\nSPS-Block..: Tank = 10\r\nChannel....: Tank.Door\r\n"
         "Channel....: DB10.DBX4.0 'Tank.Door'\r\n",
         {}, "Error 1010: Profile line 7: second channel named 'Tank.Door'"},
        {"Channel....: Tank.Door\r\nSPS-Symbols: Tank.db, Gone.db\r\n", {},
         "Error 1010: Profile line 5: the source Gone.db is not in the folder C:\\Sensors"},
    };
    for (const Case& c : cases) {
        platform.files["C:\\Sensors\\Plant.Prf"] = head + c.lines;
        platform.output.str("");
        Reporter reporter{platform};
        AreaRequest request;
        request.profileName = "Plant.Prf";
        request.dbLinePrefix = "* Dummy";
        SensorPaths paths;
        paths.homeDir = "C:\\Sensors";
        ASSERT_TRUE(findProfile(platform, reporter, request, paths));
        PlcProfile profile;
        const SymbolLoader load = [&](const SymbolLines& lines, std::string& error) {
            return loadProfileSymbols(platform, paths.homeDir, lines, error);
        };
        const bool read = readProfile(platform, reporter, request, paths.profilePath, profile, load);
        EXPECT_EQ(read, c.error.empty()) << c.lines;
        std::vector<std::string> channels;
        for (const ValueChannel& channel : profile.valueChannels) {
            channels.push_back(channelAddress(channel) + " " + channel.name);
        }
        if (read) {
            EXPECT_EQ(channels, c.channels) << c.lines;
        } else {
            EXPECT_NE(platform.output.str().find("<Text>" + c.error + "</Text>"), std::string::npos)
                << platform.output.str();
        }
    }
}

}  // namespace
}  // namespace ludmark
