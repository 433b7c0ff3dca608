#include "base/parameter_line.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/failures.h"

namespace ludmark {
namespace {

TEST(JoinArguments, JoinsUpToFiveArgumentsTrimmingAsItGoes) {
    struct Case { std::vector<std::string> arguments; std::string expected; };
    const Case cases[] = {
        {{}, ""},
        {{"", "", ""}, ""},
        {{"Plant.Prf", "Inputs,Strt=0,No=8"}, "Plant.Prf Inputs,Strt=0,No=8"},
        {{" \tPlant.Prf", "Inputs "}, "Plant.Prf Inputs"},
        {{"Plant.Prf", "   ", "x"}, "Plant.Prf x"},
        {{"Plant.Prf", "", "x"}, "Plant.Prf x"},
        {{"My Plant.Prf", "  a  b"}, "My Plant.Prf   a  b"},
        {{"1", "2", "3", "4", "5", "6"}, "1 2 3 4 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(joinArguments(c.arguments), c.expected);
}

struct AreaCase {
    std::string paramLine;
    std::string areaName;
    std::string areaLetter;
    std::string dbLinePrefix;
    std::optional<int32_t> startByte;  // nullopt: convertAreaNumbers fails
    int32_t byteCount;
    int32_t dbNumber;
    std::string areaArgument;
};

TEST(AreaRequest, DerivesTheRequestFromTheParameterLine) {
    const AreaCase cases[] = {
        {"Plant.Prf Inputs,Strt=0,No=8", "Inputs", "I", "* Dummy", 0, 8, 1, "Inputs,Strt=0,No=8"},
        {"Plant.Prf Outputs,Strt=2", "Outputs", "O", "* Dummy", 2, 4, 1, "Outputs,Strt=2"},
        {"Plant.Prf DBase=10,Strt=0,No=16", "DBase", "D", "* Dummy", 0, 16, 10,
         "DBase=10,Strt=0,No=16"},
        {"Plant.Prf DataBase,DbNo=10", "DataBase", "D", "* DB10:", 0, 4, 10, "DataBase,DbNo=10"},
        {"Plant.Prf DataBase,DbNo=010", "DataBase", "D", "* DB010:", 0, 4, 10, "DataBase,DbNo=010"},
        {"Plant.Prf", "", "", "* Dummy", 0, 4, 1, "Plant.Prf"},
        {"", "", "", "* Dummy", 0, 4, 1, ""},
        {"Plant.Prf Inputs", "", "", "* Dummy", 0, 4, 1, "Inputs"},
        {"Plant.Prf Inputs,strt=5", "Inputs", "I", "* Dummy", 0, 4, 1, "Inputs,strt=5"},
        {"Plant.Prf Inputs,Strt= 3,No=8", "Inputs", "I", "* Dummy", 3, 8, 1, "Inputs,Strt="},
        // The start ends at a blank as well as at a comma; the count at a blank only.
        {"Plant.Prf Outputs,Strt=2 Profiler.Prf", "Outputs", "O", "* Dummy", 2, 4, 1,
         "Outputs,Strt=2"},
        {"Plant.Prf DBase=10,Strt=4 Profiler.Prf", "DBase", "D", "* Dummy", 4, 4, 10,
         "DBase=10,Strt=4"},
        {"Plant.Prf Inputs,Strt=$10 Profiler.Prf,No=8", "Inputs", "I", "* Dummy", 16, 8, 1,
         "Inputs,Strt=$10"},
        {"Plant.Prf Inputs,Strt=1 2,No=8", "Inputs", "I", "* Dummy", 1, 8, 1, "Inputs,Strt=1"},
        {"Plant.Prf Inputs,Strt=2 Profiler.Prf,No=8 x", "Inputs", "I", "* Dummy", 2, 8, 1,
         "Inputs,Strt=2"},
        {"Plant.Prf Inputs,Strt=$10,No=-1", "Inputs", "I", "* Dummy", 16, -1, 1,
         "Inputs,Strt=$10,No=-1"},
        {"Plant.Prf Inputs,DBase=3", "", "I", "* Dummy", 0, 4, 3, "Inputs,DBase=3"},
        {"Plant.Prf Inputs,No=8 Outputs,No=2", "Inputs", "I", "* Dummy", 0, 8, 1, "Inputs,No=8"},
        {"My Plant.Prf Inputs,No=8", "Plant.Prf Inputs", "P", "* Dummy", 0, 8, 1, "Plant.Prf"},
        {"Plant.Prf Inputs,No=8,Strt=2", "Inputs", "I", "* Dummy", std::nullopt, 0, 0, "Inputs,No=8,Strt=2"},
        {"Plant.Prf Inputs,Strt=,No=8", "Inputs", "I", "* Dummy", std::nullopt, 0, 0, "Inputs,Strt=,No=8"},
        {"Plant.Prf Inputs,No= 8", "Inputs", "I", "* Dummy", std::nullopt, 0, 0, "Inputs,No="},
        {"Plant.Prf DataBase,DbNo=10,Strt=0", "DataBase", "D", "* DB10,Strt=0:", std::nullopt, 0, 0,
         "DataBase,DbNo=10,Strt=0"},
        {"Plant.Prf DataBase,Strt=0", "DataBase", "D", "* DBt.Prf:", std::nullopt, 0, 0, "DataBase,Strt=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paramLine);
        AreaRequest request = parseAreaRequest(c.paramLine);
        EXPECT_EQ(request.areaLetter, c.areaLetter);
        EXPECT_EQ(request.dbLinePrefix, c.dbLinePrefix);
        EXPECT_EQ(request.argument, c.areaArgument);
        if (!c.startByte) {
            EXPECT_THROW(convertAreaNumbers(request), ConversionError);
            continue;
        }
        convertAreaNumbers(request);
        EXPECT_EQ(request.areaName, c.areaName);
        EXPECT_EQ(request.areaLetter, c.areaLetter);
        EXPECT_EQ(request.startByte, *c.startByte);
        EXPECT_EQ(request.byteCount, c.byteCount);
        EXPECT_EQ(request.dbNumber, c.dbNumber);
    }
}

TEST(AreaRequest, SelectsByTheFinalNameOrElseTheFirstLetter) {
    struct Case { std::string paramLine; AreaSelection selection; };
    const Case cases[] = {
        {"Plant.Prf Inputs,No=8", AreaSelection::Inputs},
        {"Plant.Prf Outputs,No=8", AreaSelection::Outputs},
        {"Plant.Prf Markers,No=8", AreaSelection::Flags},
        {"Plant.Prf DBase=10,No=8", AreaSelection::DataBlockRange},
        {"Plant.Prf DataBase,DbNo=10", AreaSelection::WholeDataBlock},
        {"Plant.Prf Flags,No=8", AreaSelection::Nothing},
        {"Plant.Prf inputs,No=8", AreaSelection::Nothing},
        {"Plant.Prf Inputs", AreaSelection::Nothing},
        {"Plant.Prf", AreaSelection::Nothing},
        // DBase= shortens the name: the letter still selects, unless the name became DataBase.
        {"Plant.Prf Inputs,DBase=3", AreaSelection::Inputs},
        {"Plant.Prf DataBase,DBase=3,No=4 DbNo=5", AreaSelection::DataBlockRange},
        {"Plant.Prf DataBase=x,DBase=3", AreaSelection::WholeDataBlock},
        // Every value channel: the word alone, in any letter case.
        {"Plant.Prf Values", AreaSelection::Values},
        {"Plant.Prf vALUES Profiler.Prf", AreaSelection::Values},
        {"Values.Prf Inputs,No=8", AreaSelection::Inputs},
        {"Plant.Prf Values,No=8", AreaSelection::Nothing},
        {"Plant.Prf Valuesx", AreaSelection::Nothing},
        {"Plant.Prf Value", AreaSelection::Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paramLine);
        AreaRequest request = parseAreaRequest(c.paramLine);
        convertAreaNumbers(request);
        EXPECT_EQ(request.selection, c.selection);
    }
}

TEST(AreaRequest, ValuesIsNamedAlikeAndShownAsWritten) {
    const AreaRequest request = parseAreaRequest("Plant.Prf values Profiler.Prf");
    EXPECT_EQ(request.areaName, "Values");
    EXPECT_EQ(request.argument, "values");
    EXPECT_TRUE(request.traceRequested);
}

TEST(AreaRequest, ConversionFailureQuotesTheTextThatIsNoNumber) {
    AreaRequest request = parseAreaRequest("Plant.Prf Inputs,No=8,Strt=2");
    try {
        convertAreaNumbers(request);
        FAIL() << "no failure";
    } catch (const ConversionError& failure) {
        EXPECT_STREQ(failure.what(), "'8,Strt=2' is not a valid integer value");
        EXPECT_STREQ(failure.where().file_name(), "src/base/parameter_line.cpp");
    }
}

TEST(AreaRequest, AreaTextIsCutAtNinetyNineCharacters) {
    const std::string name(98, 'A');
    // The comma lies past the 99th character of the area text.
    EXPECT_EQ(parseAreaRequest("P.Prf " + name + "B,No=1").areaName, "");
    EXPECT_EQ(parseAreaRequest("P.Prf " + name + ",No=1").areaName, name);
}

TEST(ParamsForTrace, CutsCommentsAndNamesTheProfile) {
    struct Case { std::string paramLine, label, expected; };
    const Case cases[] = {
        {"Plant.Prf Inputs,No=8 #2", "Plant.Prf", "Plant.Prf Inputs,No=8"},
        {"Plant.Prf Inputs,No=8 (boiler)", "Plant.Prf", "Plant.Prf Inputs,No=8"},
        {"(Parameters)", "Plant.Prf", ""},
        {"Profiler.Prf Inputs,No=8", "Plant.Prf", "Plant.Prf Inputs,No=8"},
        {"Profiler.Prf Inputs,No=8", "", " Inputs,No=8"},
        {"Plant.Prf Profiler.Prf", "Plant.Prf", "Plant.Prf Profiler.Prf"},
        {"Profiler.Prf Inputs #x (y)", "L", "L Inputs"},
    };
    for (const auto& c : cases) EXPECT_EQ(paramsForTrace(parseAreaRequest(c.paramLine), c.label), c.expected) << c.paramLine;
}

}  // namespace
}  // namespace ludmark
