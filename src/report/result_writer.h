#pragma once
// The only writer of the run's result on standard output, through the reporter's format. Each
// error reported sets the reporter's outcome, each error entry its errorReported; a failure to write throws IoError.

#include <string>
#include <string_view>
#include <vector>

#include "report/reporter.h"
#include "values/value_text.h"

namespace ludmark {

void openResultDocument(Reporter& reporter);
void closeResultDocument(Reporter& reporter);
// An error of the run's input that ends the run before the result document is opened: a
// complete result by itself.
void reportEarlyError(Reporter& reporter, const std::string& message);
// An error entry of a connected run.
void reportError(Reporter& reporter, const std::string& message, Fault fault);
// An error that takes the place of everything that would follow; ends the document itself.
void reportFatalError(Reporter& reporter, const std::string& message, Fault fault);
// One of the run's own channels; an empty unit means none. Counts it in channelCount.
void reportChannel(Reporter& reporter, std::string_view name, std::string_view value,
                   std::string_view unit);
// The value channels of one read, handed to the format together, since their values are known
// before the first is written. Counts each but the texts, which are no channel to most hosts, in
// channelCount.
void reportValueChannels(Reporter& reporter, const std::vector<ChannelValue>& values);
// The value channels a run could not report beside those it reports: before its channels, so
// that the format can mark the result a warning.
void reportMissingChannels(Reporter& reporter, const std::vector<MissingChannel>& missing);
// The texts among `values` that differ from their ok=, before the channels: they make the run an
// error.
void reportFailedTexts(Reporter& reporter, const std::vector<ChannelValue>& values);
void reportMessage(Reporter& reporter, const std::string& message);
// The closing message from its parts, as the format writes them.
void reportMessage(Reporter& reporter, const MessageParts& parts);
// The line that stands alone in place of the result when the trace file cannot be created.
void reportTraceFailure(Reporter& reporter);
// What the run reports on, for the formats whose hosts list a check by its name.
void describeRun(Reporter& reporter, const std::string& label, const std::string& request);

}  // namespace ludmark
