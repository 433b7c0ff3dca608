#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cerrno>
#include <iostream>
#include <thread>

#include "platform/platform.h"
#include "platform/platform_common.h"

namespace ludmark {
namespace {

class PosixPlatform : public Platform {
public:
    std::string currentDirectory() override {
        std::string buffer(4096, '\0');
        while (getcwd(buffer.data(), buffer.size()) == nullptr) {
            if (errno != ERANGE) return {};
            buffer.resize(buffer.size() * 2);
        }
        return buffer.c_str();
    }

    std::string programFileName() override {
        std::string buffer(4096, '\0');
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0) return {};
        buffer.resize(static_cast<size_t>(length));
        return buffer.substr(buffer.rfind('/') + 1);
    }

    char pathSeparator() const override { return '/'; }
    std::string pathFile() const override { return "/etc/Prtg_Path.Txt"; }
    bool isBasePath(const std::string& text) const override {
        return text.find(':') != std::string::npos || text.starts_with("/");
    }

    bool fileExists(const std::string& path) override {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    std::unique_ptr<std::istream> openForReading(const std::string& path) override {
        return openFileForReading(path);
    }
    std::unique_ptr<std::ostream> createForWriting(const std::string& path) override {
        return createFileForWriting(path);
    }

    std::ostream& standardOutput() override { return std::cout; }
    TimeOfDay localTime() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return {local.tm_hour, local.tm_min, local.tm_sec};
    }
    void sleepMilliseconds(int milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    void processMessages() override {}
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace ludmark
