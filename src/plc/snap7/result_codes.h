#pragma once
// What a Snap7 result code means, by the kind of call that returned it: the library gives one
// code for several causes, told apart by what was asked.

#include "plc/plc_status.h"

namespace ludmark {

enum class Snap7Call {
    Connect,       // Cli_ConnectTo, Cli_Connect
    SingleRead,    // Cli_EBRead, Cli_ABRead, Cli_MBRead, Cli_DBRead
    MultiRequest,  // Cli_ReadMultiVars, the request as a whole
    MultiItem,     // Cli_ReadMultiVars, one item's result
    Upload,        // Cli_DBGet
    Clock,         // Cli_GetPlcDateTime
    SystemList,    // Cli_ReadSZL
};

// The status of `code` (0 is success) returned by `call`.
PlcStatus statusOfCode(int code, Snap7Call call);
// Whether `code` is a refusal the PLC answered with (its CPU error codes): the PLC has been
// heard, so the other items and requests stand. Any other failure leaves nothing to trust after.
bool isRefusalCode(int code);

}  // namespace ludmark
