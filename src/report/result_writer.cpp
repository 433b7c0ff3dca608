#include "report/result_writer.h"

#include "base/messages.h"
#include "values/verdict.h"

namespace ludmark {
namespace {

// The first error decides the outcome.
void noteError(Reporter& reporter, Fault fault) {
    if (reporter.outcome != RunOutcome::Read) return;
    reporter.outcome = fault == Fault::Plc ? RunOutcome::PlcError : RunOutcome::InputError;
}

void noteErrorEntry(Reporter& reporter, Fault fault) {
    noteError(reporter, fault);
    reporter.errorReported = true;
}

}  // namespace

void openResultDocument(Reporter& reporter) { reporter.format->beginDocument(); }

void closeResultDocument(Reporter& reporter) { reporter.format->endDocument(); }

void reportEarlyError(Reporter& reporter, const std::string& message) {
    noteError(reporter, Fault::Input);
    reporter.format->earlyError(message, Fault::Input);
}

void reportError(Reporter& reporter, const std::string& message, Fault fault) {
    noteErrorEntry(reporter, fault);
    reporter.format->error(message, fault);
}

void reportFatalError(Reporter& reporter, const std::string& message, Fault fault) {
    noteErrorEntry(reporter, fault);
    reporter.format->fatalError(message, fault);
}

void reportChannel(Reporter& reporter, std::string_view name, std::string_view value,
                   std::string_view unit) {
    const ReportedChannel channel{name, value, unit, nullptr, ++reporter.channelCount};
    reporter.format->channels({&channel, 1});
}

void reportValueChannels(Reporter& reporter, const std::vector<ChannelValue>& values) {
    std::vector<ReportedChannel> channels;
    channels.reserve(values.size());
    for (const ChannelValue& value : values) {
        const bool text = value.value.kind == ValueKind::Text;
        channels.push_back({value.channel->name, value.value.text, value.channel->unit,
                            value.channel, text ? 0 : ++reporter.channelCount, &value.value});
    }
    reporter.format->channels(channels);
}

void reportMissingChannels(Reporter& reporter, const std::vector<MissingChannel>& missing) {
    if (!missing.empty()) reporter.format->missingChannels(missing);
}

void reportFailedTexts(Reporter& reporter, const std::vector<ChannelValue>& values) {
    std::vector<std::string> verdicts;
    for (const ChannelValue& value : values) {
        if (value.value.kind != ValueKind::Text) continue;
        Verdict verdict = judgeValue(*value.channel, value.value);
        if (verdict.state != ValueState::Ok) verdicts.push_back(std::move(verdict.text));
    }
    if (!verdicts.empty()) reporter.format->failedTexts(verdicts);
}

void reportMessage(Reporter& reporter, const std::string& message) {
    reporter.format->message(message);
}

void reportMessage(Reporter& reporter, const MessageParts& parts) {
    reportMessage(reporter, reporter.format->messageText(parts));
}

void reportTraceFailure(Reporter& reporter) {
    noteError(reporter, Fault::Input);
    reporter.format->traceFailure(traceFileFailedLine());
}

void describeRun(Reporter& reporter, const std::string& label, const std::string& request) {
    reporter.format->describeRun(label, request);
}

}  // namespace ludmark
