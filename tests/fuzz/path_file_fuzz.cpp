// findHomeDir on the fake platform with an arbitrary path file. The input's first byte says
// where the program lies: bits 0 to 5 put it into the six places below the base path, bit 6 into
// the start directory; bit 7 leaves the path file out. The rest of the input is the file.
// Properties (the base path being the file's last line without the blanks, tabs and double
// quotes around it): success exactly when the start directory or one of the places qualifies,
// the first qualifying place in order becomes the home directory, and otherwise standard output
// holds one well-formed early-error document naming the right error (Error 1009 for a file that
// begins with a UTF-16 byte order mark).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_platform.h"
#include "files/home_dir.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_check.h"

namespace {

using ludmark::fuzzing::require;
using ludmark::fuzzing::shown;

const std::string startDirectory = "C:\\Sensors";
const std::string pathFile = "C:\\Prtg_Path.Txt";
const std::string program = "Ludmark.exe";
constexpr uint8_t inStartDirectory = 1 << 6;
constexpr uint8_t withoutPathFile = 1 << 7;

std::string earlyError(const std::string& text) {
    return "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>" + text + "</Text>\r\n\r\n</Prtg>\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t where = data[0];
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);

    ludmark::testing::FakePlatform platform;
    platform.currentDir = startDirectory;
    if (!(where & withoutPathFile)) platform.files[pathFile] = file;
    if (where & inStartDirectory) platform.files[startDirectory + "\\" + program] = "MZ";

    // The base path as the file's last line gives it, without the blanks, tabs and double
    // quotes at its ends; every place below it where bits ask.
    const auto lines = ludmark::fuzzing::referenceLines(file);
    std::string base = lines.empty() ? std::string() : lines.back();
    const auto around = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
    while (!base.empty() && around(base.back())) base.pop_back();
    while (!base.empty() && around(base.front())) base.erase(0, 1);
    const bool validBase = base.find(':') != std::string::npos;
    const std::vector<std::string> places = ludmark::candidateHomeDirs(base, '\\');
    std::string expectedHome;
    for (size_t i = 0; i < places.size(); ++i) {
        if (!(where & 1 << i)) continue;
        const std::string& place = places[i];
        platform.files[place + "\\" + program] = "MZ";
        if (expectedHome.empty()) expectedHome = place;
    }

    std::string expectedOutput;
    if (where & inStartDirectory) {
        expectedHome = startDirectory;
    } else if (where & withoutPathFile) {
        expectedHome.clear();
        expectedOutput = earlyError("Error 1002: File \"" + pathFile + "\" not found");
    } else if (ludmark::fuzzing::startsWithUtf16Mark(file)) {
        expectedHome.clear();
        expectedOutput = earlyError("Error 1009: " + pathFile +
                                    " is saved as UTF-16: save it as UTF-8 or ANSI");
    } else if (!validBase) {
        expectedHome.clear();
        expectedOutput = earlyError("Error 1003: Invalid Path within Prtg_Path.Txt found");
    } else if (expectedHome.empty()) {
        expectedOutput = earlyError("Error 1004: Invalid Starting-Path -");
    }

    ludmark::Reporter reporter(platform);
    ludmark::SensorPaths paths;
    paths.startDirectory = startDirectory;
    const bool found = ludmark::findHomeDir(platform, reporter, paths);
    const std::string output = platform.output.str();
    const std::string context = " with the program at " + std::to_string(where) +
                                " and the path file " + shown(file);
    require(found == !expectedHome.empty(),
            std::string("findHomeDir gave ") + (found ? "true" : "false") + context);
    require(!found || paths.homeDir == expectedHome,
            "home directory " + shown(paths.homeDir) + ", expected " + shown(expectedHome) + context);
    require(output == expectedOutput,
            "standard output " + shown(output) + ", expected " + shown(expectedOutput) + context);
    if (!found) {
        const ludmark::fuzzing::XmlDocument document(output);
        require(document.wellFormed() && document.rootName() == "Prtg",
                "early error is no Prtg document (" + document.problem() + ")" + context);
    }
    return 0;
}
