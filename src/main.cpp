// Entry point: creates the platform, the reporter and the PLC session with its client factory,
// performs the run and turns its outcome into the exit status through the chosen output format.
// A failure that no stage caught gives the diagnostic on standard error and the format's exit
// status for it. --help and --version answer without a run. A command line without parameters
// takes them from standard input, split as a shell splits words: PRTG's Script v2 sensor hands
// its Parameters field over so.

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/failures.h"
#include "base/shell_words.h"
#include "platform/platform.h"
#include "plc/snap7/snap7_client.h"
#include "run/sensor_run.h"
#include "run/source_listing.h"

namespace {

// The S7CommPlus client, from the module beside the program: loaded only for a profile that
// asks for it, so that a classic run neither loads nor relocates OpenSSL. None on Windows yet,
// where TLS 1.3 is to come through SChannel.
std::unique_ptr<ludmark::PlcClient> makeS7PlusClient(ludmark::Platform& platform,
                                                     std::string& unavailable) {
#ifdef _WIN32
    (void)platform;
    unavailable = "on Windows yet: its TLS 1.3 comes through SChannel (Windows 11 and Windows "
                  "Server 2022 on), which a later version uses; read this CPU from a Linux "
                  "probe, or with SPS-Proto..: S7 where it permits PUT/GET";
    return nullptr;
#else
    constexpr const char* moduleName = "libludmark_s7commplus.so";
    const std::string path = ludmark::pathIn(platform, platform.programDirectory(), moduleName);
    // Never closed: the client's code must outlive the client, and the run ends soon after.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module != nullptr ? dlsym(module, "ludmarkS7CommPlusClient") : nullptr;
    if (entry == nullptr) {
        unavailable = std::string("here: ") + dlerror() + "; install " + moduleName +
                      " beside the program, as the package does, and OpenSSL 3 (libssl3)";
        return nullptr;
    }
    return std::unique_ptr<ludmark::PlcClient>(
        reinterpret_cast<ludmark::PlcClient* (*)()>(entry)());
#endif
}

void writeDiagnostic(const std::string& kind, const std::string& program, const std::string& location,
                     std::string message) {
    if (!message.ends_with('.')) message += '.';
    std::cerr << kind << " in " << program << location << ": " << message << std::endl;
}

// The usage for `program`, the name the program was started as.
std::string usage(const std::string& program) {
    return "Usage: " + program + " PROFILE AREA [Profiler.Prf]\n"
           "       " + program + " --help | --version\n"
           "       " + program + " --list SOURCE... [BLOCK NUMBER]\n"
           "       " + program + " --list PROFILE\n"
           "\n"
           "Reads one memory area of a Siemens S7 PLC or LOGO! through Snap7, as the profile\n"
           "PROFILE in the home directory describes the PLC, and writes the result for a\n"
           "monitoring host: PRTG's XML, or what Ludmark.Ini selects with Output-Form:\n"
           "Statistic, Context, Nagios, Checkmk, Json or PrtgScript. AREA is for example\n"
           "Inputs,Strt=0,No=8, DBase=10,Strt=0,No=16 or DataBase,DbNo=10. Profiler.Prf among\n"
           "the arguments writes the trace Profiler.Trc. Without arguments they are read from\n"
           "standard input (unless it is a terminal), split into words as a shell splits them.\n"
           "\n"
           "The home directory is the working directory when it holds the program; on Linux\n"
           "otherwise the program's own folder; then the folders below the base path that\n"
           "C:\\Prtg_Path.Txt (on Linux /etc/Prtg_Path.Txt) names.\n"
           "\n"
           "--list writes a channel line for every member of the data-block sources (.db, .udt,\n"
           "  .awl) and symbol tables (.sdf, .asc, .seq, .csv) exported from TIA Portal or STEP 7;\n"
           "  BLOCK NUMBER numbers a block its source names by name alone. --list PROFILE, for a\n"
           "  profile with SPS-Proto..: S7CommPlus, asks the CPU for its data blocks' members.\n"
           "  The README tells the rest.\n";
}

// --help or --version as the only argument: a profile cannot be named so.
bool answerOption(const std::vector<std::string>& arguments, ludmark::Platform& platform) {
    if (arguments.size() != 1) return false;
    std::ostream& out = platform.standardOutput();
    if (arguments.front() == "--help") {
        out << usage(platform.programFileName());
    } else if (arguments.front() == "--version") {
        out << ludmark::programName << " " << ludmark::programVersion << "\n";
    } else {
        return false;
    }
    out.flush();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    auto platform = ludmark::makeSystemPlatform();
    ludmark::Reporter reporter(*platform);
    ludmark::PlcSession session;
    session.makeClient = [&platform](ludmark::PlcProtocol protocol, std::string& unavailable) {
        return protocol == ludmark::PlcProtocol::S7
                   ? ludmark::makeSnap7Client(platform->pingsBeforeConnecting())
                   : makeS7PlusClient(*platform, unavailable);
    };
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (answerOption(arguments, *platform)) return 0;
    if (ludmark::isListCommand(arguments)) {
        return ludmark::listSources(*platform, session, arguments, std::cerr);
    }
    if (arguments.empty()) arguments = ludmark::shellWords(platform->standardInputText());
    try {
        const ludmark::RunOutcome outcome =
            ludmark::runSensor(*platform, reporter, session, arguments);
        return reporter.format->exitStatus(outcome);
    } catch (const ludmark::SensorFailure& failure) {
        const auto& where = failure.where();
        writeDiagnostic(failure.kind(), platform->programFileName(),
                        std::string(" at ") + where.file_name() + ":" + std::to_string(where.line()),
                        failure.what());
        return reporter.format->failure(failure.what());
    } catch (const std::exception& failure) {
        writeDiagnostic("Failure", platform->programFileName(), "", failure.what());
        return reporter.format->failure(failure.what());
    }
}
