#include "plc/snap7/result_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/text.h"
#include "snap7.h"

namespace ludmark {
namespace {

std::string libraryText(longword code) {
    char text[1024] = {};
    Cli_ErrorText(static_cast<int>(code), text, sizeof text);
    return trimText(text);  // as the client gives it
}

// Each status the Snap7 client gives, tied to the code of snap7.h it stands for after the call
// that returned it, and to the library's text that the hosts are shown with it.
TEST(Snap7ResultCodes, EachStatusStandsForItsCodeAfterItsCall) {
    using enum PlcStatus;
    using enum Snap7Call;
    struct Case {
        longword code;
        Snap7Call call;
        PlcStatus status;
        std::string text;  // empty: not examined
    };
    const Case cases[] = {
        {0, SingleRead, Done, ""},
        {errCliAddressOutOfRange, SingleRead, OutOfRange, "CPU : Address out of range"},
        {errCliAddressOutOfRange, MultiItem, OutOfRange, ""},
        {errCliItemNotAvailable, Upload, NoSuchItem, "CPU : Item not available"},
        {errCliItemNotAvailable, MultiRequest, NoSuchItem, ""},
        // a PLC that offers no plain read refuses reads from outside (PUT/GET access off)
        {errCliFunNotAvailable, SingleRead, AccessDenied, "CPU : Function not available"},
        {errCliFunNotAvailable, MultiItem, AccessDenied, ""},
        // a PLC without block information, or without multi-item reads
        {errCliFunNotAvailable, Upload, FunctionNotAvailable, ""},
        {errCliFunNotAvailable, MultiRequest, FunctionNotAvailable, ""},
        {errCliFunctionRefused, SingleRead, ObjectNotAccessible,
         "CLI : function refused by CPU (Unknown error)"},
        {errCliFunctionRefused, MultiItem, ObjectNotAccessible, ""},
        {errCliFunctionRefused, Upload, ObjectNotAccessible, ""},
        // an error class in a request's header says nothing of any one object
        {errCliFunctionRefused, MultiRequest, Refused, ""},
        {errIsoInvalidPDU, Connect, ConnectionRefused, "ISO : Bad PDU format"},
        {errIsoInvalidPDU, SingleRead, Failed, ""},
        {errIsoRecvPacket | ECONNRESET, Connect, NoFreeConnection,
         "ISO : An error occurred during recv TCP : Connection reset by peer"},
        {errIsoRecvPacket | ECONNRESET, SingleRead, ConnectionLost, ""},
        {errIsoRecvPacket | ETIMEDOUT, Clock, TimedOut,
         "ISO : An error occurred during recv TCP : Connection timed out"},
        {errCliJobTimeout, SingleRead, TimedOut, "CLI : Job Timeout"},
        // a range the request names that no PLC takes, but a size a PLC's block information gave
        {errCliInvalidParams, SingleRead, InvalidParameters, "CLI : invalid param(s) supplied"},
        {errCliInvalidParams, Upload, Failed, ""},
        {errCliNeedPassword, MultiItem, Refused, ""},
        {errCliInvalidPlcAnswer, MultiRequest, Failed, ""},
        {ECONNREFUSED, Connect, Failed, "TCP : Connection refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(statusOfCode(static_cast<int>(c.code), c.call), c.status);
        if (!c.text.empty()) {
            EXPECT_EQ(libraryText(c.code), c.text);
        }
    }
    EXPECT_EQ(statusOfCode(-1, Connect), Failed);
}

TEST(Snap7ResultCodes, OnlyTheCpusAnswersAreRefusals) {
    for (const longword code : {errCliAddressOutOfRange, errCliItemNotAvailable,
                                errCliFunNotAvailable, errCliFunctionRefused, errCliSizeOverPDU,
                                errCliInvalidTransportSize, errCliInvalidValue, errCliNeedPassword,
                                errCliInvalidPassword}) {
        EXPECT_TRUE(isRefusalCode(static_cast<int>(code))) << code;
    }
    for (const longword code : {longword{0}, errCliJobTimeout, errCliInvalidPlcAnswer,
                                errIsoInvalidPDU, errIsoRecvPacket | ECONNRESET,
                                longword{ECONNREFUSED}}) {
        EXPECT_FALSE(isRefusalCode(static_cast<int>(code))) << code;
    }
}

}  // namespace
}  // namespace ludmark
