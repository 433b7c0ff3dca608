#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <iterator>

#include "platform/platform_common.h"

namespace ludmark {
namespace {

// The whole file, however long it grows: the range a lock covers.
constexpr DWORD wholeFileLow = MAXDWORD;
constexpr DWORD wholeFileHigh = MAXDWORD;

// Writes through a file handle; unlocks and closes it when destroyed.
class HandleBuffer : public SystemFileBuffer {
public:
    explicit HandleBuffer(HANDLE handle) : handle_(handle) {}
    ~HandleBuffer() override {
        sync();
        OVERLAPPED start{};
        UnlockFileEx(handle_, 0, wholeFileLow, wholeFileHigh, &start);
        CloseHandle(handle_);
    }

private:
    bool writeAll(const char* bytes, size_t size) override {
        while (size > 0) {
            DWORD written = 0;
            const DWORD part = static_cast<DWORD>(std::min<size_t>(size, MAXDWORD));
            if (!WriteFile(handle_, bytes, part, &written, nullptr) || written == 0) return false;
            bytes += written;
            size -= written;
        }
        return true;
    }

    HANDLE handle_;
};

bool isPlainFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD notPlain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & notPlain) == 0 && info.nNumberOfLinks == 1;
}

// The running program's file, as the system loaded it.
std::string programPath() {
    std::string buffer(MAX_PATH, '\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) ==
           buffer.size()) {
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(length);
    return buffer;
}

class Win32Platform : public StandardPlatform {
public:
    Win32Platform() {
        // Lines end in CR LF already; text mode would turn each LF into a second CR.
        std::cout.flush();
        _setmode(_fileno(stdout), _O_BINARY);
    }

    std::string standardInputText() override {
        if (_isatty(_fileno(stdin))) return {};
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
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
        const std::string path = programPath();
        return path.substr(path.find_last_of("\\/") + 1);
    }

    std::string programDirectory() override {
        const std::string path = programPath();
        const size_t separator = path.find_last_of("\\/");
        return separator == std::string::npos ? std::string() : path.substr(0, separator);
    }

    SystemKind systemKind() const override { return SystemKind::Windows; }
    bool pingsBeforeConnecting() const override { return true; }

    bool fileExists(const std::string& path) override {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    std::unique_ptr<std::ostream> openExclusiveForWriting(const std::string& path,
                                                          int lockWaitMilliseconds) override {
        // A symbolic link or junction is opened as itself, and then refused as no plain file.
        // Others may open the file too, to wait for the lock.
        const HANDLE handle =
            CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return nullptr;
        auto buffer = std::make_unique<HandleBuffer>(handle);
        if (!isPlainFile(handle)) return nullptr;

        // The system drops the lock when the handle is closed, at the latest when the process ends.
        const bool locked = retryFor(lockWaitMilliseconds, [handle] {
            OVERLAPPED start{};
            return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                              wholeFileLow, wholeFileHigh, &start) != 0;
        });
        // Freshly opened, the file position is 0: that is where the file ends from now on.
        if (!locked || !SetEndOfFile(handle)) return nullptr;
        return streamOwning(std::move(buffer));
    }

    TimeOfDay localTime() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_s(&local, &now);
        return {local.tm_hour, local.tm_min, local.tm_sec};
    }

    LocalDateTime localDateTime() override {
        SYSTEMTIME local{};
        GetLocalTime(&local);
        return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                local.wMilliseconds};
    }
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<Win32Platform>(); }

}  // namespace ludmark
