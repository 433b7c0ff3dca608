// The Statistic lines: for each channel a "Message." line naming it with its unit and a
// "Statistic." line with its value, then an empty line. Its hosts take ten channels: the
// message says how many more the run reported.

#include "report/line_format.h"

#include "base/text.h"

namespace ludmark {
namespace {

using namespace std::string_view_literals;

// Statistic hosts take at most this many channels; later ones are left out.
constexpr int32_t statisticChannelLimit = 10;

class StatisticFormat final : public LineFormat {
public:
    using LineFormat::LineFormat;

    void message(const std::string& message) override {
        if (leftOut_ == 0) {
            LineFormat::message(message);
            return;
        }
        LineFormat::message(trimText(message) + " / " + std::to_string(leftOut_) +
                            (leftOut_ == 1 ? " channel" : " channels") +
                            " left out: Statistic shows the first " +
                            std::to_string(statisticChannelLimit));
    }

protected:
    void appendChannel(std::string& out, const ReportedChannel& channel) override {
        if (channel.number > statisticChannelLimit) {
            ++leftOut_;
            return;
        }
        const std::string lineName = channelLineName(channel.name);
        const std::string_view unit = channel.unit.empty() ? "#"sv : channel.unit;
        out.append("Message."sv).append(lineName).append(": "sv).append(channel.name);
        out.append(" ("sv).append(unit).append(")\r\n"sv);
        out.append("Statistic."sv).append(lineName).append(": "sv).append(channel.value);
        out += "\r\n\r\n"sv;
    }

private:
    int32_t leftOut_ = 0;
};

}  // namespace

std::unique_ptr<OutputFormat> makeStatisticFormat(std::ostream& out) {
    return std::make_unique<StatisticFormat>(out);
}

}  // namespace ludmark
