#pragma once
// What both operating systems do alike, through the C++ library: file streams, standard output,
// the blocking sleep, and the parts of a file written through the
// system's own calls. Each platform file adds the rest.

#include <functional>
#include <streambuf>
#include <vector>

#include "platform/platform.h"

namespace ludmark {

class StandardPlatform : public Platform {
public:
    std::unique_ptr<std::istream> openForReading(const std::string& path) override;
    std::ostream& standardOutput() override;
    void sleepMilliseconds(int milliseconds) override;
    int64_t steadyMilliseconds() override;
};

// Collects written bytes and hands them to the system on each flush and whenever the buffer is
// full. A platform derives from it for the handle it writes through; its destructor flushes and
// closes that handle.
class SystemFileBuffer : public std::streambuf {
public:
    SystemFileBuffer();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Writes all `size` bytes to the file; false when the system refuses.
    virtual bool writeAll(const char* bytes, size_t size) = 0;

    std::vector<char> buffer_;
};

// A stream that owns the buffer it writes into.
std::unique_ptr<std::ostream> streamOwning(std::unique_ptr<std::streambuf> buffer);

// Calls `attempt` until it succeeds or `milliseconds` have passed, pausing briefly between tries;
// whether it succeeded.
bool retryFor(int milliseconds, const std::function<bool()>& attempt);

}  // namespace ludmark
