#pragma once
// Everything the sensor asks of the operating system. One implementation per platform
// (platform_posix.cpp, platform_win32.cpp, picked by CMake) and a fake for in-process tests.

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace ludmark {

// The operating systems whose rules for paths and files the sensor follows.
enum class SystemKind { Windows, Posix };

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A reading of the local wall clock with its date.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // The process's current directory, as the operating system reports it.
    virtual std::string currentDirectory() = 0;
    // The file name the program was started as (Ludmark.exe, ludmark).
    virtual std::string programFileName() = 0;
    // The folder the running program's file lies in, symbolic links followed, without a
    // trailing separator (but "/" for the root); empty when the system cannot tell.
    virtual std::string programDirectory() = 0;
    // The system the program runs on.
    virtual SystemKind systemKind() const = 0;
    // The separator used to compose paths: '\' on Windows, '/' elsewhere.
    char pathSeparator() const { return systemKind() == SystemKind::Windows ? '\\' : '/'; }
    // Whether Snap7 pings a PLC before it connects: on Windows only, where a ping time-out of 0
    // skips the ping; elsewhere the same parameter is the connect time-out.
    virtual bool pingsBeforeConnecting() const = 0;

    // True only for an existing regular file, never for a directory.
    virtual bool fileExists(const std::string& path) = 0;
    // A stream for reading; null when the file cannot be opened.
    virtual std::unique_ptr<std::istream> openForReading(const std::string& path) = 0;
    // Opens a file of the run's own for writing, creating it if need be: never through a
    // symbolic link, never waiting on a FIFO or device, and only a regular file with no second
    // link. Takes an exclusive lock on it, waiting at most `lockWaitMilliseconds`, and only then
    // empties it. Null when any of that fails. The lock lasts until the stream is destroyed, or
    // until the process ends however it ends; each flush hands the written bytes to the system.
    virtual std::unique_ptr<std::ostream> openExclusiveForWriting(const std::string& path,
                                                                  int lockWaitMilliseconds) = 0;

    // Standard output, in binary mode, so that a written CR LF arrives as it is.
    virtual std::ostream& standardOutput() = 0;
    // Standard input's whole text, up to its end; empty when it is a terminal, whose end nobody
    // would type.
    virtual std::string standardInputText() = 0;
    virtual TimeOfDay localTime() = 0;
    // The local date and time to the millisecond.
    virtual LocalDateTime localDateTime() = 0;
    virtual void sleepMilliseconds(int milliseconds) = 0;
    // Milliseconds on a clock that only goes forward, from an arbitrary start: for how long a
    // step took, whatever the time of day does meanwhile.
    virtual int64_t steadyMilliseconds() = 0;
};

// `name` in `folder`, joined by the platform's separator.
std::string pathIn(const Platform& platform, const std::string& folder, std::string_view name);

// The platform the program runs on; created once, by main.
std::unique_ptr<Platform> makeSystemPlatform();

}  // namespace ludmark
