// The JSON result of PRTG's Script v2 sensor, the custom sensor of PRTG's multi-platform probe
// (on Linux the only one): one object with "version" 2, a "status" of "ok", "warning" or
// "error", a "message" of at most 2000 characters and the "channels", each with an "id" that
// PRTG keeps the channel's history by (channelId), its "name", its "type" ("integer", "float" or
// "lookup" with its "lookup_name") and "value", and but for a lookup its "kind", from its unit
// where PRTG has a kind for it, else "custom" with the unit as "display_unit". PRTG takes no
// limits from the result, so the status carries the verdict of the channels' limits and the
// message names the values outside. An error is the status "error" with its text and no
// channels. The exit status is 0 always: PRTG discards the output of any other.

#include "base/xml_text.h"
#include "report/plugin_format.h"

namespace ludmark {
namespace {

constexpr std::string_view cutMark = "...";

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The UTF-8 `text` cut to the characters PRTG keeps, a longer one ending in cutMark: the verdicts
// of the channels in front of the run's message can make it longer than the run keeps it.
std::string cutToMessageLimit(const std::string& text) {
    size_t characters = 0;
    size_t keep = 0;  // the bytes of the first messageCharacterLimit - cutMark.size() characters
    for (size_t at = 0; at < text.size(); ++at) {
        if (isContinuationByte(text[at])) continue;
        if (characters == messageCharacterLimit - cutMark.size()) keep = at;
        if (++characters > messageCharacterLimit) return text.substr(0, keep) + std::string(cutMark);
    }
    return text;
}

struct UnitKind {
    std::string_view unit;
    std::string_view kind;
};

// The units PRTG has a kind of its own for; every other unit is a custom one.
constexpr UnitKind unitKinds[] = {
    {"", "count"},
    {"%", "percent"},
    {"\xC2\xB0""C", "temperature_celsius"},
    {"B", "size_bytes"},
    {"Bytes", "size_bytes"},
    {"s", "time_seconds"},
    {"ms", "time_milliseconds"},
};

// "kind" and, for a custom unit, "display_unit", each after a comma.
std::string kindOf(std::string_view unit) {
    for (const UnitKind& known : unitKinds) {
        if (known.unit == unit) return ",\"kind\":" + jsonString(known.kind);
    }
    return ",\"kind\":\"custom\",\"display_unit\":" + jsonString(unit);
}

std::string_view statusWord(PluginState state) {
    switch (state) {
        case PluginState::Ok: return "ok";
        case PluginState::Warning: return "warning";
        case PluginState::Critical:
        case PluginState::Unknown: break;
    }
    return "error";
}

std::string channelJson(const PluginChannel& channel) {
    const ValueChannel* valueChannel = channel.valueChannel ? &*channel.valueChannel : nullptr;
    const int32_t id = valueChannel ? channelId(*valueChannel) : channelIdOfName(channel.name);
    std::string json = "{\"id\":" + std::to_string(id) + ",\"name\":" + jsonString(channel.name);
    if (valueChannel && !valueChannel->lookup.empty()) {
        json += ",\"type\":\"lookup\",\"lookup_name\":" + jsonString(valueChannel->lookup);
    } else {
        json += valueChannel && isFloatValue(*valueChannel) ? ",\"type\":\"float\""
                                                             : ",\"type\":\"integer\"";
        json += kindOf(channel.unit);
    }
    return json + ",\"value\":" + channel.value + "}";
}

class PrtgScriptFormat final : public PluginFormat {
public:
    using PluginFormat::PluginFormat;

    // PRTG tells channels apart by their ids; the names are shown, so they stay apart too.
    std::string channelKey(std::string_view name, std::string_view) const override {
        return utf8Text(name);
    }
    bool keepsChannelsById() const override { return true; }

protected:
    int failureStatus() const override { return 0; }

    void write() override {
        std::string json = "{\"version\":2,\"status\":" + jsonString(statusWord(state())) +
                           ",\"message\":" + jsonString(cutToMessageLimit(summary()));
        if (!errorText()) {
            json += ",\"channels\":[";
            bool first = true;
            for (const PluginChannel& channel : reported()) {
                if (channel.text) continue;  // PRTG's channels are numbers: the message tells it
                if (!first) json += ",";
                first = false;
                json += channelJson(channel);
            }
            json += "]";
        }
        writeLfLine(json + "}");
    }
};

}  // namespace

std::unique_ptr<OutputFormat> makePrtgScriptFormat(std::ostream& out) {
    return std::make_unique<PrtgScriptFormat>(out);
}

}  // namespace ludmark
