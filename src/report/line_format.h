#pragma once
// What the plain-line formats share: every line ends in CR LF and is written as it is composed,
// texts byte for byte as they come; messages and errors are lines that begin with "#". A line
// format differs only in how it writes a channel.

#include <string>

#include "report/output_format.h"

namespace ludmark {

// The channel name with each of " /\[]*():" replaced by "_", as the line formats name lines.
std::string channelLineName(std::string_view name);

class LineFormat : public OutputFormat {
public:
    using OutputFormat::OutputFormat;

    void beginDocument() override {}
    void channels(std::span<const ReportedChannel> channels) override;
    // The message line names them; a plain line has no warning of its own.
    void missingChannels(std::span<const MissingChannel>) override {}
    // An error line for each.
    void failedTexts(std::span<const std::string> verdicts) override;
    void error(const std::string& message, Fault fault) override;
    void fatalError(const std::string& message, Fault fault) override;
    void message(const std::string& message) override;
    void endDocument() override;
    void earlyError(const std::string& message, Fault fault) override;
    // The name of the channel's lines: the host tells channels apart by it, not by the unit.
    std::string channelKey(std::string_view name, std::string_view) const override {
        return channelLineName(name);
    }

protected:
    // Appends the channel's lines, each ended by CR LF; nothing for a channel the host cannot take.
    virtual void appendChannel(std::string& out, const ReportedChannel& channel) = 0;
};

}  // namespace ludmark
