#include "base/shell_words.h"

namespace ludmark {
namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters a backslash inside double quotes stands before.
bool escapedInDoubleQuotes(char c) {
    return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

}  // namespace

std::vector<std::string> shellWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // a quote makes a word even when nothing stands inside it
    size_t at = 0;
    const auto next = [&]() -> char { return text[at++]; };
    while (at < text.size()) {
        const char c = next();
        if (isSeparator(c)) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            inWord = true;
            while (at < text.size() && text[at] != '\'') word += next();
            ++at;  // the closing quote, if any
        } else if (c == '"') {
            inWord = true;
            while (at < text.size() && text[at] != '"') {
                const char inside = next();
                if (inside == '\\' && at < text.size() && escapedInDoubleQuotes(text[at])) {
                    const char escaped = next();
                    if (escaped != '\n') word += escaped;
                } else {
                    word += inside;
                }
            }
            ++at;
        } else if (c == '\\') {
            if (at == text.size()) {
                word += c;
                inWord = true;
            } else if (const char escaped = next(); escaped != '\n') {
                word += escaped;
                inWord = true;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

}  // namespace ludmark
