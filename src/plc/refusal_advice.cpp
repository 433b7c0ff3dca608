#include "plc/refusal_advice.h"

#include "base/text.h"

namespace ludmark {

std::string connectionRefusalAdvice(const std::string& libraryText, uint16_t connectionType) {
    // A CPU answers a request for a place it does not occupy, and a LOGO! one for TSAPs it has
    // no server connection for, with a disconnect, which Snap7 reads as a bad PDU.
    if (libraryText == "ISO : Bad PDU format") {
        return "the PLC refused the connection; check SPS-Rack... and SPS-Slot... (S7-300: 0 "
               "and 2, S7-1200/1500: 0 and 1), for a LOGO! SPS-Local.. and SPS-Remote.";
    }
    // A CPU without a free connection resource closes the connection before it answers. Where
    // the profile takes an OP or S7 Basic connection already, another type frees none.
    if (libraryText == "ISO : An error occurred during recv TCP : Connection reset by peer") {
        constexpr uint16_t op = 2;
        constexpr uint16_t s7Basic = 3;
        if (connectionType == op || connectionType == s7Basic) {
            return "the PLC has no free connection; free a connection of the PLC, or let PRTG run "
                   "the PLC's sensors one at a time (the same Mutex Name in their settings)";
        }
        return "the PLC has no free connection; write SPS-ConTyp.: OP (or S7 Basic) into the "
               "profile, or free a connection of the PLC";
    }
    return "";
}

std::string refusalAdvice(const std::string& operation, const std::string& libraryText,
                          int32_t dbNumber) {
    const bool wholeBlock = operation == "DB-Get";
    if (libraryText == "CPU : Function not available") {
        return wholeBlock
                   ? "the PLC gives no block information (an S7-1200/1500 never does); read the "
                     "block as a range instead: DBase=" + integerToText(dbNumber) +
                         ",Strt=0,No= followed by its size in bytes, at most 255"
                   : "the PLC does not permit reads from outside; permit PUT/GET access in its "
                     "CPU properties (Protection & Security, Connection mechanisms), then "
                     "download";
    }
    if (libraryText == "CLI : function refused by CPU (Unknown error)") {
        return "the PLC refused the read; on an S7-1200/1500 permit PUT/GET access and clear "
               "Optimized block access of the data block";
    }
    if (libraryText == "CPU : Address out of range" && operation == "Values-Read") {
        return "the address reaches past the end of its memory or data block; correct the "
               "channel line";
    }
    if (libraryText == "CPU : Address out of range" && !wholeBlock) {
        return "the range reaches past the end of the memory or data block; correct Strt= and "
               "No=";
    }
    if (libraryText == "CPU : Item not available") {
        return "the PLC has no such data block; check its number";
    }
    return "";
}

}  // namespace ludmark
