#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/platform_common.h"

namespace ludmark {
namespace {

class PosixPlatform : public StandardPlatform {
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

    bool fileExists(const std::string& path) override {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    TimeOfDay localTime() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return {local.tm_hour, local.tm_min, local.tm_sec};
    }
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace ludmark
