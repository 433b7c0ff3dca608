// Texts and ages as each format reports them: a text is no number, so it goes into the message
// (Json alone keeps it as a channel of its own); a text that differs from its ok= makes the run an
// error; an age is a time span in seconds, its moment beside it in Json.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_platform.h"
#include "report/result_writer.h"
#include "support/channels.h"
#include "support/output.h"

namespace ludmark {
namespace {

using testing::channelOf;
using testing::crlfLines;

const ValueChannel recipe = channelOf("DB40.DBB0:STRING[20] 'Recipe'");
const ValueChannel mode = channelOf("DB40.DBB22:STRING[8] 'Mode' ok='RUN'");
const ValueChannel heartbeat = channelOf("DB40.DBB32:DTL 'Heartbeat' error=..60");

// The output of a range read in `flavour` whose values are the recipe "Cheddar 3" (with
// non-ASCII characters when `wide`), the mode `modeText` and a heartbeat 3 seconds old.
std::string runWith(const std::string& flavour, const std::string& modeText,
                    const std::string& recipeText = "Cheddar 3") {
    testing::FakePlatform platform;
    Reporter reporter{platform};
    reporter.format = outputFormatNamed(flavour, platform.standardOutput());
    describeRun(reporter, "Cheese", "DBase=40,Strt=0,No=44");
    openResultDocument(reporter);
    const std::vector<ChannelValue> values = {
        {&recipe, {ValueKind::Text, 0, recipeText}},
        {&heartbeat, {ValueKind::Age, 3, "3", "2026-12-16T10:15:02.854"}},
        {&mode, {ValueKind::Text, 0, modeText}},
    };
    reportMissingChannels(reporter, {});
    reportFailedTexts(reporter, values);
    reportChannel(reporter, "Start at position", "0", "");
    reportValueChannels(reporter, values);
    reportMessage(reporter, MessageParts{"Cheese", "DBase-Reading: DBase=40,Strt=0,No=44", {}, {}, {}});
    closeResultDocument(reporter);
    return platform.output.str();
}

const std::string closing = "(SPS) Cheese: DBase-Reading: DBase=40,Strt=0,No=44";

TEST(TextsInFormats, ATextGoesIntoTheMessageAndAnAgeIsATimeSpan) {
    struct Case { std::string flavour, expected; };
    const Case cases[] = {
        {"Xml", crlfLines({"", "<Prtg>",
                           "", "<Result><Channel>Start at position</Channel>", "<Value>0</Value></Result>",
                           "", "<Result><Channel>Heartbeat</Channel>", "<Unit>TimeSeconds</Unit>",
                           "<Value>3</Value>", "<LimitMode>1</LimitMode>",
                           "<LimitMaxError>60</LimitMaxError></Result>",
                           "", "<Text>Recipe: Cheddar 3 / Mode: RUN / " + closing + "</Text>",
                           "", "</Prtg>", ""})},
        {"Statistic", crlfLines({"Message.Start_at_position: Start at position (#)",
                                 "Statistic.Start_at_position: 0", "",
                                 "Message.Heartbeat: Heartbeat (s)", "Statistic.Heartbeat: 3", "",
                                 "# Recipe: Cheddar 3 / Mode: RUN / " + closing, ""})},
        {"Nagios", "LUDMARK OK - Recipe: Cheddar 3 / Mode: RUN / " + closing +
                       " | 'Start at position'=0 'Heartbeat'=3s;;~:60\n"
                       "Start at position: 0\nHeartbeat: 3 s\n"},
        {"Checkmk", "P \"Ludmark Cheese DBase=40,Strt=0,No=44\" Start_at_position=0|Heartbeat=3;;61 "
                    "Recipe: Cheddar 3 / Mode: RUN / " + closing + "\n"},
        {"Json", "{\"state\":\"ok\",\"message\":\"Recipe: Cheddar 3 / Mode: RUN / " + closing +
                     "\",\"error\":null,\"channels\":["
                     "{\"name\":\"Start at position\",\"value\":0,\"unit\":null,\"limits\":null,\"state\":\"ok\"},"
                     "{\"name\":\"Recipe\",\"value\":\"Cheddar 3\",\"unit\":null,\"limits\":null,\"state\":\"ok\"},"
                     "{\"name\":\"Heartbeat\",\"value\":3,\"unit\":\"s\",\"time\":\"2026-12-16T10:15:02.854\","
                     "\"limits\":{\"warning\":null,\"error\":{\"low\":null,\"high\":60}},\"state\":\"ok\"},"
                     "{\"name\":\"Mode\",\"value\":\"RUN\",\"unit\":null,\"limits\":null,\"state\":\"ok\"}]}\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(runWith(c.flavour, "RUN"), c.expected) << c.flavour;

    const std::string prtgScript = runWith("PrtgScript", "RUN");
    EXPECT_NE(prtgScript.find("\"message\":\"Recipe: Cheddar 3 / Mode: RUN / "), std::string::npos);
    EXPECT_NE(prtgScript.find("\"name\":\"Heartbeat\",\"type\":\"integer\",\"kind\":\"time_seconds\",\"value\":3}"),
              std::string::npos);
    EXPECT_EQ(prtgScript.find("\"name\":\"Recipe\""), std::string::npos) << prtgScript;
}

TEST(TextsInFormats, ATextThatIsNotOkMakesTheRunAnError) {
    const std::string verdict = "Mode: STOP, ok is RUN";
    // PRTG has no limit for a text: the error takes the place of the channels.
    EXPECT_EQ(runWith("Xml", "STOP"),
              crlfLines({"", "<Prtg>", "<Error>1</Error>", "<Text>" + verdict + "</Text>", "", "",
                         "</Prtg>", ""}));
    EXPECT_EQ(runWith("Context", "STOP"),
              crlfLines({"# Error: " + verdict, "ConText.Start_at_position 0, <Start at position (#)>",
                         "ConText.Heartbeat 3, <Heartbeat (s)>",
                         "# Recipe: Cheddar 3 / " + closing, ""}));
    const std::string nagios = runWith("Nagios", "STOP");
    EXPECT_EQ(nagios.substr(0, nagios.find(" | ")),
              "LUDMARK CRITICAL - " + verdict + " / Recipe: Cheddar 3 / " + closing);
    // Checkmk computes the state from the metrics, and no metric shows the text.
    const std::string checkmk = runWith("Checkmk", "STOP");
    EXPECT_EQ(checkmk.substr(0, 2), "2 ") << checkmk;
    EXPECT_NE(runWith("Json", "STOP").find("{\"name\":\"Mode\",\"value\":\"STOP\",\"unit\":null,"
                                           "\"limits\":null,\"state\":\"critical\"}"),
              std::string::npos);
    EXPECT_NE(runWith("PrtgScript", "STOP").find("{\"version\":2,\"status\":\"error\",\"message\":\"" +
                                                 verdict),
              std::string::npos);
}

TEST(TextsInFormats, TextsBeyondAsciiReachEachHostAsItsTextsDo) {
    const std::string wide = "J\xC3\xBCrgen \xCE\xA9 \xF0\x9F\x90\x84";  // u umlaut, omega, a cow
    EXPECT_NE(runWith("Xml", "RUN", wide).find("<Text>Recipe: J&#252;rgen &#937; &#128004; / "),
              std::string::npos);
    EXPECT_NE(runWith("Nagios", "RUN", wide).find("LUDMARK OK - Recipe: " + wide + " / "),
              std::string::npos);
    EXPECT_NE(runWith("Json", "RUN", wide).find("\"value\":\"" + wide + "\""), std::string::npos);
    // A text with the characters that end a Nagios status or a JSON string stays in its place.
    const std::string nagios = runWith("Nagios", "RUN", "a|b\"c");
    EXPECT_EQ(nagios.substr(0, nagios.find(" | ")),
              "LUDMARK OK - Recipe: a/b\"c / Mode: RUN / " + closing);
    EXPECT_NE(runWith("Json", "RUN", "a|b\"c").find("\"value\":\"a|b\\\"c\""), std::string::npos);
}

}  // namespace
}  // namespace ludmark
