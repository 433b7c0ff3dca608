// ludmark-baseline: the least a program can do to read what the sensor reads. It makes the
// sensor's Snap7 calls in the sensor's order (connect, PDU queries, clock, read, disconnect) and
// nothing else: no files, no output. bench/run times the sensor against it.
//
//   ludmark-baseline ADDRESS inputs   8 bytes of the process inputs from byte 0 (Cli_EBRead)
//   ludmark-baseline ADDRESS db N     the whole data block N into a 65536-byte buffer (Cli_DBGet)
//   ludmark-baseline                  no work: process start-up with libsnap7.so loaded
//
// Rack 0, slot 2, connection type PG, as in the example profiles. It prints nothing; the exit
// status tells whether every checked call succeeded (0), a call failed (1) or the command line
// was wrong (2).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "snap7.h"

namespace {

constexpr int rack = 0;
constexpr int slot = 2;
constexpr uint16_t connectionTypePg = 1;
constexpr int inputBytes = 8;
constexpr int dataBlockCapacity = 65536;

uint8_t buffer[dataBlockCapacity];

// Runs one connection; the read is a whole data block when dbNumber is positive.
int readPlc(const char* address, int dbNumber) {
    S7Object client = Cli_Create();
    Cli_SetConnectionType(client, connectionTypePg);
    int code = Cli_ConnectTo(client, address, rack, slot);
    int connected = 0;
    Cli_GetConnected(client, &connected);
    if (code == 0 && connected != 0) {
        // The sensor asks twice: once for the requested, once for the negotiated length.
        int requested = 0;
        int negotiated = 0;
        Cli_GetPduLength(client, &requested, &negotiated);
        Cli_GetPduLength(client, &requested, &negotiated);
        std::tm clock{};
        Cli_GetPlcDateTime(client, &clock);
        if (dbNumber > 0) {
            int size = dataBlockCapacity;
            code = Cli_DBGet(client, dbNumber, buffer, &size);
        } else {
            code = Cli_EBRead(client, 0, inputBytes, buffer);
        }
        Cli_Disconnect(client);
    } else if (code == 0) {
        code = -1;
    }
    Cli_Destroy(&client);
    return code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return 0;
    if (argc == 3 && std::strcmp(argv[2], "inputs") == 0) return readPlc(argv[1], 0);
    if (argc == 4 && std::strcmp(argv[2], "db") == 0) {
        const int dbNumber = std::atoi(argv[3]);
        if (dbNumber > 0) return readPlc(argv[1], dbNumber);
    }
    return 2;
}
