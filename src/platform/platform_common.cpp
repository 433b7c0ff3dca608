#include "platform/platform_common.h"

#include <fstream>

namespace ludmark {

std::unique_ptr<std::istream> openFileForReading(const std::string& path) {
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!file->is_open()) return nullptr;
    return file;
}

std::unique_ptr<std::ostream> createFileForWriting(const std::string& path) {
    auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!file->is_open()) return nullptr;
    return file;
}

}  // namespace ludmark
