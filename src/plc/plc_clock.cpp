#include "plc/plc_clock.h"

#include "base/messages.h"
#include "base/text.h"
#include "plc/connection.h"
#include "report/trace_log.h"
#include "values/texts_and_times.h"

namespace ludmark {

bool readPlcClock(Reporter& reporter, PlcSession& session) {
    PlcDateTime clock;  // the zero date/time unless a read delivers one
    try {
        // A failed read leaves the zero date/time, and the run goes on to its read, unless the
        // connection is gone.
        PlcAnswer answer = session.client->readClock(clock);
        if (answer.done() && clock != PlcDateTime()) {
            session.ageClock = calendarMilliseconds(clock.year, clock.month, clock.day, clock.hour,
                                                    clock.minute, clock.second, 0);
        }
        if (!answer.done() && !session.client->connected()) {
            session.lostConnection = std::move(answer);
        }
    } catch (...) {
        abortConnectedRun(reporter, session, plcClockError());
        return false;
    }
    traceLine(reporter, "PDU Date/Time: " + formatShortDate(clock.year, clock.month, clock.day) + " " +
                         formatLongTime(clock.hour, clock.minute, clock.second).substr(0, 5));
    return true;
}

}  // namespace ludmark
