#include "report/plugin_format.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "base/text.h"
#include "base/xml_text.h"

namespace ludmark {
namespace {

PluginState stateOf(ValueState state) {
    switch (state) {
        case ValueState::Warning: return PluginState::Warning;
        case ValueState::Critical: return PluginState::Critical;
        case ValueState::Ok: break;
    }
    return PluginState::Ok;
}

// A text as these formats write it: UTF-8, without blanks and control characters at its ends,
// and each ";" that joins two parts (a blank or a control character after it, which Nagios and
// Checkmk write as a blank) written ",": Nagios shows each ";" of a plug-in's text as ":".
std::string pluginText(const std::string& text) {
    std::string written = utf8Text(trimText(text));
    for (size_t at = 0; at + 1 < written.size(); ++at) {
        if (written[at] == ';' && static_cast<unsigned char>(written[at + 1]) <= ' ') {
            written[at] = ',';
        }
    }
    return written;
}

}  // namespace

std::string jsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

void PluginFormat::channels(std::span<const ReportedChannel> channels) {
    for (const ReportedChannel& channel : channels) {
        PluginChannel& kept = channels_.emplace_back();
        kept.text = keepText(channel);
        kept.name = utf8Text(channel.name);
        kept.value = kept.text ? std::string(channel.value) : valueText(channel.value);
        kept.unit = utf8Text(channel.unit);
        if (channel.decoded != nullptr) kept.time = channel.decoded->time;
        if (channel.valueChannel != nullptr && channel.decoded != nullptr) {
            kept.valueChannel = *channel.valueChannel;
            // The verdict names the value as these formats write it.
            const Value written{channel.decoded->kind, channel.decoded->number, kept.value};
            kept.verdict = judgeValue(*channel.valueChannel, written);
            kept.verdict.text = pluginText(kept.verdict.text);
        }
    }
}

void PluginFormat::error(const std::string& message, Fault fault) {
    if (error_) return;  // the first error is the run's
    error_ = pluginText(message);
    errorState_ = fault == Fault::Plc ? PluginState::Critical : PluginState::Unknown;
}

void PluginFormat::fatalError(const std::string& message, Fault fault) {
    error(message, fault);
    finish();
}

void PluginFormat::message(const std::string& message) { message_ = pluginText(message); }

std::string PluginFormat::messageText(const MessageParts& parts) const {
    std::string text = textsBeforeMessage() + "(SPS) ";
    if (!trimText(parts.description).empty()) text += parts.description + ": ";
    text += parts.reading;
    if (parts.blockDescription && !trimText(*parts.blockDescription).empty()) {
        text += " / " + *parts.blockDescription;
    }
    return text + parts.missing;
}

void PluginFormat::earlyError(const std::string& message, Fault fault) {
    error(message, fault);
    finish();
}

void PluginFormat::traceFailure(const std::string& line) {
    error(line, Fault::Input);
    finish();
}

void PluginFormat::describeRun(const std::string& label, const std::string& request) {
    label_ = utf8Text(trimText(label));
    request_ = utf8Text(trimText(request));
}

int PluginFormat::failure(const std::string& message) {
    // A result already written stands; the exit status tells that the run failed after it.
    // Standard output that fails again leaves the diagnostic on standard error alone.
    try {
        if (!written_) {
            error(message, Fault::Input);
            finish();
        }
    } catch (const std::exception&) {
    }
    return failureStatus();
}

bool PluginFormat::textFailed() const {
    return std::any_of(channels_.begin(), channels_.end(), [](const PluginChannel& channel) {
        return channel.text && channel.verdict.state != ValueState::Ok;
    });
}

PluginState PluginFormat::state() const {
    if (error_) return errorState_;
    PluginState worst = channelsMissing_ ? PluginState::Warning : PluginState::Ok;
    for (const PluginChannel& channel : channels_) {
        worst = std::max(worst, stateOf(channel.verdict.state));
    }
    return worst;
}

std::string PluginFormat::summary() const {
    std::string text;
    for (const PluginChannel& channel : channels_) {
        if (channel.verdict.text.empty()) continue;
        text += channel.verdict.text + " / ";
    }
    return text + (error_ ? *error_ : message_);
}

std::string PluginFormat::runName() const {
    std::string name = "Ludmark";
    for (const std::string* part : {&label_, &request_}) {
        if (!part->empty()) name += " " + *part;
    }
    return name;
}

void PluginFormat::finish() {
    if (written_) return;
    written_ = true;
    write();
}

std::string oneLine(std::string text) {
    std::replace_if(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return text;
}

std::string_view stateWord(PluginState state) {
    switch (state) {
        case PluginState::Ok: return "ok";
        case PluginState::Warning: return "warning";
        case PluginState::Critical: return "critical";
        case PluginState::Unknown: break;
    }
    return "unknown";
}

}  // namespace ludmark
