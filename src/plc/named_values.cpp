/*
 * Finds the symbols of a profile's channel lines among the members a connected PLC describes by
 * name. resolveNamedChannels collects the distinct data blocks the lines start with, asks the
 * client to browse them, then traces and checks the answer. It indexes the members by their parsed
 * path and hands readNamedChannels a resolver built on that index. A line that still ends up with
 * an address rather than a symbol is reported as an input error.
 */
#include "plc/named_values.h"

#include <algorithm>
#include <map>

#include "base/messages.h"
#include "base/text.h"
#include "plc/outcome.h"
#include "report/result_writer.h"
#include "report/trace_log.h"
#include "symbols/layout.h"
#include "symbols/symbol_sources.h"

namespace ludmark {
namespace {

constexpr std::string_view channelPrefix = "Channel....: ";

std::string listText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The data block a channel line's symbol starts with: "Tank" of "Tank".Level or Tank.Level;
// empty for a line that starts otherwise.
std::string blockOfLine(std::string_view line) {
    // The prefix's length is skipped whatever the line's first characters are, and a line shorter
    // than the prefix leaves empty text.
    std::string_view text = line.substr(std::min(line.size(), channelPrefix.size()));
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.starts_with('"')) {
        const size_t close = text.find('"', 1);
        // An opening quote with no closing one yields an empty block, so the line names no block
        // to browse.
        if (close == std::string_view::npos) return {};
        return std::string(text.substr(1, close - 1));
    }
    // For Tank.Level the name stops at the dot and gives "Tank"; when none of these characters
    // occurs, npos makes substr take the whole rest.
    const size_t end = text.find_first_of(".[: \t'");
    return std::string(text.substr(0, end));
}

struct BrowsedSymbols {
    // Keyed by symbolKey; emplace keeps the first member of any two whose paths give the same key.
    std::map<std::string, const NamedMember*> byKey;
    // Used only to suggest the closest names when a symbol's member is not found.
    std::map<std::string, std::vector<std::string>> symbolsOfBlock;  // by the block's name key
};

BrowsedSymbols indexMembers(const std::vector<NamedMember>& members) {
    BrowsedSymbols index;
    for (const NamedMember& member : members) {
        const auto steps = parsePath(member.symbol);
        // A member whose symbol does not parse is left out of both maps and can never be matched.
        if (!steps) continue;
        index.byKey.emplace(symbolKey(*steps), &member);
        index.symbolsOfBlock[nameKey(steps->front().name)].push_back(member.symbol);
    }
    return index;
}

// The resolver of the lines' symbols: a member the CPU described with its type; otherwise why
// not, with the closest names of its block.
SymbolResolver browsedResolver(const BrowsedSymbols& index) {
    // The lambda holds the index by reference, so the BrowsedSymbols must outlive every call;
    // resolveNamedChannels keeps it as a local across readNamedChannels.
    return [&index](std::string_view symbol, std::string& address, std::string& failure) {
        const auto steps = parsePath(symbol);
        if (!steps) {
            failure = std::string(symbol) + " is no symbol: write it as \"Block\".Member";
            return false;
        }
        const auto found = index.byKey.find(symbolKey(*steps));
        if (found != index.byKey.end()) {
            if (found->second->type.empty()) {
                failure = found->second->symbol + ": " + found->second->reason;
                return false;
            }
            // On success `address` holds ":" and the member's type, not a memory address.
            address = ":" + found->second->type;
            return true;
        }
        // A block the CPU does not hold stands as one entry that says so.
        const auto missing = index.byKey.find(symbolKey(std::span(*steps).first(1)));
        // Only an untyped entry under the block's key alone counts here; its reason is reported as
        // it stands.
        if (missing != index.byKey.end() && missing->second->type.empty()) {
            failure = missing->second->reason;
            return false;
        }
        const auto block = index.symbolsOfBlock.find(nameKey(steps->front().name));
        if (block == index.symbolsOfBlock.end()) {
            failure = "the CPU holds no data block \"" + steps->front().name + "\"";
            return false;
        }
        // At most closestCount names are suggested, taken from the symbols browsed for that block.
        const std::vector<std::string> closest =
            closestNames(std::string(symbol), block->second, closestCount);
        failure = "the CPU holds no member " + std::string(symbol) +
                  (closest.empty() ? "" : "; closest: " + listText(closest));
        return false;
    };
}

}  // namespace

bool resolveNamedChannels(Reporter& reporter, PlcSession& session, const AreaRequest& request,
                          PlcProfile& profile) {
    std::vector<std::string> blocks;
    for (const NumberedLine& line : profile.namedChannelLines) {
        const std::string block = blockOfLine(line.value);
        // Blocks are compared by nameKey, so "Tank" and "TANK" are browsed once, under the first
        // spelling.
        const bool listed = std::any_of(blocks.begin(), blocks.end(), [&](const std::string& each) {
            return nameKey(each) == nameKey(block);
        });
        if (!block.empty() && !listed) blocks.push_back(block);
    }
    std::vector<NamedMember> members;
    // When no line names a block, the list is empty, and the interface then browses every block.
    const PlcAnswer answer = session.client->browseMembers(blocks, members);
    traceLine(reporter, "SPS Browse " + listText(blocks) + ": " +
                            (answer.done() ? integerToText(static_cast<int64_t>(members.size())) +
                                                 " members"
                                           : "--> " + plcErrorText(answer)));
    if (!checkOutcome(reporter, answer, "Browse", PlcStep::ValuesRead)) return false;

    const BrowsedSymbols index = indexMembers(members);
    if (!readNamedChannels(reporter, request, profile, browsedResolver(index))) return false;
    for (size_t i = 0; i < profile.valueChannels.size(); ++i) {
        // Entry i is taken to come from namedChannelLines[i], whose number the error gives; only
        // the first such line is reported.
        if (!profile.valueChannels[i].symbol.empty()) continue;
        const std::string error = channelLineError(
            profile.namedChannelLines[i].number,
            channelAddress(profile.valueChannels[i]) +
                " is an address: S7CommPlus reads a member by its name; write it as "
                "\"Block\".Member, or read addresses with SPS-Proto..: S7");
        traceLine(reporter, "SPS " + error);
        reportError(reporter, error, Fault::Input);
        return false;
    }
    return true;
}

}  // namespace ludmark
