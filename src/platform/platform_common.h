#pragma once
// File access that both operating systems share through the C++ library.

#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace ludmark {

std::unique_ptr<std::istream> openFileForReading(const std::string& path);
std::unique_ptr<std::ostream> createFileForWriting(const std::string& path);

}  // namespace ludmark
