#pragma once
// The shape of a run's result on standard output. Each output format is a class of its own
// behind OutputFormat, in a file of its own, chosen once by the name Ludmark.Ini gives it
// (outputFormatNamed). The result writer hands each part of the result to the format as the run
// comes to it; a format may write each part at once or hold everything back until the end.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "values/value_text.h"

namespace ludmark {

// Where the error of an error entry lies: on the PLC's side (no connection, a refused read, a
// time-out, the clock read) or in what the run was given (profile, Ludmark.Ini, path file,
// parameters, the trace file).
enum class Fault { Plc, Input };

// How a run that ended by itself went: read, or ended by an error entry of either side.
enum class RunOutcome { Read, PlcError, InputError };

// PRTG keeps at most this many characters of a message; a run keeps its own texts within it.
constexpr size_t messageCharacterLimit = 2000;

// One channel of a connected run's result.
struct ReportedChannel {
    std::string_view name;
    std::string_view value;
    std::string_view unit;  // empty: none
    const ValueChannel* valueChannel = nullptr;  // the profile's channel; none for the run's own
    int32_t number = 0;  // 1 for the run's first channel
    const Value* decoded = nullptr;  // a value channel's value, whose text `value` is
};

// The closing message of a run that read, in its parts.
struct MessageParts {
    std::string description;  // the profile's Description
    std::string reading;      // what the run read, e.g. "Inputs-Reading: Inputs,Strt=0,No=8"
    // After a whole block's read: the description its data-block line gives.
    std::optional<std::string> blockDescription;
    // The channels the run left out, as missingChannelsText writes them: the end of the message.
    std::string missing;
    // Where the CPU is not in RUN, what that means for the values ("PLC in STOP: the values are
    // the last it held"): the start of the message. The plug-in formats tell it as the CPU
    // state channel's verdict instead.
    std::string cpuMode;
};

class OutputFormat {
public:
    // Writes to `out`; a failure to write throws IoError.
    explicit OutputFormat(std::ostream& out) : out_(out) {}
    virtual ~OutputFormat() = default;
    OutputFormat(const OutputFormat&) = delete;
    OutputFormat& operator=(const OutputFormat&) = delete;

    // The begin of a connected run's document, before its first channel or error.
    virtual void beginDocument() = 0;
    // Channels in the order the run reports them; all of one call are known before any is written.
    virtual void channels(std::span<const ReportedChannel> channels) = 0;
    // Value channels the run could not report while it reports the others, before its channels:
    // the result is a warning; the closing message names each.
    virtual void missingChannels(std::span<const MissingChannel> missing) = 0;
    // The verdicts of the texts that differ from their ok= ("Mode: STOP, ok is RUN"), before the
    // channels: the run is an error. The plug-in formats judge each channel themselves.
    virtual void failedTexts(std::span<const std::string> /*verdicts*/) {}
    // An error entry of a connected run; the run goes on to its end.
    virtual void error(const std::string& message, Fault fault) = 0;
    // An error entry that ends the document: nothing follows it.
    virtual void fatalError(const std::string& message, Fault fault) = 0;
    // The closing message of a run that read.
    virtual void message(const std::string& message) = 0;
    // The text of a closing message: the texts the run read ("Recipe: Cheddar 3 / "), then
    // "(SPS) <description>: <reading>", " / <block description>" after a whole block's read, each
    // join written even where a part is empty.
    virtual std::string messageText(const MessageParts& parts) const;
    virtual void endDocument() = 0;
    // An error before the document begins: a whole result by itself.
    virtual void earlyError(const std::string& message, Fault fault) = 0;
    // A channel's name and unit as the host tells the channel from the others, after this
    // format has written them: two channels of one key are one channel to the host.
    virtual std::string channelKey(std::string_view name, std::string_view unit) const = 0;
    // Whether the host also tells channels apart by their ids (channelId): two channels of one
    // id are then one channel to it.
    virtual bool keepsChannelsById() const { return false; }
    // The line that stands alone in place of the result when the trace file cannot be created.
    virtual void traceFailure(const std::string& line) { writeLine(line); }
    // What the run reports on, for the formats whose hosts list a check by its name: the
    // profile's label and the request's word, told again when the profile has been read.
    virtual void describeRun(const std::string& /*label*/, const std::string& /*request*/) {}
    // The process's exit status for a run that ended by itself.
    virtual int exitStatus(RunOutcome) const { return 0; }
    // A failure no stage caught ended the run (`message` says which; the diagnostic is on
    // standard error already); the exit status that goes with it.
    virtual int failure(const std::string& /*message*/) { return 1; }

protected:
    // Whether `channel` is a text, which no host takes as a number: its "Name: text" is kept for
    // the closing message, unless it differs from its ok=, which its verdict tells instead.
    bool keepText(const ReportedChannel& channel);
    // The kept texts, each followed by " / ".
    std::string textsBeforeMessage() const;

    // Written and flushed at once, so the host sees every line even if the run dies after it.
    void writeText(std::string_view text);
    // The text ended by CR LF.
    void writeLine(std::string_view text = {});

private:
    std::ostream& out_;
    std::vector<std::string> texts_;
};

// The format Ludmark.Ini names by `name` (the value of its Output-Form line), writing to `out`;
// Xml for every name no format has.
std::unique_ptr<OutputFormat> outputFormatNamed(std::string_view name, std::ostream& out);

}  // namespace ludmark
