// The readers of exported sources on arbitrary input: the source's kind (by the file name's
// ending the first byte picks), its text and a symbol, split at NUL bytes. Reading ends in
// success or one failure that names the file; a listing ends in lines a profile takes, whose
// data-block members follow one another without overlapping in each block; a symbol of a
// block resolves to an address the channel line takes, or to a failure that says why. Never a crash or a hang: nested,
// huge and recursive declarations included.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "symbols/symbol_sources.h"
#include "values/channel_line.h"

namespace {

using ludmark::fuzzing::require;
using ludmark::fuzzing::shown;

constexpr std::string_view fileNames[] = {"Fuzz.db", "Fuzz.udt", "Fuzz.awl", "Fuzz.sdf",
                                          "Fuzz.asc", "Fuzz.seq", "Fuzz.csv"};

// The types the channel line takes today; the listing also writes others (STRING[n], DTL, ...).
bool channelLineTakes(std::string_view type) {
    return ludmark::findValueType(type).has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string name(fileNames[data[0] % std::size(fileNames)]);
    const auto fields = ludmark::fuzzing::splitFields(data + 1, size - 1, 2);
    const std::string& text = fields[0];
    const std::string symbol = fields.size() > 1 ? fields[1] : "\"Fuzz\".a";
    const std::string context = " for " + name + " " + shown(text) + ", symbol " + shown(symbol);

    ludmark::SymbolSources sources;
    std::string failure;
    if (!sources.addText(text, name, failure)) {
        require(failure.find(name) != std::string::npos, "failure " + shown(failure) +
                                                             " names no file" + context);
        return 0;
    }
    require(failure.empty(), "a failure beside success" + context);

    std::vector<std::string> lines;
    if (sources.listChannels(7, lines, failure)) {
        std::string block;
        int64_t end = 0;
        for (const std::string& line : lines) {
            const size_t colon = line.find(':');
            const size_t quote = line.find(" '");
            require(colon != std::string::npos && quote != std::string::npos && line.ends_with('\''),
                    "listed line " + shown(line) + context);
            const std::string type = line.substr(colon + 1, quote - colon - 1);
            // A symbol table's own lines carry what the table says, right or wrong.
            if (!line.starts_with("DB") || !channelLineTakes(type)) continue;
            ludmark::ValueChannel channel;
            require(ludmark::parseChannelLine(line, channel, failure),
                    "listed line " + shown(line) + " is not taken: " + failure + context);
            if (channel.memory != ludmark::MemoryArea::DataBlock) continue;
            const int64_t start = int64_t{channel.byte} * 8 + (channel.bit < 0 ? 0 : channel.bit);
            const std::string thisBlock = line.substr(0, line.find('.'));
            if (thisBlock == block) {
                require(start >= end, "listed line " + shown(line) + " overlaps the one before" +
                                          context);
            }
            block = thisBlock;
            end = start + (channel.bit < 0 ? int64_t{channel.size} * 8 : 1);
            require(end <= 65536 * 8, "listed line " + shown(line) + " beyond 65535" + context);
        }
    } else {
        require(!failure.empty(), "a listing failed without a reason" + context);
    }

    std::string address;
    failure.clear();
    if (sources.resolve(symbol, address, failure)) {
        const std::string type = address.substr(address.find(':') + 1);
        ludmark::ValueChannel channel;
        if (address.starts_with("DB") && channelLineTakes(type)) {
            require(ludmark::parseChannelLine(address + " 'x'", channel, failure),
                    "resolved " + shown(address) + " is not taken: " + failure + context);
        }
    } else {
        require(!failure.empty(), "a symbol failed without a reason" + context);
    }
    return 0;
}
