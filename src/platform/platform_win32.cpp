#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "platform/platform_common.h"

namespace ludmark {
namespace {

class Win32Platform : public StandardPlatform {
public:
    Win32Platform() {
        // Lines end in CR LF already; text mode would turn each LF into a second CR.
        std::cout.flush();
        _setmode(_fileno(stdout), _O_BINARY);
    }

    std::string currentDirectory() override {
        const DWORD length = GetCurrentDirectoryA(0, nullptr);
        if (length == 0) return {};
        std::string buffer(length, '\0');
        const DWORD written = GetCurrentDirectoryA(length, buffer.data());
        buffer.resize(written);
        return buffer;
    }

    std::string programFileName() override {
        std::string buffer(MAX_PATH, '\0');
        DWORD length = 0;
        while ((length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) ==
               buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        buffer.resize(length);
        return buffer.substr(buffer.find_last_of("\\/") + 1);
    }

    char pathSeparator() const override { return '\\'; }

    bool fileExists(const std::string& path) override {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    TimeOfDay localTime() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_s(&local, &now);
        return {local.tm_hour, local.tm_min, local.tm_sec};
    }
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<Win32Platform>(); }

}  // namespace ludmark
