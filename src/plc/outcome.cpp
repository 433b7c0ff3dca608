/*
 * Turns the client's answers into trace lines and error entries. checkOutcome traces "OK" for a
 * Done answer. Otherwise it passes the library's text prefixed with "SPS ", the status's fault and
 * the step's advice to reportOperationError, which traces the error and reports it.
 */
#include "plc/outcome.h"

#include "base/text.h"
#include "report/result_writer.h"
#include "report/trace_log.h"

namespace ludmark {

void reportOperationError(Reporter& reporter, const std::string& operation,
                          const std::string& errorText, Fault fault, const std::string& advice) {
    // Only this path trims the name; checkOutcome's OK trace uses the operation as given.
    const std::string name = trimText(operation);
    traceLine(reporter, "SPS " + name + " --> " + errorText);
    reportError(reporter, name + ": " + errorText + (advice.empty() ? "" : ": " + advice), fault);
}

std::string plcErrorText(const PlcAnswer& answer) { return "SPS " + answerText(answer); }

bool checkOutcome(Reporter& reporter, const PlcAnswer& answer, const std::string& operation,
                  PlcStep step, int32_t dbNumber) {
    if (answer.done()) {
        traceLine(reporter, "SPS " + operation + ": OK");
        return true;
    }
    // The reported error names what to change after the library's own text; the trace keeps
    // the text alone.
    reportOperationError(reporter, operation, plcErrorText(answer), faultOf(answer.status),
                         statusAdvice(answer.status, step, dbNumber));
    return false;
}

}  // namespace ludmark
