#include "report/missing_channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <regex>

#include "support/channels.h"

namespace ludmark {
namespace {

using testing::channelOf;

// Missing channels of the given lines, each with its reason; the channels live as long as the
// test.
struct Missing {
    std::deque<ValueChannel> channels;
    std::vector<MissingChannel> missing;

    Missing& add(const std::string& line, const std::string& reason) {
        channels.push_back(channelOf(line));
        missing.push_back({&channels.back(), reason});
        return *this;
    }
};

TEST(MissingChannelsText, TellsEachReasonOnceAfterTheChannelsItLeftOut) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> missing;
        std::string text;
    };
    const Case cases[] = {
        {"nothing missing", {}, ""},
        {"one channel", {{"DB99.DBW0:INT 'Gone'", "no block"}}, " / missing 'Gone' DB99.DBW0: no block"},
        {"two reasons, each once, in the order they first occur",
         {{"DB30.DBD0:REAL 'Tank'", "refused"},
          {"DB99.DBW0:INT 'Gone'", "no block"},
          {"DB30.DBX6.0 'Pump'", "refused"}},
         " / missing 'Tank' DB30.DBD0, 'Pump' DB30.DBX6.0: refused / missing 'Gone' DB99.DBW0: no block"},
    };
    for (const Case& c : cases) {
        Missing missing;
        for (const auto& [line, reason] : c.missing) missing.add(line, reason);
        EXPECT_EQ(missingChannelsText(missing.missing, 2000), c.text) << c.what;
    }
}

TEST(MissingChannelsText, StaysWithinItsRoomKeepingEveryReason) {
    const std::string advice(300, 'a');
    for (const size_t room : {2000U, 1200U, 700U}) {
        Missing missing;
        for (int i = 0; i < 40; ++i) {
            missing.add("DB30.DBB" + std::to_string(i) + " 'Temperature of zone " +
                            std::to_string(i) + " in the east wing'",
                        "refused: " + advice);
        }
        missing.add("DB99.DBW0:INT 'Gone'", "no block");
        const std::string text = missingChannelsText(missing.missing, room);
        EXPECT_LE(text.size(), room);
        std::smatch found;
        ASSERT_TRUE(std::regex_search(text, found, std::regex(
            "^ / missing 'Temperature of zone 0 in the east wing' DB30.DBB0, .* and (\\d+) more: "
            "refused: a+ / missing 'Gone' DB99.DBW0: no block$"))) << text;
        const auto shown = static_cast<size_t>(std::count(text.begin(), text.end(), '\'') / 2 - 1);
        EXPECT_EQ(shown + std::stoul(found[1]), 40U) << room;
    }
}

TEST(MissingChannelsText, NamesNoChannelWhenEvenOneWouldNotFit) {
    Missing missing;
    missing.add("DB30.DBB0 'Tank'", "refused").add("DB30.DBB1 'Pump'", "refused");
    EXPECT_EQ(missingChannelsText(missing.missing, 30), " / missing 2 channels: refused");
}

}  // namespace
}  // namespace ludmark
