// The Statistic lines: for each channel a "Message." line naming it with its unit and a
// "Statistic." line with its value, then an empty line.

#include "report/line_format.h"

namespace ludmark {
namespace {

using namespace std::string_view_literals;

// Statistic hosts take at most this many channels; later ones are left out.
constexpr int32_t statisticChannelLimit = 10;

class StatisticFormat final : public LineFormat {
public:
    using LineFormat::LineFormat;

protected:
    void appendChannel(std::string& out, const ReportedChannel& channel) override {
        if (channel.number > statisticChannelLimit) return;
        const std::string lineName = channelLineName(channel.name);
        const std::string_view unit = channel.unit.empty() ? "#"sv : channel.unit;
        out.append("Message."sv).append(lineName).append(": "sv).append(channel.name);
        out.append(" ("sv).append(unit).append(")\r\n"sv);
        out.append("Statistic."sv).append(lineName).append(": "sv).append(channel.value);
        out += "\r\n\r\n"sv;
    }
};

}  // namespace

std::unique_ptr<OutputFormat> makeStatisticFormat(std::ostream& out) {
    return std::make_unique<StatisticFormat>(out);
}

}  // namespace ludmark
