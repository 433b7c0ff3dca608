#include "platform/platform_common.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

namespace ludmark {

std::unique_ptr<std::istream> StandardPlatform::openForReading(const std::string& path) {
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!file->is_open()) return nullptr;
    return file;
}

std::unique_ptr<std::ostream> StandardPlatform::createForWriting(const std::string& path) {
    auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!file->is_open()) return nullptr;
    return file;
}

std::ostream& StandardPlatform::standardOutput() { return std::cout; }

void StandardPlatform::sleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace ludmark
