// Entry point: creates the platform, the reporter and the PLC session with its client factory,
// performs the run and turns its outcome into the exit status through the chosen output format.
// A failure that no stage caught gives the diagnostic on standard error and the format's exit
// status for it.

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/failures.h"
#include "platform/platform.h"
#include "plc/ts7_client.h"
#include "run/sensor_run.h"

namespace {

void writeDiagnostic(const std::string& kind, const std::string& program, const std::string& location,
                     std::string message) {
    if (!message.ends_with('.')) message += '.';
    std::cerr << kind << " in " << program << location << ": " << message << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    auto platform = ludmark::makeSystemPlatform();
    ludmark::Reporter reporter(*platform);
    ludmark::PlcSession session;
    session.makeClient = [] { return std::make_unique<ludmark::TS7Client>(); };
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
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
