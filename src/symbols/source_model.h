#pragma once
// What the exported sources of a PLC program declare: data blocks and user types with their
// members' types, and the symbols of a symbol table. Names are UTF-8, as the sources are read.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ludmark {

// Where a declaration stands: the source's file name as the profile or command line gives it,
// its line and column (1-based, in characters).
struct SourcePlace {
    std::string file;
    int32_t line = 0;
    int32_t column = 0;
};

struct TypeDecl;

// A member of a struct, a data block or a user type.
struct MemberDecl {
    std::string name;
    std::shared_ptr<const TypeDecl> type;
};

// One dimension of an array: its lowest and highest index.
struct ArrayBounds {
    int32_t low = 0;
    int32_t high = 0;
};

// A member's type as the source writes it.
struct TypeDecl {
    enum class Kind { Elementary, String, WString, Array, Struct, Named };
    Kind kind = Kind::Elementary;
    std::string name;               // Elementary: the type's name in upper case; Named: as written
    int32_t length = 0;             // String, WString: the maximum number of characters
    std::vector<ArrayBounds> bounds;            // Array: one entry per dimension
    std::shared_ptr<const TypeDecl> element;    // Array: the elements' type
    std::vector<MemberDecl> members;            // Struct
    SourcePlace place;              // where the type is written, for the errors of its layout
};

// A data block: its name (TIA) or number (STEP 7), or both, and its body's type.
struct BlockDecl {
    std::string name;                 // empty when the source names the block by number alone
    std::optional<int32_t> number;
    bool optimized = false;           // S7_Optimized_Access := 'TRUE': no byte offsets at all
    std::shared_ptr<const TypeDecl> body;  // a Struct, or a Named user type or function block
    SourcePlace place;
};

// A symbol of a symbol table: a memory address (inputs, outputs, flags) with its type, or the
// number of a data block named by the symbol.
struct TableSymbol {
    std::string name;
    std::string address;  // as a channel line takes it, without type: "I0.0", "MW20"; or empty
    std::string type;     // the type's name in upper case, "BOOL", "INT"
    std::optional<int32_t> blockNumber;  // a data block's symbol: its number
    SourcePlace place;
};

// Everything the sources hold. User types are found by their names in upper case ("UDT 5" for
// a STEP 7 type by number).
struct SourceSet {
    std::vector<BlockDecl> blocks;
    std::map<std::string, std::shared_ptr<const TypeDecl>> userTypes;
    std::vector<TableSymbol> symbols;
};

// A name in upper case for a case-insensitive comparison: the letters a to z (S7 names differ
// in more than case only).
std::string nameKey(const std::string& name);

}  // namespace ludmark
