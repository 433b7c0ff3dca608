#pragma once
// How the PLC answered a step, in terms of no protocol library: a status from one closed set,
// with the library's own text. One table gives each status its text where the library gave
// none, the side its fault lies on and what an administrator changes after it.

#include <cstdint>
#include <string>

#include "report/output_format.h"

namespace ludmark {

enum class PlcStatus {
    Done,                  // the step succeeded; for an item: its bytes were read
    NoSuchItem,            // the PLC has no such data block
    OutOfRange,            // the bytes reach past the end of their memory or data block
    AccessDenied,          // the PLC permits no reads from outside (PUT/GET access off)
    ObjectNotAccessible,   // the PLC refused access to the object (optimized block access)
    FunctionNotAvailable,  // the PLC does not offer the function asked for (block information)
    ConnectionRefused,     // the PLC refused a connection to the place asked for (rack and
                           // slot, or TSAPs)
    NoFreeConnection,      // the PLC closed the connection being made: no resource free
    ConnectionLost,        // the connection broke off
    TimedOut,              // no answer within the receive time-out
    InvalidParameters,     // a start, count or block number no PLC takes: the request's fault
    Refused,               // the PLC refused for a reason of no status above
    Failed,                // any other failure: of the library, the network or the answer
};

struct PlcAnswer {
    PlcStatus status = PlcStatus::Done;
    std::string text;  // the library's own text for a failure; may be empty

    bool done() const { return status == PlcStatus::Done; }
};

// The steps whose failures get advice of their own.
enum class PlcStep { Connect, RangeRead, ValuesRead, BlockUpload };

// The library's text of a failed answer, or where it gave none the status's own text.
std::string answerText(const PlcAnswer& answer);
// What to change after the PLC answered `step` with `status`; empty where nothing an
// administrator changes mends it. `dbNumber` is the data block a whole-block upload asked for,
// `connectionType` the type a connection was asked with (1 PG, 2 OP, 3 S7 Basic).
std::string statusAdvice(PlcStatus status, PlcStep step, int32_t dbNumber,
                         uint16_t connectionType = 1);
// The side a failure with `status` lies on.
Fault faultOf(PlcStatus status);

}  // namespace ludmark
