#include "values/verdict.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/channels.h"
#include "values/channel_line.h"

namespace ludmark {
namespace {

using testing::channelOf;

// A value as decodeValue gives it for its text.
Value valueOf(const std::string& text) {
    return {ValueKind::Real, std::strtod(text.c_str(), nullptr), text};
}

const std::string tank = "DB10.DBD4:REAL 'Tank level' m3 warn=1..8.5 error=0.5..9.5";

TEST(Verdict, TheErrorRangeComesBeforeTheWarningRange) {
    struct Case { std::string line; std::string value; ValueState state; std::string text; };
    const Case cases[] = {
        {tank, "4.25", ValueState::Ok, ""},
        {tank, "8.5", ValueState::Ok, ""},  // a value on a limit lies inside
        {tank, "1", ValueState::Ok, ""},
        {tank, "9", ValueState::Warning, "Tank level 9 m3 above 8.5"},
        {tank, "0.75", ValueState::Warning, "Tank level 0.75 m3 below 1"},
        {tank, "9.5", ValueState::Warning, "Tank level 9.5 m3 above 8.5"},
        {tank, "9.8", ValueState::Critical, "Tank level 9.8 m3 above 9.5"},
        {tank, "0.3", ValueState::Critical, "Tank level 0.3 m3 below 0.5"},
        {tank, "-12.5", ValueState::Critical, "Tank level -12.5 m3 below 0.5"},
        // One end open; no unit.
        {"MW2:INT 'Boiler' scale=0.1 warn=..85", "85.1", ValueState::Warning, "Boiler 85.1 above 85"},
        {"MW2:INT 'Boiler' scale=0.1 warn=..85", "-1000", ValueState::Ok, ""},
        {"MW2:INT 'Speed' rpm error=1200..", "1199.99", ValueState::Critical,
         "Speed 1199.99 rpm below 1200"},
        // Only an error range: a value outside it is critical at once.
        {"IW64:INT 'Pressure' bar error=..9", "9.000001", ValueState::Critical,
         "Pressure 9.000001 bar above 9"},
        // A BOOL names the state that is ok.
        {"DB10.DBX12.0 'Door open' ok=0", "1", ValueState::Critical, "Door open 1, ok is 0"},
        {"DB10.DBX12.0 'Door open' ok=0", "0", ValueState::Ok, ""},
        {"Q4.0 'Pump on' ok=1", "0", ValueState::Critical, "Pump on 0, ok is 1"},
        {"Q4.0 'Pump on' ok=1", "1", ValueState::Ok, ""},
        // Without limits every value is ok.
        {"MD0:DINT 'Counter'", "-2147483648", ValueState::Ok, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " = " + c.value);
        const Verdict verdict = judgeValue(channelOf(c.line), valueOf(c.value));
        EXPECT_EQ(verdict.state, c.state);
        EXPECT_EQ(verdict.text, c.text);
    }
}

TEST(Verdict, RangesInTheGuidelinesSyntax) {
    struct Case { std::string line; std::string warning; std::string critical; };
    const Case cases[] = {
        {tank, "1:8.5", "0.5:9.5"},
        {"MW2:INT 'Boiler' scale=0.1 warn=..85", "~:85", ""},
        {"MW2:INT 'Speed' warn=1.. error=-0.25..", "1:", "-0.25:"},
        {"MW2:INT 'Level' warn=3..3", "3:3", ""},
        {"MD0:REAL 'Tiny' error=0.000001..1000000000000", "", "0.000001:1000000000000"},
        {"Q4.0 'Pump on' ok=1", "", "1:1"},
        {"DB10.DBX12.0 'Door open' ok=0", "", "0:0"},
        {"V0.0 'Burner on'", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ValueChannel channel = channelOf(c.line);
        EXPECT_EQ(guidelineRange(channel, channel.warning), c.warning);
        EXPECT_EQ(guidelineRange(channel, channel.error), c.critical);
    }
}

}  // namespace
}  // namespace ludmark
