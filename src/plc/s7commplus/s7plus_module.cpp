// The S7CommPlus client as the module the program loads for a profile that asks for it: its one
// entry point makes a client, which the program owns and destroys through PlcClient.

#include "plc/s7commplus/s7plus_client.h"

extern "C" __attribute__((visibility("default"))) ludmark::PlcClient* ludmarkS7CommPlusClient() {
    return ludmark::makeS7CommPlusClient().release();
}
