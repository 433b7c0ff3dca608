#include "symbols/block_source.h"

#include <optional>

#include "base/text.h"

namespace ludmark {
namespace {

// Structs and arrays nest deeper than any PLC program needs only in a broken or hostile file,
// whose reading must not exhaust the stack.
constexpr int maxNesting = 32;
// STEP 7 and TIA Portal allow at most six dimensions.
constexpr size_t maxDimensions = 6;
constexpr int32_t largestStringLength = 254;
constexpr int32_t largestBound = 2147483647;

struct Token {
    enum class Kind { End, Word, QuotedName, Number, Text, Punct };
    Kind kind = Kind::End;
    std::string text;  // a word or punctuation as written, a quoted name without its quotes
    int32_t line = 1;
    int32_t column = 1;
};

// Thrown inside the parser and caught at its surface, where it becomes the failure text.
struct SyntaxError {
    std::string text;
    int32_t line;
    int32_t column;
};

bool isWordByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c >= 0x80;
}

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    Token next() {
        skipSpaceAndComments();
        Token token;
        token.line = line_;
        token.column = column_;
        if (pos_ >= text_.size()) return token;
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            token.kind = Token::Kind::QuotedName;
            advance();
            const size_t start = pos_;
            while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') advance();
            if (pos_ >= text_.size() || text_[pos_] != '"') {
                throw SyntaxError{"a name in double quotes does not end on its line", token.line,
                                  token.column};
            }
            token.text = text_.substr(start, pos_ - start);
            advance();
        } else if (c == '\'') {
            token.kind = Token::Kind::Text;
            advance();
            const size_t start = pos_;
            // "$'" is a quote inside the text, "$$" a dollar sign.
            while (pos_ < text_.size() && text_[pos_] != '\'') {
                if (text_[pos_] == '$' && pos_ + 1 < text_.size()) advance();
                advance();
            }
            if (pos_ >= text_.size()) {
                throw SyntaxError{"a text in single quotes does not end", token.line,
                                  token.column};
            }
            token.text = text_.substr(start, pos_ - start);
            advance();
        } else if (c >= '0' && c <= '9') {
            token.kind = Token::Kind::Number;
            const size_t start = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') advance();
            token.text = text_.substr(start, pos_ - start);
        } else if (isWordByte(c)) {
            token.kind = Token::Kind::Word;
            const size_t start = pos_;
            while (pos_ < text_.size() && isWordByte(static_cast<unsigned char>(text_[pos_]))) {
                advance();
            }
            token.text = text_.substr(start, pos_ - start);
        } else {
            token.kind = Token::Kind::Punct;
            const std::string_view two = text_.substr(pos_, 2);
            const size_t length = two == ":=" || two == ".." ? 2 : 1;
            token.text = text_.substr(pos_, length);
            for (size_t i = 0; i < length; ++i) advance();
        }
        return token;
    }

    Token peek() {
        const Lexer saved = *this;
        Token token = next();
        *this = saved;
        return token;
    }

    // Skips the rest of the current line: a TITLE's or VERSION's free text.
    void skipLine() {
        while (pos_ < text_.size() && text_[pos_] != '\n') advance();
    }

private:
    void advance() {
        const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column_;  // a UTF-8 continuation byte adds no character
        }
    }

    void skipSpaceAndComments() {
        while (pos_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c <= ' ') {
                advance();
            } else if (text_.substr(pos_, 2) == "//") {
                skipLine();
            } else if (text_.substr(pos_, 2) == "(*") {
                const int32_t line = line_;
                const int32_t column = column_;
                advance();
                advance();
                while (pos_ < text_.size() && text_.substr(pos_, 2) != "*)") advance();
                if (pos_ >= text_.size()) throw SyntaxError{"a comment does not end", line, column};
                advance();
                advance();
            } else {
                return;
            }
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    int32_t line_ = 1;
    int32_t column_ = 1;
};

std::string shown(const Token& token) {
    switch (token.kind) {
        case Token::Kind::End: return "the end of the file";
        case Token::Kind::Text: return "'" + token.text + "'";
        default: return "\"" + token.text + "\"";
    }
}

bool isWord(const Token& token, std::string_view upper) {
    return token.kind == Token::Kind::Word && equalsInAnyCase(token.text, upper);
}

bool isPunct(const Token& token, std::string_view text) {
    return token.kind == Token::Kind::Punct && token.text == text;
}

// The elementary types a data block can hold, in upper case, as the sources write them.
constexpr std::string_view elementaryNames[] = {
    "BOOL", "BYTE", "WORD", "DWORD", "LWORD", "SINT", "USINT", "INT", "UINT", "DINT", "UDINT",
    "LINT", "ULINT", "REAL", "LREAL", "S5TIME", "TIME", "LTIME", "DATE", "TIME_OF_DAY", "TOD",
    "LTIME_OF_DAY", "LTOD", "DATE_AND_TIME", "DT", "DATE_AND_LTIME", "LDT", "DTL", "CHAR",
    "WCHAR",
};

std::optional<std::string> elementaryName(const Token& token) {
    if (token.kind != Token::Kind::Word) return std::nullopt;
    for (const std::string_view name : elementaryNames) {
        if (equalsInAnyCase(token.text, name)) return std::string(name);
    }
    return std::nullopt;
}

class Parser {
public:
    Parser(std::string_view text, const std::string& fileName, SourceSet& sources)
        : lexer_(text), fileName_(fileName), sources_(sources) {}

    void parseFile() {
        for (Token token = lexer_.next(); token.kind != Token::Kind::End; token = lexer_.next()) {
            if (isWord(token, "TYPE")) {
                parseUserType(token);
            } else if (isWord(token, "DATA_BLOCK")) {
                parseDataBlock(token);
            } else if (isWord(token, "FUNCTION_BLOCK") || isWord(token, "FUNCTION") ||
                       isWord(token, "ORGANIZATION_BLOCK")) {
                skipTo("END_" + upperCaseWord(token.text), token);
            } else {
                fail(token, "TYPE or DATA_BLOCK expected, found " + shown(token));
            }
        }
    }

private:
    [[noreturn]] void fail(const Token& at, const std::string& text) {
        throw SyntaxError{text, at.line, at.column};
    }

    SourcePlace placeOf(const Token& token) const {
        return SourcePlace{fileName_, token.line, token.column};
    }

    static std::string upperCaseWord(std::string_view text) {
        std::string upper(text);
        for (char& c : upper) c = upperCaseAscii(c);
        return upper;
    }

    void skipTo(const std::string& endWord, const Token& from) {
        for (Token token = lexer_.next();; token = lexer_.next()) {
            if (token.kind == Token::Kind::End) fail(from, "no " + endWord + " after this");
            if (isWord(token, endWord)) return;
        }
    }

    Token expectPunct(std::string_view text, const std::string& after) {
        const Token token = lexer_.next();
        if (!isPunct(token, text)) {
            fail(token, "\"" + std::string(text) + "\" expected " + after + ", found " +
                            shown(token));
        }
        return token;
    }

    int32_t expectNumber(const std::string& what) {
        Token token = lexer_.next();
        bool negative = false;
        if (isPunct(token, "-") || isPunct(token, "+")) {
            negative = token.text == "-";
            token = lexer_.next();
        }
        if (token.kind != Token::Kind::Number) {
            fail(token, what + " expected, found " + shown(token) +
                            (token.kind == Token::Kind::Word || token.kind == Token::Kind::QuotedName
                                 ? ": write the constant's value in its place"
                                 : ""));
        }
        std::string_view digits = token.text;
        const auto value = takeNumber(digits, largestBound);
        if (!value || !digits.empty()) fail(token, what + " " + token.text + " is too large");
        return negative ? -*value : *value;
    }

    // A block's or type's name: "Name" (TIA), or DB 10 / UDT 5 (STEP 7), or a plain symbol.
    struct BlockName {
        std::string name;
        std::optional<int32_t> number;
    };

    BlockName parseBlockName(std::string_view numberPrefix) {
        const Token token = lexer_.next();
        if (token.kind == Token::Kind::QuotedName) return {token.text, std::nullopt};
        if (isWord(token, numberPrefix)) {
            return {"", expectBlockNumber()};
        }
        // STEP 7 also writes "DB10" and "UDT5" without a blank.
        if (token.kind == Token::Kind::Word && token.text.size() > numberPrefix.size() &&
            equalsInAnyCase(std::string_view(token.text).substr(0, numberPrefix.size()),
                            numberPrefix)) {
            std::string_view digits = std::string_view(token.text).substr(numberPrefix.size());
            const auto number = takeNumber(digits, 65535);
            if (number && digits.empty() && *number > 0) return {"", *number};
        }
        if (token.kind == Token::Kind::Word) return {token.text, std::nullopt};
        fail(token, "a name expected, found " + shown(token));
    }

    int32_t expectBlockNumber() {
        const Token token = lexer_.next();
        std::string_view digits = token.text;
        const auto number = token.kind == Token::Kind::Number ? takeNumber(digits, 65535)
                                                              : std::nullopt;
        if (!number || !digits.empty() || *number == 0) {
            fail(token, "a block number from 1 to 65535 expected, found " + shown(token));
        }
        return *number;
    }

    // Attributes in braces: { S7_Optimized_Access := 'TRUE'; ... }. Whether the block is
    // optimized; the opening brace is taken.
    bool parseAttributes(const Token& open) {
        bool optimized = false;
        for (Token token = lexer_.next(); !isPunct(token, "}"); token = lexer_.next()) {
            if (token.kind == Token::Kind::End) fail(open, "\"}\" missing after this \"{\"");
            if (isWord(token, "S7_OPTIMIZED_ACCESS") && isPunct(lexer_.peek(), ":=")) {
                lexer_.next();
                const Token value = lexer_.next();
                optimized = value.kind == Token::Kind::Text && equalsInAnyCase(value.text, "TRUE");
            }
        }
        return optimized;
    }

    // The header lines between a block's name and its body; whether an attribute makes the
    // block optimized.
    bool skipHeader() {
        bool optimized = false;
        for (;;) {
            const Token token = lexer_.peek();
            if (isPunct(token, "{")) {
                lexer_.next();
                optimized = parseAttributes(token) || optimized;
            } else if (isWord(token, "TITLE")) {
                lexer_.next();
                expectPunct("=", "after TITLE");
                lexer_.skipLine();
            } else if (isWord(token, "VERSION") || isWord(token, "AUTHOR") ||
                       isWord(token, "FAMILY") || isWord(token, "NAME")) {
                lexer_.next();
                expectPunct(":", "after " + upperCaseWord(token.text));
                lexer_.skipLine();
            } else if (isWord(token, "NON_RETAIN") || isWord(token, "RETAIN") ||
                       isWord(token, "KNOW_HOW_PROTECT") || isWord(token, "READ_ONLY") ||
                       isWord(token, "UNLINKED") || isWord(token, "CODE_VERSION1")) {
                lexer_.next();
            } else {
                return optimized;
            }
        }
    }

    // Members up to END_STRUCT or END_VAR, which is taken.
    std::vector<MemberDecl> parseMembers(std::string_view endWord, int depth) {
        std::vector<MemberDecl> members;
        for (;;) {
            Token token = lexer_.next();
            if (isWord(token, endWord)) return members;
            if (token.kind != Token::Kind::Word && token.kind != Token::Kind::QuotedName) {
                fail(token, "a member's name or " + std::string(endWord) + " expected, found " +
                                shown(token));
            }
            MemberDecl member;
            member.name = token.text;
            token = lexer_.next();
            if (isPunct(token, "{")) {
                parseAttributes(token);
                token = lexer_.next();
            }
            if (!isPunct(token, ":")) {
                fail(token, "\":\" expected after the member \"" + member.name + "\", found " +
                                shown(token));
            }
            member.type = parseType(depth + 1);
            token = lexer_.next();
            if (isPunct(token, ":=")) token = skipInitialValue();
            if (!isPunct(token, ";")) {
                fail(token, "\";\" expected after the type of \"" + member.name + "\", found " +
                                shown(token));
            }
            members.push_back(std::move(member));
        }
    }

    // Skips an initial value, up to the ";" that ends it outside brackets, which it returns.
    Token skipInitialValue() {
        int depth = 0;
        for (Token token = lexer_.next();; token = lexer_.next()) {
            if (token.kind == Token::Kind::End) fail(token, "\";\" expected after an initial value");
            if (isPunct(token, "(") || isPunct(token, "[")) ++depth;
            if ((isPunct(token, ")") || isPunct(token, "]")) && depth > 0) --depth;
            if (depth == 0 && isPunct(token, ";")) return token;
        }
    }

    int32_t parseStringLength(const Token& typeToken) {
        if (!isPunct(lexer_.peek(), "[")) return largestStringLength;
        lexer_.next();
        const int32_t length = expectNumber("a length");
        if (length < 1 || length > largestStringLength) {
            fail(typeToken, "a " + upperCaseWord(typeToken.text) + " holds 1 to 254 characters, not " +
                                std::to_string(length));
        }
        expectPunct("]", "after the length");
        return length;
    }

    std::shared_ptr<const TypeDecl> parseType(int depth) {
        const Token token = lexer_.next();
        if (depth > maxNesting) fail(token, "types nest deeper than 32 levels");
        auto type = std::make_shared<TypeDecl>();
        type->place = placeOf(token);
        if (isWord(token, "ARRAY")) {
            type->kind = TypeDecl::Kind::Array;
            expectPunct("[", "after ARRAY");
            for (;;) {
                if (type->bounds.size() == maxDimensions) fail(token, "an array has at most 6 dimensions");
                ArrayBounds bounds;
                bounds.low = expectNumber("an array's lower bound");
                expectPunct("..", "between an array's bounds");
                bounds.high = expectNumber("an array's upper bound");
                if (bounds.high < bounds.low) fail(token, "an array's upper bound lies below its lower bound");
                type->bounds.push_back(bounds);
                const Token separator = lexer_.next();
                if (isPunct(separator, "]")) break;
                if (!isPunct(separator, ",")) {
                    fail(separator, "\",\" or \"]\" expected in an array's bounds, found " +
                                        shown(separator));
                }
            }
            const Token of = lexer_.next();
            if (!isWord(of, "OF")) fail(of, "OF expected after an array's bounds, found " + shown(of));
            type->element = parseType(depth + 1);
        } else if (isWord(token, "STRUCT")) {
            type->kind = TypeDecl::Kind::Struct;
            type->members = parseMembers("END_STRUCT", depth);
        } else if (isWord(token, "STRING") || isWord(token, "WSTRING")) {
            type->kind = isWord(token, "STRING") ? TypeDecl::Kind::String : TypeDecl::Kind::WString;
            type->length = parseStringLength(token);
        } else if (isWord(token, "UDT") || isWord(token, "FB") || isWord(token, "SFB")) {
            type->kind = TypeDecl::Kind::Named;
            type->name = upperCaseWord(token.text) + " " + std::to_string(expectBlockNumber());
        } else if (const auto name = elementaryName(token)) {
            type->name = *name;
        } else if (token.kind == Token::Kind::QuotedName || token.kind == Token::Kind::Word) {
            type->kind = TypeDecl::Kind::Named;
            type->name = token.text;
        } else {
            fail(token, "a type expected, found " + shown(token));
        }
        return type;
    }

    void parseUserType(const Token& start) {
        BlockName name = parseBlockName("UDT");
        if (name.number) name.name = "UDT " + std::to_string(*name.number);
        skipHeader();
        const Token token = lexer_.next();
        std::shared_ptr<const TypeDecl> type;
        if (isWord(token, "STRUCT")) {
            auto body = std::make_shared<TypeDecl>();
            body->kind = TypeDecl::Kind::Struct;
            body->place = placeOf(token);
            body->members = parseMembers("END_STRUCT", 0);
            type = body;
            if (isPunct(lexer_.peek(), ";")) lexer_.next();
        } else {
            fail(token, "STRUCT expected in the type \"" + name.name + "\", found " + shown(token));
        }
        const Token end = lexer_.next();
        if (!isWord(end, "END_TYPE")) fail(end, "END_TYPE expected, found " + shown(end));
        if (!sources_.userTypes.emplace(nameKey(name.name), type).second) {
            fail(start, "a second type \"" + name.name + "\"");
        }
    }

    void parseDataBlock(const Token& start) {
        BlockDecl block;
        block.place = placeOf(start);
        BlockName name = parseBlockName("DB");
        block.name = name.number ? "" : name.name;
        block.number = name.number;
        block.optimized = skipHeader();
        Token token = lexer_.next();
        if (isWord(token, "STRUCT")) {
            auto body = std::make_shared<TypeDecl>();
            body->kind = TypeDecl::Kind::Struct;
            body->place = placeOf(token);
            body->members = parseMembers("END_STRUCT", 0);
            block.body = body;
            if (isPunct(lexer_.peek(), ";")) lexer_.next();
        } else if (isWord(token, "VAR")) {
            auto body = std::make_shared<TypeDecl>();
            body->kind = TypeDecl::Kind::Struct;
            body->place = placeOf(token);
            // TIA writes one section per retentivity: VAR RETAIN ... END_VAR VAR ... END_VAR.
            while (isWord(token, "VAR")) {
                while (isWord(lexer_.peek(), "RETAIN") || isWord(lexer_.peek(), "NON_RETAIN") ||
                       isWord(lexer_.peek(), "DB_SPECIFIC") || isWord(lexer_.peek(), "CONSTANT")) {
                    lexer_.next();
                }
                for (MemberDecl& member : parseMembers("END_VAR", 0)) {
                    body->members.push_back(std::move(member));
                }
                if (!isWord(lexer_.peek(), "VAR")) break;
                token = lexer_.next();
            }
            block.body = body;
        } else {
            // A block of a user type's or a function block's layout: "UDT_Pump", UDT 5, FB 1.
            auto body = std::make_shared<TypeDecl>();
            body->kind = TypeDecl::Kind::Named;
            body->place = placeOf(token);
            if (isWord(token, "UDT") || isWord(token, "FB") || isWord(token, "SFB")) {
                body->name = upperCaseWord(token.text) + " " + std::to_string(expectBlockNumber());
            } else if (token.kind == Token::Kind::QuotedName || token.kind == Token::Kind::Word) {
                body->name = token.text;
            } else {
                fail(token, "STRUCT expected in the data block, found " + shown(token));
            }
            block.body = body;
        }
        token = lexer_.next();
        if (isWord(token, "BEGIN")) {
            skipTo("END_DATA_BLOCK", token);
        } else if (!isWord(token, "END_DATA_BLOCK")) {
            fail(token, "BEGIN expected after the data block's members, found " + shown(token));
        }
        sources_.blocks.push_back(std::move(block));
    }

    Lexer lexer_;
    const std::string& fileName_;
    SourceSet& sources_;
};

}  // namespace

bool parseBlockSource(std::string_view text, const std::string& fileName, SourceSet& sources,
                      std::string& failure) {
    try {
        Parser(text, fileName, sources).parseFile();
        return true;
    } catch (const SyntaxError& error) {
        failure = fileName + " line " + std::to_string(error.line) + ", column " +
                  std::to_string(error.column) + ": " + error.text;
        return false;
    }
}

}  // namespace ludmark
