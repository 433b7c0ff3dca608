#pragma once
// The S7CommPlus client behind the neutral PLC client: all that the rest of the program may use
// of this folder. It reads the members of a CPU's data blocks by name over TLS 1.3, optimized
// blocks included; nothing outside this folder knows the protocol or OpenSSL.

#include <memory>

#include "plc/plc_client.h"

namespace ludmark {

std::unique_ptr<PlcClient> makeS7CommPlusClient();

}  // namespace ludmark
