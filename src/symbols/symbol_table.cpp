#include "symbols/symbol_table.h"

#include <optional>
#include <vector>

#include "base/text.h"

namespace ludmark {
namespace {

// The columns of a STEP 7 .asc line after "126,", in characters: symbol, address, type, comment.
constexpr size_t ascSymbolWidth = 24;
constexpr size_t ascAddressWidth = 12;
constexpr size_t ascTypeWidth = 10;
constexpr std::string_view ascPrefix = "126,";

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

std::string upperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upperCaseAscii(c);
    return upper;
}

// The fields of a line separated by `separator`, each maybe in double quotes (a doubled quote
// inside is one quote), without the blanks around them; nothing when a quote does not end.
std::optional<std::vector<std::string>> splitFields(std::string_view line, char separator) {
    std::vector<std::string> fields;
    size_t pos = 0;
    for (;;) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        std::string field;
        if (pos < line.size() && line[pos] == '"') {
            ++pos;
            for (;;) {
                if (pos >= line.size()) return std::nullopt;
                if (line[pos] == '"') {
                    if (pos + 1 < line.size() && line[pos + 1] == '"') {
                        field.push_back('"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field.push_back(line[pos++]);
            }
            while (pos < line.size() && line[pos] != separator) ++pos;
        } else {
            const size_t end = std::min(line.find(separator, pos), line.size());
            field = line.substr(pos, end - pos);
            pos = end;
        }
        fields.emplace_back(trimmed(field));
        if (pos >= line.size()) return fields;
        ++pos;  // the separator
    }
}

// `count` characters (UTF-8 sequences) from the front of `text`, which keeps the rest.
std::string_view takeCharacters(std::string_view& text, size_t count) {
    size_t end = 0;
    for (size_t taken = 0; end < text.size() && taken < count; ++taken) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    const std::string_view taken = text.substr(0, end);
    text.remove_prefix(end);
    return taken;
}

// A symbol's address as a channel line takes it ("I 0.0", "%IW64", "EW 64", "MD 8" become
// "I0.0", "IW64", "EW64", "MD8"), or a data block's number; neither for every other address.
struct TableAddress {
    std::string address;
    char sizeLetter = 0;  // 'B', 'W', 'D', or 0 for a bit
    std::optional<int32_t> blockNumber;
};

std::optional<TableAddress> readAddress(std::string_view written) {
    std::string compact;
    for (const char c : written) {
        if (c != ' ' && c != '\t') compact.push_back(upperCaseAscii(c));
    }
    std::string_view text = compact;
    if (text.starts_with('%')) text.remove_prefix(1);
    TableAddress address;
    if (text.starts_with("DB")) {
        text.remove_prefix(2);
        const auto number = takeNumber(text, 65535);
        if (!number || !text.empty() || *number == 0) return std::nullopt;
        address.blockNumber = *number;
        return address;
    }
    if (text.empty() || std::string_view("IEQAM").find(text.front()) == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(1);
    if (!rest.empty() && (rest.front() == 'B' || rest.front() == 'W' || rest.front() == 'D')) {
        address.sizeLetter = rest.front();
        rest.remove_prefix(1);
    }
    if (!takeNumber(rest, 65535)) return std::nullopt;
    if (address.sizeLetter == 0) {
        if (!rest.starts_with('.')) return std::nullopt;
        rest.remove_prefix(1);
        const auto bit = takeNumber(rest, 7);
        if (!bit) return std::nullopt;
    }
    if (!rest.empty()) return std::nullopt;
    address.address = std::string(text);
    return address;
}

// The type a channel line writes for a table's type; a table without types gives the type of
// the address's size.
std::string typeFor(std::string_view written, const TableAddress& address) {
    std::string type = upperCase(trimmed(written));
    if (type == "USINT") return "BYTE";  // the same unsigned byte
    if (type == "TIME_OF_DAY") return "TOD";
    if (type == "DATE_AND_TIME") return "DT";
    if (!type.empty()) return type;
    switch (address.sizeLetter) {
        case 'B': return "BYTE";
        case 'W': return "WORD";
        case 'D': return "DWORD";
        default: return "BOOL";
    }
}

class TableReader {
public:
    TableReader(const std::string& fileName, SourceSet& sources)
        : fileName_(fileName), sources_(sources) {}

    // Adds a symbol; a name, address and type as the table writes them.
    void add(std::string_view name, std::string_view address, std::string_view type,
             int32_t line) {
        const auto read = readAddress(address);
        if (!read || trimmed(name).empty()) return;
        TableSymbol symbol;
        symbol.name = trimmed(name);
        symbol.place = SourcePlace{fileName_, line, 1};
        if (read->blockNumber) {
            symbol.blockNumber = read->blockNumber;
        } else {
            symbol.address = read->address;
            symbol.type = typeFor(type, *read);
        }
        sources_.symbols.push_back(std::move(symbol));
    }

    std::string failureAt(int32_t line, const std::string& text) const {
        return fileName_ + " line " + std::to_string(line) + ": " + text;
    }

private:
    const std::string& fileName_;
    SourceSet& sources_;
};

// The columns of a tag table's header line: name, type, address; nothing when one is missing.
struct CsvColumns {
    char separator = ',';
    size_t name = 0;
    size_t type = 0;
    size_t address = 0;
};

std::optional<CsvColumns> findCsvColumns(std::string_view header) {
    for (const char separator : {',', ';', '\t'}) {
        const auto fields = splitFields(header, separator);
        if (!fields) continue;
        std::optional<size_t> name, type, address;
        for (size_t i = 0; i < fields->size(); ++i) {
            const std::string field = upperCase((*fields)[i]);
            if (field == "NAME" && !name) name = i;
            if ((field == "DATA TYPE" || field == "DATATYPE" || field == "DATENTYP") && !type) type = i;
            if ((field == "LOGICAL ADDRESS" || field == "ADDRESS" || field == "LOGISCHE ADRESSE" ||
                 field == "ADRESSE") && !address) {
                address = i;
            }
        }
        if (name && type && address) return CsvColumns{separator, *name, *type, *address};
    }
    return std::nullopt;
}

}  // namespace

bool parseSymbolTable(std::string_view text, SymbolTableKind kind, const std::string& fileName,
                      SourceSet& sources, std::string& failure) {
    TableReader reader(fileName, sources);
    const std::vector<std::string_view> lines = linesOf(text);
    std::optional<CsvColumns> csv;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t number = static_cast<int32_t>(i + 1);
        const std::string_view line = lines[i];
        if (trimmed(line).empty()) continue;
        switch (kind) {
            case SymbolTableKind::Sdf: {
                const auto fields = splitFields(line, ',');
                if (!fields || fields->size() < 3) {
                    failure = reader.failureAt(number, "not \"symbol\",\"address\",\"type\",\"comment\"");
                    return false;
                }
                reader.add((*fields)[0], (*fields)[1], (*fields)[2], number);
                break;
            }
            case SymbolTableKind::Asc: {
                std::string_view rest = line;
                if (!rest.starts_with(ascPrefix)) {
                    failure = reader.failureAt(number, "does not begin with \"126,\"");
                    return false;
                }
                rest.remove_prefix(ascPrefix.size());
                const std::string_view name = takeCharacters(rest, ascSymbolWidth);
                const std::string_view address = takeCharacters(rest, ascAddressWidth);
                const std::string_view type = takeCharacters(rest, ascTypeWidth);
                reader.add(name, address, type, number);
                break;
            }
            case SymbolTableKind::Seq: {
                const auto fields = splitFields(line, '\t');
                std::vector<std::string> parts = fields.value_or(std::vector<std::string>());
                // A line begins with a tab, so its first field is empty.
                if (!parts.empty() && parts.front().empty()) parts.erase(parts.begin());
                if (parts.size() < 2) {
                    failure = reader.failureAt(number, "not <tab>address<tab>symbol<tab>comment");
                    return false;
                }
                reader.add(parts[1], parts[0], "", number);
                break;
            }
            case SymbolTableKind::Csv: {
                if (!csv) {
                    csv = findCsvColumns(line);
                    if (!csv) {
                        failure = reader.failureAt(
                            number, "no header line naming the columns Name, Data Type and "
                                    "Logical Address: export the tag table with its header");
                        return false;
                    }
                    continue;
                }
                const auto fields = splitFields(line, csv->separator);
                if (!fields) {
                    failure = reader.failureAt(number, "a quote does not end");
                    return false;
                }
                const auto field = [&](size_t column) {
                    return column < fields->size() ? (*fields)[column] : std::string();
                };
                reader.add(field(csv->name), field(csv->address), field(csv->type), number);
                break;
            }
        }
    }
    if (kind == SymbolTableKind::Csv && !csv) {
        failure = fileName + ": no header line naming the columns Name, Data Type and Logical "
                             "Address: export the tag table with its header";
        return false;
    }
    return true;
}

}  // namespace ludmark
