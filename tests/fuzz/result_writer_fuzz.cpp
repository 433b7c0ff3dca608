// The result writer fed arbitrary texts. The input's first byte picks the course of the run
// (early error, connected, connected with an error entry, aborted); the rest, split at NUL
// bytes, is the message followed by channels as name, value and unit; every second channel is
// a value channel, a REAL with a warning range from its value's length up when that length is
// odd, a whole number without limits otherwise. Every course is written in all three flavours.
// Properties: in the Xml flavour the output is a well-formed document with the root Prtg whose
// elements give back exactly the texts put in (the message trimmed, a control character that
// XML forbids as a blank), with a float flag and limits for exactly the value channels that
// have them; in the line flavours a line name holds none of the replaced
// characters.

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "fakes/fake_platform.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_check.h"
#include "report/result_writer.h"
#include "run/run_state.h"
#include "values/value_channel.h"

namespace {

using ludmark::OutputFlavour;
using ludmark::fuzzing::require;
using ludmark::fuzzing::shown;

enum class Course { EarlyError, Connected, ConnectedWithError, Aborted };
constexpr int courseCount = 4;

struct Channel {
    std::string name, value, unit;
};

bool isValueChannel(size_t index) { return index % 2 == 1; }

// The value channel the writer is given for a channel at an odd index.
ludmark::ValueChannel valueChannelOf(const Channel& channel) {
    ludmark::ValueChannel value;
    value.name = channel.name;
    value.unit = channel.unit;
    if (channel.value.size() % 2 == 1) {
        value.type = ludmark::ValueType::Real;
        value.warning.low = static_cast<double>(channel.value.size());
    } else {
        value.type = ludmark::ValueType::Int;
    }
    return value;
}

struct Run {
    Course course;
    std::string message;
    std::vector<Channel> channels;
};

std::string write(const Run& run, OutputFlavour flavour) {
    ludmark::testing::FakePlatform platform;
    ludmark::RunState state(platform, {});
    state.outputFlavour = flavour;
    if (run.course == Course::EarlyError) {
        ludmark::reportEarlyError(state, run.message);
        return platform.output.str();
    }
    ludmark::openResultDocument(state);
    if (run.course == Course::ConnectedWithError) ludmark::reportError(state, run.message);
    for (size_t i = 0; i < run.channels.size(); ++i) {
        const Channel& channel = run.channels[i];
        if (isValueChannel(i)) {
            ludmark::reportValueChannel(state, valueChannelOf(channel), channel.value);
        } else {
            ludmark::reportChannel(state, channel.name, channel.value, channel.unit);
        }
    }
    require(state.channelCount == static_cast<int32_t>(run.channels.size()), "channels not counted");
    if (run.course == Course::Aborted) {
        ludmark::reportFatalError(state, run.message);
    } else {
        if (!state.errorReported) ludmark::reportMessage(state, run.message);
        ludmark::closeResultDocument(state);
    }
    return platform.output.str();
}

// The text as a parser gives it back from the document. A control character that XML cannot
// hold in any form is written as a blank.
std::string parsed(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    }
    return ludmark::fuzzing::normalisedLineEnds(ludmark::fuzzing::latin1ToUtf8(text));
}

void requireContents(const ludmark::fuzzing::XmlDocument& document, const char* element,
                     const std::vector<std::string>& texts, const std::string& output) {
    std::vector<std::string> expected;
    for (const std::string& text : texts) expected.push_back(parsed(text));
    const std::vector<std::string> actual = document.contents(element);
    for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        require(actual[i] == expected[i], std::string("<") + element + "> holds " +
                                              shown(actual[i]) + ", expected " +
                                              shown(expected[i]) + " in " + shown(output));
    }
    require(actual.size() == expected.size(),
            std::to_string(actual.size()) + " <" + element + "> elements, expected " +
                std::to_string(expected.size()) + " in " + shown(output));
}

void checkXml(const Run& run) {
    const std::string output = write(run, OutputFlavour::Xml);
    const ludmark::fuzzing::XmlDocument document(output);
    require(document.wellFormed(),
            "Xml output not well-formed (" + document.problem() + "): " + shown(output));
    require(document.rootName() == "Prtg", "root element " + document.rootName());

    std::vector<std::string> names, values, units, floats, warnings;
    for (size_t i = 0; i < run.channels.size(); ++i) {
        const Channel& channel = run.channels[i];
        names.push_back(channel.name);
        values.push_back(channel.value);
        if (!channel.unit.empty()) units.push_back(channel.unit);
        if (isValueChannel(i) && channel.value.size() % 2 == 1) {
            floats.push_back("1");
            warnings.push_back(std::to_string(channel.value.size()));
        }
    }
    const bool early = run.course == Course::EarlyError;
    requireContents(document, "Text", {ludmark::trimText(run.message)}, output);
    requireContents(document, "Error",
                    run.course == Course::Connected ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"1"},
                    output);
    requireContents(document, "Channel", early ? std::vector<std::string>{} : names, output);
    requireContents(document, "Value", early ? std::vector<std::string>{} : values, output);
    requireContents(document, "CustomUnit", early ? std::vector<std::string>{} : units, output);
    requireContents(document, "Float", early ? std::vector<std::string>{} : floats, output);
    requireContents(document, "LimitMinWarning", early ? std::vector<std::string>{} : warnings,
                    output);
    requireContents(document, "LimitMode",
                    early ? std::vector<std::string>{}
                          : std::vector<std::string>(warnings.size(), "1"),
                    output);
}

void checkLineName(const std::string& name) {
    const std::string lineName = ludmark::channelLineName(name);
    require(lineName.find_first_of(" /\\[]*():") == std::string::npos &&
                lineName.size() <= name.size(),
            "line name " + shown(lineName) + " of " + shown(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto fields = ludmark::fuzzing::splitFields(data + 1, size - 1, size);
    Run run{static_cast<Course>(data[0] % courseCount), fields.front(), {}};
    for (size_t i = 1; i + 2 < fields.size(); i += 3) {
        run.channels.push_back({fields[i], fields[i + 1], fields[i + 2]});
    }

    checkXml(run);
    write(run, OutputFlavour::Statistic);
    write(run, OutputFlavour::Context);
    for (const Channel& channel : run.channels) checkLineName(channel.name);
    return 0;
}
