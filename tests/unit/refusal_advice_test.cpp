#include "plc/refusal_advice.h"

#include <gtest/gtest.h>

namespace ludmark {
namespace {

// Which step and Snap7 text get advice: the same text means another refusal after another step,
// and a text that names no refusal an administrator can mend gets none.
TEST(RefusalAdvice, DependsOnTheStepAndTheText) {
    struct Case {
        std::string operation;
        std::string libraryText;
        std::string adviceBegins;  // empty: no advice
    };
    const Case cases[] = {
        {"Inputs-Read", "CPU : Function not available", "the PLC does not permit reads"},
        {"DBase-Read", "CPU : Function not available", "the PLC does not permit reads"},
        {"DB-Get", "CPU : Function not available", "the PLC gives no block information"},
        {"DBase-Read", "CLI : function refused by CPU (Unknown error)", "the PLC refused the read"},
        {"DB-Get", "CLI : function refused by CPU (Unknown error)", "the PLC refused the read"},
        {"Markers-Read", "CPU : Address out of range", "the range reaches past the end"},
        // an upload names no range to correct
        {"DB-Get", "CPU : Address out of range", ""},
        {"DB-Get", "CPU : Item not available", "the PLC has no such data block"},
        // the texts of a refused connection, after a read, come from a broken peer
        {"Inputs-Read", "ISO : Bad PDU format", ""},
        {"Inputs-Read", "ISO : An error occurred during recv TCP : Connection reset by peer", ""},
        {"Inputs-Read", "ISO : An error occurred during recv TCP : Connection timed out", ""},
        {"Inputs-Read", "CPU : Function not available ", ""},  // texts compare exactly
        {"Inputs-Read", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation + " / " + c.libraryText);
        const std::string advice = refusalAdvice(c.operation, c.libraryText, 10);
        EXPECT_EQ(advice.substr(0, c.adviceBegins.size()), c.adviceBegins);
        EXPECT_EQ(advice.empty(), c.adviceBegins.empty());
    }
}

// A refused connection: the place or TSAPs it asked for, or no free connection, for which another
// connection type helps only a profile that does not take an OP or S7 Basic connection already.
TEST(RefusalAdvice, AConnectionDependsOnTheTextAndTheConnectionType) {
    const std::string reset = "ISO : An error occurred during recv TCP : Connection reset by peer";
    const std::string otherType = "the PLC has no free connection; write SPS-ConTyp.: OP";
    const std::string takeTurns = "the PLC has no free connection; free a connection of the PLC, "
                                  "or let PRTG run the PLC's sensors one at a time";
    struct Case { std::string libraryText; uint16_t connectionType; std::string adviceBegins; };
    const Case cases[] = {
        {"ISO : Bad PDU format", 1, "the PLC refused the connection; check SPS-Rack..."},
        {"ISO : Bad PDU format", 2, "the PLC refused the connection; check SPS-Rack..."},
        {reset, 1, otherType},
        {reset, 0, otherType},  // a type the profile does not name
        {reset, 2, takeTurns},
        {reset, 3, takeTurns},
        {"CPU : Function not available", 1, ""},
        {"TCP : Connection refused", 2, ""},
        {"ISO : An error occurred during recv TCP : Connection timed out", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.libraryText + " / " + std::to_string(c.connectionType));
        const std::string advice = connectionRefusalAdvice(c.libraryText, c.connectionType);
        EXPECT_EQ(advice.substr(0, c.adviceBegins.size()), c.adviceBegins);
        EXPECT_EQ(advice.empty(), c.adviceBegins.empty());
        // Advice that names OP is never given to a profile that connects as OP already.
        if (c.connectionType == 2) {
            EXPECT_EQ(advice.find("OP"), std::string::npos);
        }
    }
}

TEST(RefusalAdvice, AWholeBlockWithoutBlockInformationIsToBeReadAsItsRange) {
    for (const int number : {1, 42, 65535}) {
        const std::string range = "DBase=" + std::to_string(number) + ",Strt=0,No=";
        EXPECT_NE(refusalAdvice("DB-Get", "CPU : Function not available", number).find(range),
                  std::string::npos)
            << number;
    }
}

}  // namespace
}  // namespace ludmark
