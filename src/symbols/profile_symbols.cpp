#include "symbols/profile_symbols.h"

#include <memory>

#include "base/messages.h"
#include "files/name_below_home.h"
#include "symbols/symbol_sources.h"

namespace ludmark {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The file names of an SPS-Symbols line: separated by commas, each maybe in double quotes.
std::vector<std::string> sourceNames(std::string_view value) {
    std::vector<std::string> names;
    for (;;) {
        const size_t comma = value.find(',');
        std::string_view name = trimmed(value.substr(0, comma));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            name = name.substr(1, name.size() - 2);
        }
        if (!name.empty()) names.emplace_back(name);
        if (comma == std::string_view::npos) return names;
        value.remove_prefix(comma + 1);
    }
}

}  // namespace

SymbolResolver loadProfileSymbols(Platform& platform, const std::string& homeDir,
                                  const SymbolLines& lines, std::string& error) {
    auto sources = std::make_shared<SymbolSources>();
    std::string failure;
    for (const NumberedLine& line : lines.sources) {
        const std::vector<std::string> names = sourceNames(line.value);
        if (names.empty()) failure = "SPS-Symbols names no source";
        for (const std::string& name : names) {
            if (!failure.empty()) break;
            const std::string path = pathIn(platform, homeDir, name);
            if (!isNameBelowHome(name, platform.systemKind()) || !platform.fileExists(path)) {
                failure = "the source " + name + " is not in the folder " + homeDir;
            } else {
                sources->addFile(platform, path, name, failure);
            }
        }
        if (!failure.empty()) {
            error = channelLineError(line.number, failure);
            return {};
        }
    }
    for (const NumberedLine& line : lines.blockNumbers) {
        if (!sources->addBlockNumber(line.value, failure)) {
            error = channelLineError(line.number, failure);
            return {};
        }
    }
    return [sources](std::string_view symbol, std::string& address, std::string& why) {
        return sources->resolve(symbol, address, why);
    };
}

}  // namespace ludmark
