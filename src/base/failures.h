#pragma once
// The failures that no stage of a run foresees. No stage catches them (the one guarded call is
// the PLC clock read, which turns anything thrown inside it into Error 1008): they leave
// runSensor, and main turns them into the diagnostic on standard error and exit status 1.

#include <source_location>
#include <stdexcept>
#include <string>

namespace ludmark {

class SensorFailure : public std::runtime_error {
public:
    SensorFailure(const std::string& message, std::source_location where)
        : std::runtime_error(message), where_(where) {}
    virtual const char* kind() const = 0;
    const std::source_location& where() const { return where_; }

private:
    std::source_location where_;
};

// A text that should be an integer is none.
class ConversionError : public SensorFailure {
public:
    explicit ConversionError(const std::string& message,
                             std::source_location where = std::source_location::current())
        : SensorFailure(message, where) {}
    const char* kind() const override { return "ConversionError"; }
};

// A file or standard output could not be read or written.
class IoError : public SensorFailure {
public:
    explicit IoError(const std::string& message,
                     std::source_location where = std::source_location::current())
        : SensorFailure(message, where) {}
    const char* kind() const override { return "IoError"; }
};

}  // namespace ludmark
