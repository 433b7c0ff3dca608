#include "plc/plc_status.h"

#include <gtest/gtest.h>

namespace ludmark {
namespace {

// Which step and status get advice: the same status means another refusal after another step,
// and a status that names no refusal an administrator can mend gets none.
TEST(StatusAdvice, DependsOnTheStepAndTheStatus) {
    using enum PlcStatus;
    using enum PlcStep;
    struct Case {
        PlcStatus status;
        PlcStep step;
        std::string adviceBegins;  // empty: no advice
    };
    const Case cases[] = {
        {AccessDenied, RangeRead, "the PLC does not permit reads"},
        {AccessDenied, ValuesRead, "the PLC does not permit reads"},
        {FunctionNotAvailable, BlockUpload, "the PLC gives no block information"},
        {ObjectNotAccessible, RangeRead, "the PLC refused the read"},
        {ObjectNotAccessible, ValuesRead, "the PLC refused the read"},
        {ObjectNotAccessible, BlockUpload, "the PLC refused the read"},
        {OutOfRange, RangeRead, "the range reaches past the end"},
        {OutOfRange, ValuesRead, "the address reaches past the end"},
        // an upload names no range to correct
        {OutOfRange, BlockUpload, ""},
        {NoSuchItem, BlockUpload, "the PLC has no such data block"},
        {NoSuchItem, RangeRead, "the PLC has no such data block"},
        {NoSuchItem, ValuesRead, "the PLC has no such data block"},
        {ConnectionRefused, Connect, "the PLC refused the connection"},
        {NoFreeConnection, Connect, "the PLC has no free connection"},
        // what a read could not be refused for, and failures nobody mends in the PLC
        {FunctionNotAvailable, Connect, ""},
        {FunctionNotAvailable, RangeRead, ""},
        {AccessDenied, Connect, ""},
        {ConnectionLost, RangeRead, ""},
        {TimedOut, ValuesRead, ""},
        {Refused, ValuesRead, ""},
        {Failed, Connect, ""},
        {Done, RangeRead, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status) * 10 + static_cast<int>(c.step));
        const std::string advice = statusAdvice(c.status, c.step, 10);
        EXPECT_EQ(advice.substr(0, c.adviceBegins.size()), c.adviceBegins);
        EXPECT_EQ(advice.empty(), c.adviceBegins.empty());
    }
}

// A refused connection: the place or TSAPs it asked for, or no free connection, for which another
// connection type helps only a profile that does not take an OP or S7 Basic connection already.
TEST(StatusAdvice, AConnectionDependsOnTheStatusAndTheConnectionType) {
    const std::string otherType = "the PLC has no free connection; write SPS-ConTyp.: OP";
    const std::string takeTurns = "the PLC has no free connection; free a connection of the PLC, "
                                  "or let PRTG run the PLC's sensors one at a time";
    struct Case { PlcStatus status; uint16_t connectionType; std::string adviceBegins; };
    const Case cases[] = {
        {PlcStatus::ConnectionRefused, 1, "the PLC refused the connection; check SPS-Rack..."},
        {PlcStatus::ConnectionRefused, 2, "the PLC refused the connection; check SPS-Rack..."},
        {PlcStatus::NoFreeConnection, 1, otherType},
        {PlcStatus::NoFreeConnection, 0, otherType},  // a type the profile does not name
        {PlcStatus::NoFreeConnection, 2, takeTurns},
        {PlcStatus::NoFreeConnection, 3, takeTurns},
        {PlcStatus::FunctionNotAvailable, 1, ""},
        {PlcStatus::Failed, 2, ""},
        {PlcStatus::TimedOut, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status) * 10 + c.connectionType);
        const std::string advice =
            statusAdvice(c.status, PlcStep::Connect, 0, c.connectionType);
        EXPECT_EQ(advice.substr(0, c.adviceBegins.size()), c.adviceBegins);
        EXPECT_EQ(advice.empty(), c.adviceBegins.empty());
        // Advice that names OP is never given to a profile that connects as OP already.
        if (c.connectionType == 2) {
            EXPECT_EQ(advice.find("OP"), std::string::npos);
        }
    }
}

TEST(StatusAdvice, AWholeBlockWithoutBlockInformationIsToBeReadAsItsRange) {
    for (const int number : {1, 42, 65535}) {
        EXPECT_EQ(statusAdvice(PlcStatus::FunctionNotAvailable, PlcStep::BlockUpload, number),
                  "the PLC gives no block information (an S7-1200/1500 never does); read the "
                  "block as a range instead: DBase=" + std::to_string(number) +
                      ",Strt=0,No= followed by its size in bytes, at most 255");
    }
}

TEST(AnswerText, IsTheLibrarysTextOrWithoutOneTheStatussOwn) {
    EXPECT_EQ(answerText({PlcStatus::OutOfRange, "CPU : Address out of range"}),
              "CPU : Address out of range");
    EXPECT_EQ(answerText({PlcStatus::OutOfRange, ""}), "address out of range");
    EXPECT_EQ(answerText({PlcStatus::AccessDenied, ""}), "reads not permitted");
    EXPECT_EQ(faultOf(PlcStatus::TimedOut), Fault::Plc);
}

}  // namespace
}  // namespace ludmark
