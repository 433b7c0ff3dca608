// The Context lines: one "ConText." line for each channel, its value, then its name and unit.

#include "report/line_format.h"

namespace ludmark {
namespace {

using namespace std::string_view_literals;

class ContextFormat final : public LineFormat {
public:
    using LineFormat::LineFormat;

protected:
    void appendChannel(std::string& out, const ReportedChannel& channel) override {
        const std::string_view unit = channel.unit.empty() ? "#"sv : channel.unit;
        out.append("ConText."sv).append(channelLineName(channel.name)).append(" "sv);
        out.append(channel.value).append(", <"sv).append(channel.name).append(" ("sv);
        out.append(unit).append(")>\r\n"sv);
    }
};

}  // namespace

std::unique_ptr<OutputFormat> makeContextFormat(std::ostream& out) {
    return std::make_unique<ContextFormat>(out);
}

}  // namespace ludmark
