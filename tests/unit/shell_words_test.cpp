#include "base/shell_words.h"

#include <gtest/gtest.h>

namespace ludmark {
namespace {

TEST(ShellWords, SplitsAsAShellDoesWithoutExpanding) {
    struct Case { std::string text; std::vector<std::string> words; };
    const Case cases[] = {
        {"Plant.Prf Inputs,Strt=0,No=8\n", {"Plant.Prf", "Inputs,Strt=0,No=8"}},
        {"", {}},
        {" \t\r\n", {}},
        // Windows line ends and runs of blanks separate like one blank.
        {"  Plant.Prf \t Values Profiler.Prf\r\n", {"Plant.Prf", "Values", "Profiler.Prf"}},
        {"'Boiler room.Prf' Values", {"Boiler room.Prf", "Values"}},
        {"Boiler\\ room.Prf Values", {"Boiler room.Prf", "Values"}},
        {"\"Boiler room.Prf\" Values", {"Boiler room.Prf", "Values"}},
        // Quoted and unquoted parts next to each other are one word; empty quotes one too.
        {"Plants/'Boiler room'.Prf", {"Plants/Boiler room.Prf"}},
        {"'' \"\" x", {"", "", "x"}},
        // Inside single quotes everything stays; inside double quotes a backslash escapes only
        // $ ` " \\ and the line end.
        {"'a\\b \"c\"'", {"a\\b \"c\""}},
        {"\"a \\\"b\\\" \\\\ \\x \\$\"", {"a \"b\" \\ \\x $"}},
        {"\"x\\\ny\" a\\\nb", {"xy", "ab"}},
        // No variables, commands or wildcards: PRTG passes no shell.
        {"$HOME `id` *.Prf", {"$HOME", "`id`", "*.Prf"}},
        // A quote left open runs to the end.
        {"'Boiler room.Prf Values", {"Boiler room.Prf Values"}},
        {"\"Boiler", {"Boiler"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shellWords(c.text), c.words) << c.text;
    }
}

}  // namespace
}  // namespace ludmark
