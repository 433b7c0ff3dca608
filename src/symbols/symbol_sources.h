#pragma once
// The exported sources of one PLC program, read from their files: the layouts of their data
// blocks, the symbols of their symbol tables, the numbers of blocks the sources name by name
// alone. Turns a symbol into the absolute address a channel line takes, and lists them all.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "symbols/layout.h"
#include "symbols/source_model.h"

namespace ludmark {

// A symbol as a profile writes it, in steps: a name in double quotes or a word, then ".name"
// or "[i]" / "[i,j]" steps; nothing when it is written otherwise.
std::optional<std::vector<PathStep>> parsePath(std::string_view text);
// The steps as one text that is equal for every way of writing them: names in any letter case,
// with or without quotes, indices with or without blanks.
std::string symbolKey(std::span<const PathStep> steps);

// Whether `name` ends as a source the listing and a profile's SPS-Symbols lines read.
bool isSourceName(std::string_view name);

class SymbolSources {
public:
    SymbolSources() : layout_(sources_) {}
    SymbolSources(const SymbolSources&) = delete;
    SymbolSources& operator=(const SymbolSources&) = delete;

    // Reads the source at `path`, named `name` in its errors, by its name's ending: .db, .udt,
    // .awl (block sources), .sdf, .asc, .seq (STEP 7 symbol tables), .csv (a TIA tag table).
    // UTF-8 with or without byte order mark, else Windows-1252. False with `failure` when it
    // cannot be opened, is saved as UTF-16, is of no known kind or cannot be parsed.
    bool addFile(Platform& platform, const std::string& path, const std::string& name,
                 std::string& failure);
    // Adds a source's text, of the kind `name`'s ending tells, as addFile does.
    bool addText(std::string_view bytes, const std::string& name, std::string& failure);
    // Takes the number of a block its source names by name alone: `"Tank" = 10` (also
    // `Tank = DB10`); false with `failure` when the text says no such thing.
    bool addBlockNumber(std::string_view text, std::string& failure);

    // The absolute address and type a channel line takes for `symbol`, as a profile writes it
    // (8-bit text: `"Tank".Level`, `Tank.Pumps[3].Running`, `"Start button"`), e.g.
    // "DB10.DBD4:REAL", "DB10.DBX6.0:BOOL", "I0.0:BOOL". False with `failure` saying why, with
    // the closest names the sources hold for an unknown one.
    bool resolve(std::string_view symbol, std::string& address, std::string& failure);

    // A channel line for every elementary member of every data block and every symbol of a
    // symbol table, in the sources' order: "DB10.DBD4:REAL 'Tank.Level'". `number` is the
    // number of a block the sources name by name alone. False with `failure` when a block has no
    // layout or no number, or nothing is there to list.
    bool listChannels(std::optional<int32_t> number, std::vector<std::string>& lines,
                      std::string& failure);

private:
    std::optional<int32_t> numberOf(const BlockDecl& block) const;
    const BlockDecl* findBlock(const std::string& name) const;

    SourceSet sources_;
    BlockLayout layout_;
    std::vector<std::pair<std::string, int32_t>> blockNumbers_;  // name key, number
};

}  // namespace ludmark
