#include "plc/plc_status.h"

#include <iterator>

#include "base/text.h"

namespace ludmark {
namespace {

// What to change after a step ended with a status, by step; "#" stands for the data block's
// number. A connection asked for as OP or S7 Basic already has its own advice where another
// connection type is no remedy.
struct StatusRow {
    PlcStatus status;
    const char* text;
    Fault fault;
    const char* connect;
    const char* rangeRead;
    const char* valuesRead;
    const char* blockUpload;
    const char* connectAsOpOrBasic = nullptr;  // none: as `connect`
};

constexpr const char* putGetAdvice =
    "the PLC does not permit reads from outside; permit PUT/GET access in its CPU properties "
    "(Protection & Security, Connection mechanisms), then download";
constexpr const char* optimizedAdvice =
    "the PLC refused the read; on an S7-1200/1500 permit PUT/GET access and clear Optimized "
    "block access of the data block";
constexpr const char* noBlockAdvice = "the PLC has no such data block; check its number";

constexpr StatusRow statusTable[] = {
    {PlcStatus::Done, "OK", Fault::Plc, "", "", "", ""},
    {PlcStatus::NoSuchItem, "no such data block", Fault::Plc, "", noBlockAdvice, noBlockAdvice,
     noBlockAdvice},
    {PlcStatus::OutOfRange, "address out of range", Fault::Plc, "",
     "the range reaches past the end of the memory or data block; correct Strt= and No=",
     "the address reaches past the end of its memory or data block; correct the channel line",
     ""},
    {PlcStatus::AccessDenied, "reads not permitted", Fault::Plc, "", putGetAdvice, putGetAdvice,
     putGetAdvice},
    {PlcStatus::ObjectNotAccessible, "object not accessible", Fault::Plc, "", optimizedAdvice,
     optimizedAdvice, optimizedAdvice},
    {PlcStatus::FunctionNotAvailable, "function not available", Fault::Plc, "", "", "",
     "the PLC gives no block information (an S7-1200/1500 never does); read the block as a "
     "range instead: DBase=#,Strt=0,No= followed by its size in bytes, at most 255"},
    {PlcStatus::ConnectionRefused, "connection refused", Fault::Plc,
     "the PLC refused the connection; check SPS-Rack... and SPS-Slot... (S7-300: 0 and 2, "
     "S7-1200/1500: 0 and 1), for a LOGO! SPS-Local.. and SPS-Remote.",
     "", "", ""},
    {PlcStatus::NoFreeConnection, "no free connection", Fault::Plc,
     "the PLC has no free connection; write SPS-ConTyp.: OP (or S7 Basic) into the profile, or "
     "free a connection of the PLC",
     "", "", "",
     "the PLC has no free connection; free a connection of the PLC, or let PRTG run the PLC's "
     "sensors one at a time (the same Mutex Name in their settings)"},
    {PlcStatus::ConnectionLost, "connection lost", Fault::Plc, "", "", "", ""},
    {PlcStatus::TimedOut, "timed out", Fault::Plc, "", "", "", ""},
    {PlcStatus::InvalidParameters, "invalid parameters", Fault::Input, "", "", "", ""},
    {PlcStatus::Refused, "refused", Fault::Plc, "", "", "", ""},
    {PlcStatus::Failed, "failed", Fault::Plc, "", "", "", ""},
};

const StatusRow& rowOf(PlcStatus status) {
    for (const StatusRow& row : statusTable) {
        if (row.status == status) return row;
    }
    return std::end(statusTable)[-1];
}

}  // namespace

std::string answerText(const PlcAnswer& answer) {
    return answer.text.empty() ? rowOf(answer.status).text : answer.text;
}

std::string statusAdvice(PlcStatus status, PlcStep step, int32_t dbNumber,
                         uint16_t connectionType) {
    constexpr uint16_t op = 2;
    constexpr uint16_t s7Basic = 3;
    const StatusRow& row = rowOf(status);
    const bool opOrBasic = connectionType == op || connectionType == s7Basic;
    const char* advice = step == PlcStep::Connect && opOrBasic && row.connectAsOpOrBasic
                             ? row.connectAsOpOrBasic
                         : step == PlcStep::Connect     ? row.connect
                         : step == PlcStep::RangeRead   ? row.rangeRead
                         : step == PlcStep::ValuesRead  ? row.valuesRead
                                                        : row.blockUpload;
    std::string text = advice;
    const size_t number = text.find('#');
    if (number != std::string::npos) text.replace(number, 1, integerToText(dbNumber));
    return text;
}

Fault faultOf(PlcStatus status) { return rowOf(status).fault; }

}  // namespace ludmark
