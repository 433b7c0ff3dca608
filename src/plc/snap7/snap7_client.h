#pragma once
// The Snap7 library behind the neutral PLC client: all that the rest of the program may use of
// this folder. Nothing outside it includes snap7.h or knows Snap7's result codes, telegram
// sizes or function names.

#include <memory>

#include "plc/plc_client.h"

namespace ludmark {

// A client on its own Snap7 handle. `pingsBeforeConnecting`: whether the library pings the PLC
// before it connects (on Windows), so that a profile's Ping=off can skip it.
std::unique_ptr<PlcClient> makeSnap7Client(bool pingsBeforeConnecting);

}  // namespace ludmark
