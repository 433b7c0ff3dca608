#include "plc/snap7/result_codes.h"

#include <algorithm>
#include <iterator>

#include "plc/snap7/socket_errors.h"
#include "snap7.h"

namespace ludmark {
namespace {

// A result code is the sum of a client part, an ISO part and the socket's error number.
constexpr int socketMask = 0x0000FFFF;

}  // namespace

bool isRefusalCode(int code) {
    constexpr longword refusals[] = {
        errCliSizeOverPDU,  errCliAddressOutOfRange, errCliInvalidTransportSize,
        errCliItemNotAvailable, errCliInvalidValue,  errCliFunNotAvailable,
        errCliNeedPassword, errCliInvalidPassword,   errCliFunctionRefused,
    };
    return std::find(std::begin(refusals), std::end(refusals), static_cast<longword>(code)) !=
           std::end(refusals);
}

PlcStatus statusOfCode(int code, Snap7Call call) {
    if (code == 0) return PlcStatus::Done;
    if (code < 0) return PlcStatus::Failed;
    const auto value = static_cast<longword>(code);
    if (call == Snap7Call::Connect) {
        // A CPU answers a connection to a place it does not occupy, and a LOGO! one for TSAPs
        // it has no server connection for, with a disconnect that Snap7 reads as a bad PDU; a
        // CPU without a free connection resource closes the connection before it answers.
        if (value == errIsoInvalidPDU) return PlcStatus::ConnectionRefused;
        if (value == (errIsoRecvPacket | socketConnectionReset)) return PlcStatus::NoFreeConnection;
    }
    switch (value) {
        case errCliAddressOutOfRange: return PlcStatus::OutOfRange;
        // A list the CPU does not keep, or does not give to this client.
        case errCliItemNotAvailable:
            return call == Snap7Call::SystemList ? PlcStatus::FunctionNotAvailable
                                                 : PlcStatus::NoSuchItem;
        case errCliJobTimeout: return PlcStatus::TimedOut;
        // The client's own check of a range read's start, size and block number, before it
        // sends; after an upload's block information the size was the PLC's.
        case errCliInvalidParams:
            return call == Snap7Call::SingleRead ? PlcStatus::InvalidParameters : PlcStatus::Failed;
        case errCliFunNotAvailable:
            // A PLC that does not offer a plain read refuses reads from outside as such.
            return call == Snap7Call::SingleRead || call == Snap7Call::MultiItem
                       ? PlcStatus::AccessDenied
                       : PlcStatus::FunctionNotAvailable;
        case errCliFunctionRefused:
            // Snap7's code for a refusal it does not name: for an item or a read, access to the
            // object denied (an optimized data block); for a request, an error class of the
            // answer's header, which says nothing of any one object.
            return call == Snap7Call::MultiRequest || call == Snap7Call::Connect ||
                           call == Snap7Call::SystemList
                       ? PlcStatus::Refused
                       : PlcStatus::ObjectNotAccessible;
        default: break;
    }
    if (isRefusalCode(code)) return PlcStatus::Refused;
    const int socketError = code & socketMask;
    if (socketError == socketTimedOut) return PlcStatus::TimedOut;
    if (socketError == socketConnectionReset || socketError == socketConnectionAborted) {
        return PlcStatus::ConnectionLost;
    }
    return PlcStatus::Failed;
}

}  // namespace ludmark
