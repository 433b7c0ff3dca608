#pragma once
// The only writer of the run's result on standard output, in the run's flavour. Each line (a
// channel's lines together) is written and flushed as it is composed, ended by CR LF. In the Xml
// flavour every inserted text is written as xmlText gives it (pure ASCII, &, < and > escaped), so
// no profile text can break or forge the document, and a <Text> holds at most the 2000
// characters PRTG keeps. The line flavours write texts byte for byte as they come. A failure to
// write throws IoError.

#include <string>
#include <vector>

#include "report/report_state.h"
#include "values/value_text.h"

namespace ludmark {

void openResultDocument(ReportState& state);
void closeResultDocument(ReportState& state);
// An error that ends the run before the result document is opened: a complete result by itself.
void reportEarlyError(ReportState& state, const std::string& message);
// An error entry of a connected run; sets errorReported.
void reportError(ReportState& state, const std::string& message);
// An error that takes the place of everything that would follow; closes the document itself.
void reportFatalError(ReportState& state, const std::string& message);
// One measured channel; an empty unit means none. Counts every call in channelCount.
void reportChannel(ReportState& state, const std::string& name, const std::string& value,
                   const std::string& unit);
// The value channels of one read, in Xml each with its float flag and limits; all are written
// and flushed together, since their values are known before the first is written.
void reportValueChannels(ReportState& state, const std::vector<ChannelValue>& values);
void reportMessage(ReportState& state, const std::string& message);
// The line that stands alone in place of the result when the trace file cannot be created.
void reportTraceFailure(ReportState& state);

// The channel name with each of " /\[]*():" replaced by "_", as the line flavours name lines.
std::string channelLineName(const std::string& name);

}  // namespace ludmark
