#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <iterator>

#include "platform/platform_common.h"

namespace ludmark {
namespace {

// Writes through a file descriptor; closing it releases the file's lock.
class DescriptorBuffer : public SystemFileBuffer {
public:
    explicit DescriptorBuffer(int descriptor) : descriptor_(descriptor) {}
    ~DescriptorBuffer() override {
        sync();
        close(descriptor_);
    }

private:
    bool writeAll(const char* bytes, size_t size) override {
        while (size > 0) {
            const ssize_t written = write(descriptor_, bytes, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }

    int descriptor_;
};

// Each of the standard descriptors 0, 1 and 2 that is closed gets the null device: otherwise
// the next file opened would take its number, and the result document would land in it.
void fillClosedStandardDescriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number is this one.
            open("/dev/null", O_RDWR);
        }
    }
}

// The running program's file as the system resolved it, every symbolic link followed; empty when
// /proc is not there.
std::string programPath() {
    std::string buffer(4096, '\0');
    ssize_t length = 0;
    while ((length = readlink("/proc/self/exe", buffer.data(), buffer.size())) ==
           static_cast<ssize_t>(buffer.size())) {
        buffer.resize(buffer.size() * 2);
    }
    if (length <= 0) return {};
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

class PosixPlatform : public StandardPlatform {
public:
    PosixPlatform() { fillClosedStandardDescriptors(); }

    std::string currentDirectory() override {
        std::string buffer(4096, '\0');
        while (getcwd(buffer.data(), buffer.size()) == nullptr) {
            if (errno != ERANGE) return {};
            buffer.resize(buffer.size() * 2);
        }
        return buffer.c_str();
    }

    std::string standardInputText() override {
        if (isatty(STDIN_FILENO)) return {};
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    }

    std::string programFileName() override {
        const std::string path = programPath();
        return path.substr(path.rfind('/') + 1);
    }

    std::string programDirectory() override {
        const std::string path = programPath();
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return {};
        return slash == 0 ? "/" : path.substr(0, slash);
    }

    SystemKind systemKind() const override { return SystemKind::Posix; }
    bool pingsBeforeConnecting() const override { return false; }

    bool fileExists(const std::string& path) override {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    std::unique_ptr<std::ostream> openExclusiveForWriting(const std::string& path,
                                                          int lockWaitMilliseconds) override {
        // No following of a symbolic link, and no waiting for a FIFO's reader.
        const int descriptor =
            open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (descriptor < 0) return nullptr;
        auto buffer = std::make_unique<DescriptorBuffer>(descriptor);

        struct stat info {};
        if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
            return nullptr;
        }
        // flock's lock belongs to this open file; the system drops it when the process ends.
        const bool locked = retryFor(lockWaitMilliseconds, [descriptor] {
            return flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        });
        if (!locked || ftruncate(descriptor, 0) != 0) return nullptr;
        return streamOwning(std::move(buffer));
    }

    TimeOfDay localTime() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return {local.tm_hour, local.tm_min, local.tm_sec};
    }

    LocalDateTime localDateTime() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1'000'000)};
    }
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace ludmark
