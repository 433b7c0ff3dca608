#pragma once
// An in-memory Windows-like platform for in-process tests: files and directories in maps, a
// settable current directory and clock, a sleep that records instead of sleeping and moves the
// clock on, and standard output captured in a string. It records which files were opened, in
// order.

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ludmark::testing {

class FakePlatform : public Platform {
public:
    std::string currentDir = "C:\\Sensors";
    std::string programFile = "Ludmark.exe";
    std::string programDir;                       // empty: the system cannot tell
    std::map<std::string, std::string> files;     // path -> contents
    std::set<std::string> directories;            // paths that exist as directories
    std::set<std::string> unreadable;             // files that exist but cannot be opened
    std::set<std::string> uncreatable;            // files that cannot be created for writing
    // The clock's time until a sleep moves it on.
    static constexpr TimeOfDay startTime{12, 34, 56};
    TimeOfDay clock = startTime;
    // The local date and time a run measures a LOGO!'s points in time against.
    LocalDateTime dateTime{2026, 12, 16, 12, 34, 56, 0};
    std::vector<int> sleeps;                      // every sleep requested, in milliseconds
    // The steady clock, moved on by every sleep and by each look at it by this step.
    int64_t steadyClock = 1000;
    int64_t steadyStep = 0;
    bool pingsFirst = true;                       // as Snap7 on Windows
    std::vector<std::string> filesOpened;         // every openForReading, in order
    std::ostringstream output;

    // Contents written to a file opened through openExclusiveForWriting (flushed or not).
    std::string written(const std::string& path) const {
        const auto found = created_.find(path);
        return found == created_.end() ? std::string() : found->second->str();
    }
    bool wasCreated(const std::string& path) const { return created_.count(path) != 0; }

    std::string currentDirectory() override { return currentDir; }
    std::string programFileName() override { return programFile; }
    std::string programDirectory() override { return programDir; }
    SystemKind systemKind() const override { return SystemKind::Windows; }
    bool pingsBeforeConnecting() const override { return pingsFirst; }
    bool fileExists(const std::string& path) override { return files.count(path) != 0; }

    std::unique_ptr<std::istream> openForReading(const std::string& path) override {
        filesOpened.push_back(path);
        const auto found = files.find(path);
        if (found == files.end() || unreadable.count(path)) return nullptr;
        return std::make_unique<std::istringstream>(found->second);
    }

    std::unique_ptr<std::ostream> openExclusiveForWriting(const std::string& path, int) override {
        if (uncreatable.count(path) || directories.count(path)) return nullptr;
        auto stream = std::make_shared<std::ostringstream>();
        created_[path] = stream;
        keepAlive_.push_back(stream);  // an earlier stream of the same path may still be in use
        return std::make_unique<std::ostream>(stream->rdbuf());
    }

    std::ostream& standardOutput() override { return output; }
    std::string standardInputText() override { return {}; }
    TimeOfDay localTime() override { return clock; }
    LocalDateTime localDateTime() override { return dateTime; }
    // Moves the clock on as a real one goes on while the program sleeps: across minutes, hours
    // and midnight, its milliseconds kept for the next sleep.
    void sleepMilliseconds(int milliseconds) override {
        sleeps.push_back(milliseconds);
        steadyClock += milliseconds;
        const int elapsed = milliseconds_ + milliseconds;
        milliseconds_ = elapsed % 1000;
        constexpr int secondsPerDay = 24 * 60 * 60;
        const int second =
            ((clock.hour * 60 + clock.minute) * 60 + clock.second + elapsed / 1000) % secondsPerDay;
        clock = {second / 3600, second / 60 % 60, second % 60};
    }
    int64_t steadyMilliseconds() override {
        steadyClock += steadyStep;
        return steadyClock;
    }

private:
    int milliseconds_ = 0;  // the clock's milliseconds past its second
    std::map<std::string, std::shared_ptr<std::ostringstream>> created_;
    std::vector<std::shared_ptr<std::ostringstream>> keepAlive_;
};

}  // namespace ludmark::testing
