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
        {"Unit Connection", "ISO : Bad PDU format", "the PLC refused the connection"},
        {"Unit Connection", "ISO : An error occurred during recv TCP : Connection reset by peer",
         "the PLC has no free connection"},
        // the same texts after a read come from a broken peer, not from a refusal
        {"Inputs-Read", "ISO : Bad PDU format", ""},
        {"Inputs-Read", "ISO : An error occurred during recv TCP : Connection reset by peer", ""},
        {"Unit Connection", "CPU : Function not available", ""},
        {"Unit Connection", "TCP : Connection refused", ""},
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
