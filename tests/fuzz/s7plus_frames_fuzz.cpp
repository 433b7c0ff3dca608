// A CPU's byte stream of S7CommPlus frames, cut into pieces of the sizes the input's first byte
// chooses, fed to the reassembly with small bounds: it never crashes, stays within its bounds,
// takes nothing after a break, and each message it gives is framed again and joined to itself.

#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "plc/s7commplus/framing.h"

using namespace ludmark::s7plus;

namespace {

constexpr ReassemblyLimits limits{4096, 16};

void requireRoundTrip(const Message& message) {
    Reassembly again(limits);
    TransportError error;
    // Fragments of this size keep any message the limits allow within them.
    for (const auto& frame :
         messageFrames(message, limits.largestMessage / limits.mostFragments)) {
        ludmark::fuzzing::require(again.add(frame, error), "a message framed again breaks: " +
                                                               error.text);
    }
    Message joined;
    ludmark::fuzzing::require(again.next(joined) && joined.version == message.version &&
                                  joined.data == message.data,
                              "a message framed again is another message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = data[0] % 32 + 1;
    const std::span<const uint8_t> stream(data + 1, size - 1);
    Reassembly reassembly(limits);
    TransportError error;
    bool broken = false;
    for (size_t at = 0; at < stream.size(); at += piece) {
        const bool taken = reassembly.add(stream.subspan(at, std::min(piece, stream.size() - at)),
                                          error);
        ludmark::fuzzing::require(!(broken && taken), "bytes taken after the stream broke");
        if (!taken) {
            ludmark::fuzzing::require(error.fault == TransportFault::Malformed ||
                                          error.fault == TransportFault::TooLarge,
                                      "a break of another kind: " + error.text);
            broken = true;
        }
        Message message;
        while (reassembly.next(message)) {
            ludmark::fuzzing::require(!message.data.empty() &&
                                          message.data.size() <= limits.largestMessage,
                                      "a message of " + std::to_string(message.data.size()) +
                                          " bytes");
            if (message.version != systemEventVersion) requireRoundTrip(message);
        }
    }
    return 0;
}
