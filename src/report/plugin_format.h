#pragma once
// What the formats of monitoring plug-ins (Nagios, Checkmk, Json) share. Their hosts read a
// state and the whole result at once, so these formats hold every part of the run back and write
// the result when the run ends, however it ends. The state is the format's own: an error's state
// (Critical for the PLC's side, Unknown for the run's input), otherwise the worst verdict of the
// value channels against their limits. Texts are written as UTF-8, lines end in LF alone, and
// their parts are never joined by "; ", which Nagios shows as ": ".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/output_format.h"
#include "values/verdict.h"

namespace ludmark {

// `text` as a JSON string (RFC 8259), the quotes around it: the quote, the backslash and the
// control characters escaped, UTF-8 as it is.
std::string jsonString(std::string_view text);

// In the order of the hosts' state codes 0 to 3.
enum class PluginState { Ok, Warning, Critical, Unknown };

// A channel as the run reported it, its texts in UTF-8.
struct PluginChannel {
    std::string name;
    std::string value;
    std::string unit;  // empty: none
    std::optional<ValueChannel> valueChannel;  // a value channel's limits; none for the run's own
    Verdict verdict;
    bool text = false;  // a text, told in the message and by Json alone as a channel
    std::string time;   // a point in time's moment beside its age; empty for other values
};

class PluginFormat : public OutputFormat {
public:
    using OutputFormat::OutputFormat;

    void beginDocument() override {}
    void channels(std::span<const ReportedChannel> channels) override;
    // A value channel left out is a warning at least; the closing message names each.
    void missingChannels(std::span<const MissingChannel> missing) override {
        channelsMissing_ = channelsMissing_ || !missing.empty();
    }
    void error(const std::string& message, Fault fault) override;
    void fatalError(const std::string& message, Fault fault) override;
    void message(const std::string& message) override;
    // Without the profile's description, or a block's, nothing stands for it.
    std::string messageText(const MessageParts& parts) const override;
    void endDocument() override { finish(); }
    void earlyError(const std::string& message, Fault fault) override;
    void traceFailure(const std::string& line) override;
    void describeRun(const std::string& label, const std::string& request) override;
    int failure(const std::string& message) override;

protected:
    // Writes the whole result; called once.
    virtual void write() = 0;
    // The exit status after a failure no stage caught.
    virtual int failureStatus() const = 0;
    // A number as this format writes it, from the text every format reports.
    virtual std::string valueText(std::string_view value) const { return std::string(value); }

    PluginState state() const;
    // Whether the run left value channels out, which the host cannot see from the channels.
    bool channelsMissing() const { return channelsMissing_; }
    // Whether a text differs from its ok=, which no metric shows.
    bool textFailed() const;
    // For a person: the limits the channels pass, then the closing message or the error's text,
    // joined by " / ".
    std::string summary() const;
    const std::vector<PluginChannel>& reported() const { return channels_; }
    // The first error's text, if the run reported one.
    const std::optional<std::string>& errorText() const { return error_; }
    // "Ludmark", the profile's label and the request, as far as they are known.
    std::string runName() const;
    // The text ended by LF.
    void writeLfLine(std::string_view text) { writeText(std::string(text) + "\n"); }

private:
    void finish();

    std::vector<PluginChannel> channels_;
    std::optional<std::string> error_;
    PluginState errorState_ = PluginState::Ok;
    std::string message_;
    std::string label_;
    std::string request_;
    bool written_ = false;
    bool channelsMissing_ = false;
};

// `text` on one line: each control character, a line break above all, becomes a blank. The
// line-based formats need it for texts from the arguments, which may hold anything.
std::string oneLine(std::string text);

// The lowercase word of a state as Json writes it: "ok", "warning", "critical", "unknown".
std::string_view stateWord(PluginState state);

}  // namespace ludmark
