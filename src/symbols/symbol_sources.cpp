#include "symbols/symbol_sources.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "base/text.h"
#include "base/xml_text.h"
#include "symbols/block_source.h"
#include "symbols/symbol_table.h"

namespace ludmark {
namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

enum class SourceKind { Blocks, Table };

struct KindByEnding {
    std::string_view ending;  // in upper case
    SourceKind kind;
    SymbolTableKind table;
};

constexpr KindByEnding kindsByEnding[] = {
    {".DB", SourceKind::Blocks, SymbolTableKind::Sdf},
    {".UDT", SourceKind::Blocks, SymbolTableKind::Sdf},
    {".AWL", SourceKind::Blocks, SymbolTableKind::Sdf},
    {".STL", SourceKind::Blocks, SymbolTableKind::Sdf},
    {".SDF", SourceKind::Table, SymbolTableKind::Sdf},
    {".ASC", SourceKind::Table, SymbolTableKind::Asc},
    {".SEQ", SourceKind::Table, SymbolTableKind::Seq},
    {".CSV", SourceKind::Table, SymbolTableKind::Csv},
};

std::string upperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upperCaseAscii(c);
    return upper;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool isPlainName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
        if (!word) return false;
    }
    return true;
}

// A member's name as a symbol writes it: in double quotes unless it is a plain word.
std::string memberText(const std::string& name) {
    return isPlainName(name) ? name : "\"" + name + "\"";
}

std::string stepsText(std::span<const PathStep> steps) {
    std::string text;
    for (const PathStep& step : steps) {
        if (step.indices.empty()) {
            text += "." + memberText(step.name);
        } else {
            text += "[";
            for (size_t i = 0; i < step.indices.size(); ++i) {
                text += (i > 0 ? "," : "") + std::to_string(step.indices[i]);
            }
            text += "]";
        }
    }
    return text;
}

std::string placeText(const SourcePlace& place) {
    return place.file + " line " + std::to_string(place.line);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The address a channel line takes for a member of data block `number`: a bit, or a byte, word
// or double word by its size, with its type.
std::string memberAddress(int32_t number, const PlacedMember& member) {
    const std::string block = "DB" + std::to_string(number);
    const std::string byte = std::to_string(member.byte);
    if (member.bit >= 0) return block + ".DBX" + byte + "." + std::to_string(member.bit) + ":BOOL";
    const char letter = member.size == 2 ? 'W' : member.size == 4 ? 'D' : 'B';
    return block + ".DB" + letter + byte + ":" + member.type;
}

// A channel's name from a member's full name: a channel name holds no single quote.
std::string channelName(std::string name) {
    for (char& c : name) {
        if (c == '\'') c = '"';
    }
    return name;
}

// "DB10" or "DB 10": the block's number; nothing for another name.
std::optional<int32_t> blockNumberName(std::string_view name) {
    std::string text = upperCase(name);
    std::erase(text, ' ');
    std::string_view rest = text;
    if (!rest.starts_with("DB")) return std::nullopt;
    rest.remove_prefix(2);
    const auto number = takeNumber(rest, 65535);
    if (!number || !rest.empty() || *number == 0) return std::nullopt;
    return number;
}

}  // namespace

std::optional<std::vector<PathStep>> parsePath(std::string_view text) {
    std::vector<PathStep> steps;
    size_t pos = 0;
    const auto takeName = [&]() -> std::optional<std::string> {
        if (pos < text.size() && text[pos] == '"') {
            const size_t close = text.find('"', pos + 1);
            if (close == std::string_view::npos || close == pos + 1) return std::nullopt;
            std::string name(text.substr(pos + 1, close - pos - 1));
            pos = close + 1;
            return name;
        }
        const size_t start = pos;
        while (pos < text.size() && text[pos] != '.' && text[pos] != '[' && text[pos] != '"' &&
               text[pos] != ' ') {
            ++pos;
        }
        if (pos == start) return std::nullopt;
        return std::string(text.substr(start, pos - start));
    };
    const auto first = takeName();
    if (!first) return std::nullopt;
    steps.push_back(PathStep{*first, {}});
    while (pos < text.size()) {
        if (text[pos] == '.') {
            ++pos;
            const auto name = takeName();
            if (!name) return std::nullopt;
            steps.push_back(PathStep{*name, {}});
        } else if (text[pos] == '[') {
            ++pos;
            PathStep step;
            for (;;) {
                while (pos < text.size() && text[pos] == ' ') ++pos;
                const bool negative = pos < text.size() && text[pos] == '-';
                if (negative) ++pos;
                std::string_view rest = text.substr(pos);
                const auto number = takeNumber(rest, 2147483647);
                if (!number) return std::nullopt;
                pos = text.size() - rest.size();
                step.indices.push_back(negative ? -*number : *number);
                while (pos < text.size() && text[pos] == ' ') ++pos;
                if (pos < text.size() && text[pos] == ',') {
                    ++pos;
                    continue;
                }
                if (pos < text.size() && text[pos] == ']') {
                    ++pos;
                    break;
                }
                return std::nullopt;
            }
            steps.push_back(std::move(step));
        } else {
            return std::nullopt;
        }
    }
    return steps;
}

std::string symbolKey(std::span<const PathStep> steps) {
    std::string key;
    for (const PathStep& step : steps) {
        if (step.indices.empty()) {
            key += "." + nameKey(step.name);
            continue;
        }
        key += "[";
        for (size_t i = 0; i < step.indices.size(); ++i) {
            key += (i > 0 ? "," : "") + std::to_string(step.indices[i]);
        }
        key += "]";
    }
    return key;
}

bool SymbolSources::addFile(Platform& platform, const std::string& path, const std::string& name,
                            std::string& failure) {
    const auto input = platform.openForReading(path);
    if (input == nullptr) {
        failure = "the source " + name + " cannot be opened";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(*input)), std::istreambuf_iterator<char>());
    if (input->bad()) {
        failure = "the source " + name + " cannot be read";
        return false;
    }
    return addText(bytes, name, failure);
}

bool isSourceName(std::string_view name) {
    const std::string upperName = upperCase(name);
    return std::any_of(std::begin(kindsByEnding), std::end(kindsByEnding),
                       [&](const KindByEnding& kind) { return upperName.ends_with(kind.ending); });
}

bool SymbolSources::addText(std::string_view bytes, const std::string& name,
                            std::string& failure) {
    const std::string upperName = upperCase(name);
    const KindByEnding* kind = nullptr;
    for (const KindByEnding& candidate : kindsByEnding) {
        if (upperName.ends_with(candidate.ending)) kind = &candidate;
    }
    if (kind == nullptr) {
        failure = "the source " + name + " is of no known kind: .db, .udt, .awl (block sources), "
                  ".sdf, .asc, .seq (STEP 7 symbol tables), .csv (a TIA tag table)";
        return false;
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        failure = "the source " + name + " is saved as UTF-16: save it as UTF-8 or ANSI";
        return false;
    }
    if (bytes.starts_with(utf8Mark)) bytes.remove_prefix(utf8Mark.size());
    // Well-formed UTF-8 stays as it is; every other byte is a Windows-1252 character.
    const std::string text = utf8Text(bytes);
    if (kind->kind == SourceKind::Blocks) return parseBlockSource(text, name, sources_, failure);
    return parseSymbolTable(text, kind->table, name, sources_, failure);
}

bool SymbolSources::addBlockNumber(std::string_view text, std::string& failure) {
    const size_t equals = text.rfind('=');
    std::string name(trimmed(text.substr(0, equals == std::string_view::npos ? 0 : equals)));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
    }
    std::string numberText = upperCase(trimmed(equals == std::string_view::npos
                                                   ? std::string_view()
                                                   : text.substr(equals + 1)));
    std::erase(numberText, ' ');
    std::string_view digits = numberText;
    if (digits.starts_with("DB")) digits.remove_prefix(2);
    const auto number = takeNumber(digits, 65535);
    if (name.empty() || !number || !digits.empty() || *number == 0) {
        failure = "\"" + std::string(text) + "\" gives no block number: write e.g. \"Tank\" = 10";
        return false;
    }
    blockNumbers_.emplace_back(nameKey(utf8Text(name)), *number);
    return true;
}

std::optional<int32_t> SymbolSources::numberOf(const BlockDecl& block) const {
    if (block.number) return block.number;
    const std::string key = nameKey(block.name);
    // The profile's lines first, then a symbol table's entry for the block.
    for (auto it = blockNumbers_.rbegin(); it != blockNumbers_.rend(); ++it) {
        if (it->first == key) return it->second;
    }
    for (const TableSymbol& symbol : sources_.symbols) {
        if (symbol.blockNumber && nameKey(symbol.name) == key) return symbol.blockNumber;
    }
    return std::nullopt;
}

const BlockDecl* SymbolSources::findBlock(const std::string& name) const {
    const std::string key = nameKey(name);
    for (const BlockDecl& block : sources_.blocks) {
        if (!block.name.empty() && nameKey(block.name) == key) return &block;
    }
    if (const auto number = blockNumberName(name)) {
        for (const BlockDecl& block : sources_.blocks) {
            if (numberOf(block) == number) return &block;
        }
    }
    return nullptr;
}

bool SymbolSources::resolve(std::string_view symbol, std::string& address, std::string& failure) {
    const std::string text = utf8Text(symbol);
    const auto steps = parsePath(text);
    const std::string unknown = "unknown symbol " + text;
    if (!steps || !steps->front().indices.empty()) {
        failure = unknown + ": write a symbol as \"Block\".Member, \"Block\".Array[1].Member "
                            "or \"Table symbol\"";
        return false;
    }
    const std::string& first = steps->front().name;
    const BlockDecl* block = findBlock(first);
    if (block == nullptr) {
        const std::string key = nameKey(first);
        for (const TableSymbol& entry : sources_.symbols) {
            if (entry.blockNumber || nameKey(entry.name) != key) continue;
            if (steps->size() > 1) {
                failure = text + ": \"" + entry.name + "\" is a symbol of " + entry.place.file +
                          ", which has no members";
                return false;
            }
            address = entry.address + ":" + entry.type;
            return true;
        }
        std::vector<std::string> names;
        for (const BlockDecl& candidate : sources_.blocks) {
            if (!candidate.name.empty()) names.push_back(candidate.name);
        }
        for (const TableSymbol& entry : sources_.symbols) {
            if (!entry.blockNumber) names.push_back(entry.name);
        }
        std::vector<std::string> closest = closestNames(first, names, closestCount);
        for (std::string& name : closest) name = "\"" + name + "\"";
        failure = unknown + ": the sources hold no data block or symbol \"" + first + "\"" +
                  (closest.empty() ? "" : "; closest: " + joined(closest));
        return false;
    }
    const std::string blockText = block->name.empty() ? first : "\"" + block->name + "\"";
    PlacedMember member;
    std::vector<std::string> closest;
    std::string why;
    size_t held = 0;
    const std::span<const PathStep> path(steps->begin() + 1, steps->end());
    if (!layout_.hasLayout(*block, why)) {
        failure = text + ": " + why;
        return false;
    }
    if (!layout_.findMember(*block, path, member, why, held, closest)) {
        const std::string before = blockText + stepsText(path.subspan(0, held));
        for (std::string& name : closest) name = before + "." + memberText(name);
        failure = unknown + ": " + before + " " + why +
                  (closest.empty() ? "" : "; closest: " + joined(closest));
        return false;
    }
    const auto number = numberOf(*block);
    if (!number) {
        failure = text + ": the source names the data block " + blockText +
                  " without its number: add a line SPS-Block..: " + blockText + " = <its number>";
        return false;
    }
    address = memberAddress(*number, member);
    return true;
}

bool SymbolSources::listChannels(std::optional<int32_t> number, std::vector<std::string>& lines,
                                 std::string& failure) {
    lines.clear();
    size_t unnumbered = 0;
    for (const BlockDecl& block : sources_.blocks) unnumbered += numberOf(block) ? 0 : 1;
    if (unnumbered > 1 && number) {
        failure = "the sources name " + std::to_string(unnumbered) + " data blocks without a "
                  "number: list them one at a time";
        return false;
    }
    std::map<int32_t, const BlockDecl*> numbered;
    for (const BlockDecl& block : sources_.blocks) {
        const std::optional<int32_t> blockNumber = numberOf(block).has_value() ? numberOf(block) : number;
        // One CPU never holds two blocks of one number: the sources belong to different ones.
        if (blockNumber) {
            const auto [other, added] = numbered.emplace(*blockNumber, &block);
            if (!added) {
                failure = "the sources hold two data blocks numbered " +
                          std::to_string(*blockNumber) + ": " + placeText(other->second->place) +
                          " and " + placeText(block.place);
                return false;
            }
        }
        const std::string blockName =
            block.name.empty() ? "DB" + std::to_string(*block.number) : block.name;
        if (!blockNumber) {
            failure = "the source " + block.place.file + " names the data block \"" + block.name +
                      "\" without its number: write the number after the source, e.g. "
                      "--list " + block.place.file + " 10";
            return false;
        }
        const auto visit = [&](const std::string& name, const PlacedMember& member) {
            lines.push_back(memberAddress(*blockNumber, member) + " '" + channelName(name) + "'");
        };
        if (!layout_.forEachMember(block, blockName, visit, failure)) return false;
    }
    for (const TableSymbol& symbol : sources_.symbols) {
        if (symbol.blockNumber) continue;
        lines.push_back(symbol.address + ":" + symbol.type + " '" + channelName(symbol.name) + "'");
    }
    if (lines.empty()) {
        failure = "the sources hold no data block and no symbol to list (a user type's members "
                  "are listed with the data block that uses it)";
        return false;
    }
    return true;
}

}  // namespace ludmark
