/*
 * Tests how a run finds its home directory and what it writes when that fails, using a fake
 * platform that records opened files and collects output. The Discovery fixture joins one fake
 * platform, the reporter writing to it and the sensor paths that findHomeDir fills, with the start
 * directory set to the fake's current directory. The tests fix the order of the search: the start
 * directory, then the program's own folder on POSIX, then the candidates below the base path read
 * from the path file. They also fix how Ludmark.Ini picks the output format, and that each failure
 * is a complete XML error document.
 */
#include "files/home_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "base/failures.h"
#include "fakes/fake_platform.h"
#include "files/profile.h"
#include "files/profile_path.h"
#include "report/result_writer.h"

namespace ludmark {
namespace {

// An early error as the host reads it: a whole XML document holding only the error.
std::string xmlEarlyError(const std::string& text) {
    // The host compares the whole output byte for byte, so the CR LF pairs and the blank lines
    // before and after the two elements are part of what is checked; text "X" gives "<Prtg>", a
    // blank line, "<Error>1</Error>", "<Text>X</Text>", a blank line and "</Prtg>", each line
    // ending in CR LF.
    return "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>" + text + "</Text>\r\n\r\n</Prtg>\r\n";
}

// The Windows path file; its last line names the base path below which the candidate folders are
// tried.
const std::string pathFile = "C:\\Prtg_Path.Txt";

// The six places below the base path C:\Apps\ where the host keeps its sensors, in the order
// they are tried.
const std::string candidates[] = {
    "C:\\Apps\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "C:\\Apps\\Custom Sensors\\ExeXml",
    "C:\\Apps\\Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "C:\\Apps\\Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "C:\\Apps\\Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "C:\\Apps\\Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
};

// A run about to look for its home directory; the start directory C:\Sensors does not qualify
// unless a test puts the program there.
struct Discovery {
    Discovery() { paths.startDirectory = platform.currentDir; }
    // On success nothing is written, and on failure an early error document is written before
    // false is returned, as the tests below check.
    bool find() { return findHomeDir(platform, reporter, paths); }
    // The format the reporter writes in, told by what it writes for one channel.
    std::string formatName() {
        // Only the text written after this point is classified, so earlier output such as an error
        // document does not affect the answer.
        const size_t before = platform.output.str().size();
        // This appends to the output, so the tests check output() before calling formatName, never
        // after.
        reportChannel(reporter, "A", "1", "");
        const std::string written = platform.output.str().substr(before);
        if (written.starts_with("\r\n<Result>")) return "Xml";
        if (written.starts_with("Message.")) return "Statistic";
        if (written.starts_with("ConText.")) return "Context";
        // An unknown prefix returns the raw text, so a failing comparison shows what was actually
        // written.
        return written;
    }

    void putProgramIn(const std::string& directory) {
        // Only the file's presence counts; the POSIX tests below use empty files and still
        // qualify.
        platform.files[directory + "\\Ludmark.exe"] = "MZ";
    }
    std::string output() const { return platform.output.str(); }

    testing::FakePlatform platform;
    Reporter reporter{platform};
    SensorPaths paths;
};

// Table of the Ludmark.Ini rules: the line must be exactly "Output-Form: " with one blank and this
// case, trailing blanks and tabs are dropped, the last such line decides even when its value is
// unknown, and an unknown value or missing file leaves Xml.
TEST(HomeDir, QualifyingStartDirectoryTakesItsFlavourFromLudmarkIni) {
    struct Case { const char* name; std::optional<std::string> ini; std::string flavour; };
    const Case cases[] = {
        {"no Ludmark.Ini", std::nullopt, "Xml"},
        {"Statistic", "Output-Form: Statistic", "Statistic"},
        {"Context with CR LF", "; sensor settings\r\nOutput-Form: Context\r\n", "Context"},
        {"Xml by name", "Output-Form: Xml\n", "Xml"},
        {"no such line", "Output-Flavour: Context\n", "Xml"},
        {"wrong value", "Output-Form: Statistics\n", "Xml"},
        {"blanks and tabs after the name", "Output-Form: Context \t \n", "Context"},
        {"a blank before the name", "Output-Form:  Context\n", "Xml"},
        {"other case", "output-form: Context\n", "Xml"},
        {"no blank after the colon", "Output-Form:Context\n", "Xml"},
        {"last line wins", "Output-Form: Context\nOutput-Form: Statistic\n", "Statistic"},
        {"last line wins, even a wrong one", "Output-Form: Context\nOutput-Form: none\n",
         "Xml"},
        {"after Ctrl+Z", "\x1A" "Output-Form: Context\n", "Xml"},
        {"after a UTF-8 byte order mark", "\xEF\xBB\xBFOutput-Form: Context\r\n",
         "Context"},
    };
    // A fresh Discovery per case keeps the files, the output and the opened list of one case out
    // of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Discovery run;
        run.putProgramIn("C:\\Sensors");
        if (c.ini) run.platform.files["C:\\Sensors\\Ludmark.Ini"] = *c.ini;

        ASSERT_TRUE(run.find());
        EXPECT_EQ(run.paths.homeDir, "C:\\Sensors");
        EXPECT_EQ(run.output(), "");
        EXPECT_EQ(run.formatName(), c.flavour);
        // The only file opened is Ludmark.Ini when it exists; with none, nothing is opened at all.
        const std::vector<std::string> opened =
            c.ini ? std::vector<std::string>{"C:\\Sensors\\Ludmark.Ini"} : std::vector<std::string>{};
        EXPECT_EQ(run.platform.filesOpened, opened) << "the path file is not looked at";
    }
}

TEST(HomeDir, LudmarkIniSavedAsUtf16IsError1009InXml) {
    // Both UTF-16 byte order marks, little- and big-endian, must be rejected.
    for (const std::string mark : {"\xFF\xFE", "\xFE\xFF"}) {
        Discovery run;
        run.putProgramIn("C:\\Sensors");
        run.platform.files["C:\\Sensors\\Ludmark.Ini"] = mark + "\nOutput-Form: Context\n";
        // Selecting Context before the search shows that the error document, and output after it,
        // fall back to Xml.
        run.reporter.format = outputFormatNamed("Context", run.platform.standardOutput());

        EXPECT_FALSE(run.find());
        EXPECT_EQ(run.output(), xmlEarlyError(
            "Error 1009: Ludmark.Ini is saved as UTF-16: save it as UTF-8 or ANSI"));
        EXPECT_EQ(run.formatName(), "Xml");
    }
}

// A home directory reached through the path file ignores both Ludmark.Ini files, in the candidate
// and in the start directory, and opens only the path file.
TEST(HomeDir, FoundThroughThePathFileAlwaysWritesXml) {
    Discovery run;
    run.platform.files[pathFile] = "C:\\Apps";
    run.putProgramIn(candidates[0]);
    run.platform.files[candidates[0] + "\\Ludmark.Ini"] = "Output-Form: Statistic";
    run.platform.files["C:\\Sensors\\Ludmark.Ini"] = "Output-Form: Context";

    ASSERT_TRUE(run.find());
    EXPECT_EQ(run.paths.homeDir, candidates[0]);
    EXPECT_EQ(run.formatName(), "Xml");
    EXPECT_EQ(run.platform.filesOpened, std::vector<std::string>{pathFile});
}

// An empty path file, an empty last line, a last line without a colon and a pair of quotes holding
// only blanks all give 1003; a valid base whose candidates lack the program gives 1004.
TEST(HomeDir, DiscoveryErrorsAreWholeXmlDocuments) {
    struct Case { const char* name; std::optional<std::string> pathFileText; std::string error; };
    const std::string error1002 = "Error 1002: File \"C:\\Prtg_Path.Txt\" not found";
    const std::string error1003 = "Error 1003: Invalid Path within Prtg_Path.Txt found";
    const std::string error1004 = "Error 1004: Invalid Starting-Path -";  // the blank is trimmed
    const Case cases[] = {
        {"no path file", std::nullopt, error1002},
        {"empty path file", "", error1003},
        {"last line empty", "C:\\Apps\r\n\r\n", error1003},
        {"no colon", "\\\\server\\share", error1003},
        {"last line has no colon", "C:\\Apps\n\\\\server\\share\n", error1003},
        {"no candidate qualifies", "C:\\Apps", error1004},
        {"blanks in quotes alone", "\"  \"", error1003},
        {"saved as UTF-16", std::string("\xFF\xFE" "C\0:\0\\\0", 8),
         "Error 1009: C:\\Prtg_Path.Txt is saved as UTF-16: save it as UTF-8 or ANSI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Discovery run;
        if (c.pathFileText) run.platform.files[pathFile] = *c.pathFileText;
        // The program sits one level deeper than any candidate below C:\Apps or the start
        // directory, so every case fails.
        run.putProgramIn("C:\\Sensors\\Custom Sensors\\ExeXml");  // nowhere a candidate looks
        // The installation would select another flavour, but this is not its home directory.
        run.platform.files["C:\\Sensors\\Ludmark.Ini"] = "Output-Form: Statistic";
        run.reporter.format = outputFormatNamed("Context", run.platform.standardOutput());

        EXPECT_FALSE(run.find());
        EXPECT_EQ(run.output(), xmlEarlyError(c.error));
        EXPECT_EQ(run.formatName(), "Xml");
        // A failed search leaves homeDir empty.
        EXPECT_EQ(run.paths.homeDir, "");
    }
}

// A directory with the path file's name counts as a missing file and is not opened.
TEST(HomeDir, PathFileThatIsADirectoryIsMissing) {
    Discovery run;
    run.platform.directories.insert(pathFile);
    EXPECT_FALSE(run.find());
    EXPECT_EQ(run.output(), xmlEarlyError("Error 1002: File \"C:\\Prtg_Path.Txt\" not found"));
    EXPECT_TRUE(run.platform.filesOpened.empty());
}

// A read failure propagates as IoError instead of becoming an error document, and nothing is
// written first.
TEST(HomeDir, UnreadablePathFileThrowsBeforeAnyOutput) {
    Discovery run;
    run.platform.files[pathFile] = "C:\\Apps";
    run.platform.unreadable.insert(pathFile);
    run.putProgramIn(candidates[0]);
    EXPECT_THROW(run.find(), IoError);
    EXPECT_EQ(run.output(), "");
}

// Every pair with first not after second, 21 in all, counting each candidate alone when first
// equals second; the trailing backslash on the base path must not double the separator.
TEST(HomeDir, TheFirstQualifyingCandidateWins) {
    for (size_t first = 0; first < std::size(candidates); ++first) {
        for (size_t second = first; second < std::size(candidates); ++second) {
            SCOPED_TRACE(candidates[first] + " and " + candidates[second]);
            Discovery run;
            run.platform.files[pathFile] = "C:\\Apps\\";
            run.putProgramIn(candidates[first]);
            run.putProgramIn(candidates[second]);
            ASSERT_TRUE(run.find());
            EXPECT_EQ(run.paths.homeDir, candidates[first]);
            EXPECT_EQ(run.output(), "");
        }
    }
}

// For "E:\Tools\" followed by a tab, the tab is trimmed, no second backslash is added, the first
// candidate "E:\Tools\PRTG Network Monitor\..." is absent, and the second, "E:\Tools\Custom
// Sensors\ExeXml", is taken.
TEST(HomeDir, BasePathIsThePathFilesLastLineWithABackslashAppended) {
    struct Case { const char* name; std::string pathFileText; std::string homeDir; };
    const Case cases[] = {
        {"drive without backslash", "D:", "D:\\PRTG Network Monitor\\Custom Sensors\\ExeXml"},
        {"last line wins", "D:\\\r\nE:\\Tools", "E:\\Tools\\Custom Sensors\\ExeXml"},
        // Blanks and tabs around the path, and double quotes around it, are left out.
        {"trailing blanks", "E:\\Tools  \r\n", "E:\\Tools\\Custom Sensors\\ExeXml"},
        {"a trailing tab after a backslash", "E:\\Tools\\\t", "E:\\Tools\\Custom Sensors\\ExeXml"},
        {"leading blanks", "  D:\\\r\n", "D:\\PRTG Network Monitor\\Custom Sensors\\ExeXml"},
        {"in double quotes", "\"E:\\Tools\"\r\n", "E:\\Tools\\Custom Sensors\\ExeXml"},
        {"in double quotes with blanks around", " \"D:\\\" \t\r\n",
         "D:\\PRTG Network Monitor\\Custom Sensors\\ExeXml"},
        {"blanks inside the quotes", "\"E:\\Tools  \"", "E:\\Tools\\Custom Sensors\\ExeXml"},
        {"a quote at one end only", "\"E:\\Tools", "E:\\Tools\\Custom Sensors\\ExeXml"},
        {"blanks inside the path kept", "E:\\Tools  \\ ", "E:\\Tools  \\Custom Sensors\\ExeXml"},
        {"Ctrl+Z after the last line end", "D:\\\r\n\x1A", "D:\\PRTG Network Monitor\\Custom Sensors\\ExeXml"},
        {"lone CR dropped", "E:\\To\rols", "E:\\Tools\\Custom Sensors\\ExeXml"},
        {"after a UTF-8 byte order mark", "\xEF\xBB\xBF" "D:\\\r\n",
         "D:\\PRTG Network Monitor\\Custom Sensors\\ExeXml"},
    };
    // "D:" becomes "D:\", so the first candidate below it matches; "E:\To", CR, "ols" loses its CR
    // and becomes "E:\Tools".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Discovery run;
        run.platform.files[pathFile] = c.pathFileText;
        // Every place this test expects; only the one below the right base path can match.
        run.putProgramIn("D:\\PRTG Network Monitor\\Custom Sensors\\ExeXml");
        run.putProgramIn("D:\\Custom Sensors\\ExeXml");
        run.putProgramIn("E:\\Tools\\Custom Sensors\\ExeXml");
        run.putProgramIn("E:\\Tools  \\Custom Sensors\\ExeXml");

        ASSERT_TRUE(run.find());
        EXPECT_EQ(run.paths.homeDir, c.homeDir);
    }
}

// Joining always adds a separator, so at a drive root the program is looked for as "C:" followed
// by two backslashes, while homeDir keeps the single one.
TEST(HomeDir, DriveRootStartDirectoryKeepsItsBackslash) {
    Discovery run;
    run.paths.startDirectory = "C:\\";
    run.platform.files["C:\\\\Ludmark.exe"] = "MZ";
    run.platform.files["C:\\\\Ludmark.Ini"] = "Output-Form: Context";
    run.platform.files["C:\\\\Plant.Prf"] = "";
    // The profile is named relative, so findProfile resolves it in the home directory just found,
    // with the same doubled separator.
    const AreaRequest request = parseArguments({"Plant.Prf"});

    ASSERT_TRUE(run.find());
    EXPECT_EQ(run.paths.homeDir, "C:\\");
    EXPECT_EQ(run.formatName(), "Context");
    ASSERT_TRUE(findProfile(run.platform, run.reporter, request, run.paths));
    EXPECT_EQ(run.paths.profilePath, "C:\\\\Plant.Prf");
}

// isHomeDir looks for the running program's own file name, here Sensor2.exe, so Ludmark.exe alone
// does not qualify, a directory with that name does not either, and a missing folder gives false.
TEST(HomeDir, IsHomeDirLooksForTheProgramsOwnFile) {
    Discovery run;
    run.platform.programFile = "Sensor2.exe";
    run.platform.files["C:\\Sensors\\Ludmark.exe"] = "MZ";
    run.platform.files["C:\\Other\\Sensor2.exe"] = "MZ";
    run.platform.directories.insert("C:\\Dirs\\Sensor2.exe");

    EXPECT_FALSE(isHomeDir(run.platform, "C:\\Sensors")) << "a renamed copy looks for its new name";
    EXPECT_TRUE(isHomeDir(run.platform, "C:\\Other"));
    EXPECT_FALSE(isHomeDir(run.platform, "C:\\Dirs"));
    EXPECT_FALSE(isHomeDir(run.platform, "C:\\Missing"));
}

TEST(HostRules, EachSystemNamesItsPathFileAndItsBasePaths) {
    // The rules are shared objects, compared by address rather than by content.
    EXPECT_EQ(&hostRulesFor(SystemKind::Windows), &windowsHostRules);
    EXPECT_EQ(&hostRulesFor(SystemKind::Posix), &linuxHostRules);
    EXPECT_EQ(windowsHostRules.pathFile, "C:\\Prtg_Path.Txt");
    EXPECT_EQ(linuxHostRules.pathFile, "/etc/Prtg_Path.Txt");

    struct Case { std::string text; bool onWindows; bool onLinux; };
    // As the table shows, any text with a colon is a base path on both systems; only POSIX also
    // accepts a leading slash, and a leading blank, a relative path, a UNC path and empty text
    // fail on both.
    const Case cases[] = {
        {"C:\\Program Files (x86)", true, true},
        {"D:", true, true},
        {"prtg:", true, true},
        {"/opt/prtg", false, true},
        {"/", false, true},
        {" /opt/prtg", false, false},
        {"opt/prtg", false, false},
        {"\\\\server\\share", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isBasePath(windowsHostRules, c.text), c.onWindows);
        EXPECT_EQ(isBasePath(linuxHostRules, c.text), c.onLinux);
    }
}

// The six candidates are the fixed suffixes joined to the base path with the given separator, with
// no separator doubled when the base already ends in one.
TEST(HostRules, CandidatesAreTheSixFoldersWithTheSystemsSeparator) {
    EXPECT_EQ(candidateHomeDirs("C:\\Apps", '\\'), std::vector<std::string>(std::begin(candidates),
                                                                            std::end(candidates)));
    EXPECT_EQ(candidateHomeDirs("C:\\Apps\\", '\\'), candidateHomeDirs("C:\\Apps", '\\'));

    const std::vector<std::string> onLinux = candidateHomeDirs("/opt/prtg/", '/');
    ASSERT_EQ(onLinux.size(), std::size(candidates));
    for (size_t i = 0; i < onLinux.size(); ++i) {
        // The POSIX form drops the "C:\Apps\" prefix and swaps separators, so "C:\Apps\Custom
        // Sensors\ExeXml" becomes "/opt/prtg/Custom Sensors/ExeXml".
        std::string expected = "/opt/prtg/" + candidates[i].substr(std::string("C:\\Apps\\").size());
        std::replace(expected.begin(), expected.end(), '\\', '/');
        EXPECT_EQ(onLinux[i], expected);
    }
    EXPECT_EQ(candidateHomeDirs("/opt/prtg", '/'), onLinux);
}

// The fake as a POSIX system.
class SlashPlatform : public testing::FakePlatform {
public:
    // Reporting POSIX switches the search to /etc/Prtg_Path.Txt and to '/' as the separator.
    SystemKind systemKind() const override { return SystemKind::Posix; }
};

TEST(HomeDir, SlashSeparatedPlatformComposesCandidatesWithSlashes) {
    SlashPlatform platform;
    platform.currentDir = "/home/prtg";
    platform.programFile = "ludmark";
    platform.files["/etc/Prtg_Path.Txt"] = "/opt/prtg";
    // Only the fifth candidate holds the program, so the four tried before it must fail.
    platform.files["/opt/prtg/Program Files (x86)/PRTG Network Monitor/Custom Sensors/ExeXml/ludmark"] = "";
    Reporter reporter{platform};
    SensorPaths paths;
    paths.startDirectory = platform.currentDir;

    ASSERT_TRUE(findHomeDir(platform, reporter, paths));
    EXPECT_EQ(paths.homeDir, "/opt/prtg/Program Files (x86)/PRTG Network Monitor/Custom Sensors/ExeXml");

    // The first search wrote nothing, so after the path file is removed the output holds only the
    // 1002 document naming the POSIX path.
    platform.files.erase("/etc/Prtg_Path.Txt");
    EXPECT_FALSE(findHomeDir(platform, reporter, paths));
    EXPECT_EQ(platform.output.str(),
              xmlEarlyError("Error 1002: File \"/etc/Prtg_Path.Txt\" not found"));
}

// On Linux a host starts the program by its full path from a directory of its own: the program's
// folder is then the home directory, Ludmark.Ini included, before the path file is tried.
TEST(HomeDir, OnLinuxTheProgramsFolderComesBeforeThePathFile) {
    struct Case {
        const char* name;
        std::string programDir;        // as the system reports it
        bool programThere;             // the program's file lies in that folder
        bool programInStart;           // ... and in the start directory /var/lib/host
        bool pathFileFindsIt;          // /etc/Prtg_Path.Txt leads to a folder holding it
        std::string homeDir;           // empty: Error 1002
        std::string format;       // told by the lines of one channel
    };
    // In the "folder the program is gone from" case, the search falls through to the path file and
    // writes Xml, although Ludmark.Ini there selects Statistic.
    const std::string viaPathFile = "/opt/prtg/Custom Sensors/ExeXml";
    const Case cases[] = {
        {"the program's folder", "/opt/ludmark", true, false, true, "/opt/ludmark",
         "ConText."},
        {"the start directory first", "/opt/ludmark", true, true, false, "/var/lib/host",
         "Message."},
        {"the program in the root folder", "/", true, false, false, "/", "ConText."},
        {"a folder the program is gone from", "/opt/ludmark", false, false, true, viaPathFile,
         "\r\n<Result>"},
        {"a system that cannot tell", "", false, false, true, viaPathFile, "\r\n<Result>"},
        {"nowhere", "/opt/ludmark", false, false, false, "", "\r\n<Result>"},
    };
    // The cases fix the order: a qualifying start directory wins with its Statistic setting, then
    // the program's folder with Context, then the path file with Xml; an empty program directory
    // is skipped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlashPlatform platform;
        platform.currentDir = "/var/lib/host";
        platform.programFile = "ludmark";
        platform.programDir = c.programDir;
        // Paths in the root folder keep its slash and add one, as at a drive root.
        if (c.programThere) platform.files[c.programDir + "/ludmark"] = "";
        platform.files[c.programDir + "/Ludmark.Ini"] = "Output-Form: Context\n";
        if (c.programInStart) platform.files["/var/lib/host/ludmark"] = "";
        platform.files["/var/lib/host/Ludmark.Ini"] = "Output-Form: Statistic\n";
        platform.files["/etc/Prtg_Path.Txt"] = "/opt/prtg";
        if (c.pathFileFindsIt) platform.files[viaPathFile + "/ludmark"] = "";
        platform.files[viaPathFile + "/Ludmark.Ini"] = "Output-Form: Statistic\n";
        Reporter reporter{platform};
        SensorPaths paths;
        paths.startDirectory = platform.currentDir;

        // The return value must agree with whether a home directory was set.
        EXPECT_EQ(findHomeDir(platform, reporter, paths), !c.homeDir.empty());
        EXPECT_EQ(paths.homeDir, c.homeDir);
        if (c.homeDir.empty()) {
            // The path file exists but no candidate holds the program, so the error is 1004 and
            // not 1002.
            EXPECT_EQ(platform.output.str(), xmlEarlyError("Error 1004: Invalid Starting-Path -"));
            continue;
        }
        reportChannel(reporter, "A", "1", "");
        EXPECT_TRUE(platform.output.str().starts_with(c.format)) << platform.output.str();
    }
}

// On Windows the program's folder is not consulted, so the program lying there still ends in 1002
// when the path file is missing.
TEST(HomeDir, OnWindowsTheProgramsFolderIsNoHomeDirectory) {
    Discovery run;
    run.platform.programDir = "C:\\Tools\\Ludmark";
    run.putProgramIn("C:\\Tools\\Ludmark");
    EXPECT_FALSE(run.find());
    EXPECT_EQ(run.output(), xmlEarlyError("Error 1002: File \"C:\\Prtg_Path.Txt\" not found"));
}

// What isHomeDir relies on at run time: the system's existence test sees files, not directories.
TEST(HomeDirSystemPlatform, FileExistsIsTrueOnlyForRegularFiles) {
    // The process id keeps concurrent runs of this test from sharing one directory.
    const auto directory = std::filesystem::temp_directory_path() /
                           ("ludmark-home-dir-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory / "AsDirectory");
    std::ofstream(directory / "Plant.Prf") << "IP-Addr....: 192.0.2.10\n";

    const auto platform = makeSystemPlatform();
    EXPECT_TRUE(platform->fileExists((directory / "Plant.Prf").string()));
    EXPECT_FALSE(platform->fileExists((directory / "AsDirectory").string()));
    EXPECT_FALSE(platform->fileExists((directory / "Missing.Prf").string()));
    // The directory itself, like any directory, is not a file.
    EXPECT_FALSE(platform->fileExists(directory.string()));

    const std::string programFile = platform->programFileName();
    // The running test binary lies in its own folder, so that folder qualifies.
    EXPECT_TRUE(isHomeDir(*platform, platform->programDirectory()))
        << "the folder of the running program holds it";
    EXPECT_FALSE(isHomeDir(*platform, directory.string()));
    // An empty file carrying the program's name is enough to make the directory qualify, since
    // only existence is tested.
    std::ofstream(directory / programFile) << "";
    EXPECT_TRUE(isHomeDir(*platform, directory.string()));

    // Removes the temporary tree, including the copy named after the program.
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace ludmark
