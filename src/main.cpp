// Entry point: creates the platform, the PLC client factory and the RunState, performs the run
// and turns a failure that no stage caught into the diagnostic and exit status 1.

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/failures.h"
#include "platform/platform.h"
#include "plc/ts7_client.h"
#include "run/run_state.h"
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
    ludmark::RunState state(*platform, [] { return std::make_unique<ludmark::TS7Client>(); });
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    try {
        ludmark::runSensor(state, arguments);
    } catch (const ludmark::SensorFailure& failure) {
        const auto& where = failure.where();
        writeDiagnostic(failure.kind(), platform->programFileName(),
                        std::string(" at ") + where.file_name() + ":" + std::to_string(where.line()),
                        failure.what());
        return 1;
    } catch (const std::exception& failure) {
        writeDiagnostic("Failure", platform->programFileName(), "", failure.what());
        return 1;
    }
    return 0;
}
