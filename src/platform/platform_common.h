#pragma once
// What both operating systems do alike, through the C++ library: file streams, standard output,
// the blocking sleep and the (empty) message pump. Each platform file adds the rest.

#include "platform/platform.h"

namespace ludmark {

class StandardPlatform : public Platform {
public:
    std::unique_ptr<std::istream> openForReading(const std::string& path) override;
    std::unique_ptr<std::ostream> createForWriting(const std::string& path) override;
    std::ostream& standardOutput() override;
    void sleepMilliseconds(int milliseconds) override;
    void processMessages() override {}
};

}  // namespace ludmark
