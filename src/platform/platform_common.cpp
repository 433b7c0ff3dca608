#include "platform/platform_common.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

namespace ludmark {
namespace {

// Large enough that a whole data block's dump leaves in a few writes.
constexpr size_t fileBufferSize = 64 * 1024;
constexpr auto retryPause = std::chrono::milliseconds(20);

class OwningStream : public std::ostream {
public:
    explicit OwningStream(std::unique_ptr<std::streambuf> buffer)
        : std::ostream(buffer.get()), buffer_(std::move(buffer)) {}

private:
    std::unique_ptr<std::streambuf> buffer_;
};

}  // namespace

std::string pathIn(const Platform& platform, const std::string& folder, std::string_view name) {
    std::string path = folder;
    path += platform.pathSeparator();
    path += name;
    return path;
}

std::unique_ptr<std::istream> StandardPlatform::openForReading(const std::string& path) {
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!file->is_open()) return nullptr;
    return file;
}

std::ostream& StandardPlatform::standardOutput() { return std::cout; }

void StandardPlatform::sleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t StandardPlatform::steadyMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

SystemFileBuffer::SystemFileBuffer() : buffer_(fileBufferSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

SystemFileBuffer::int_type SystemFileBuffer::overflow(int_type c) {
    if (sync() != 0) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int SystemFileBuffer::sync() {
    const size_t size = static_cast<size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return size == 0 || writeAll(buffer_.data(), size) ? 0 : -1;
}

std::unique_ptr<std::ostream> streamOwning(std::unique_ptr<std::streambuf> buffer) {
    return std::make_unique<OwningStream>(std::move(buffer));
}

bool retryFor(int milliseconds, const std::function<bool()>& attempt) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!attempt()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(retryPause);
    }
    return true;
}

}  // namespace ludmark
