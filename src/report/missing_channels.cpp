#include "report/missing_channels.h"

#include <numeric>

#include "base/text.h"

namespace ludmark {
namespace {

const std::string missingWord = " / missing ";

struct ReasonGroup {
    const std::string* reason = nullptr;
    std::vector<std::string> names;  // each "'Name' ADDRESS"
};

std::vector<ReasonGroup> groupByReason(const std::vector<MissingChannel>& missing) {
    std::vector<ReasonGroup> groups;
    for (const MissingChannel& left : missing) {
        auto group = groups.begin();
        while (group != groups.end() && *group->reason != left.reason) ++group;
        if (group == groups.end()) group = groups.insert(groups.end(), {&left.reason, {}});
        const std::string address = channelAddress(*left.channel);
        group->names.push_back("'" + left.channel->name + "'" + (address.empty() ? "" : " " + address));
    }
    return groups;
}

// The group's text naming its first `shown` channels.
std::string groupText(const ReasonGroup& group, size_t shown) {
    const std::string rest = integerToText(static_cast<int64_t>(group.names.size() - shown));
    if (shown == 0) return missingWord + rest + " channels: " + *group.reason;
    std::string text = missingWord;
    for (size_t i = 0; i < shown; ++i) text += (i == 0 ? "" : ", ") + group.names[i];
    if (shown < group.names.size()) text += " and " + rest + " more";
    return text + ": " + *group.reason;
}

}  // namespace

std::string missingChannelsText(const std::vector<MissingChannel>& missing, size_t room) {
    const std::vector<ReasonGroup> groups = groupByReason(missing);
    std::vector<size_t> least(groups.size());  // each group's text with no name shown
    for (size_t g = 0; g < groups.size(); ++g) least[g] = groupText(groups[g], 0).size();

    std::string text;
    for (size_t g = 0; g < groups.size(); ++g) {
        const size_t later = std::accumulate(least.begin() + static_cast<std::ptrdiff_t>(g + 1),
                                             least.end(), size_t{0});
        const size_t budget = room > text.size() + later ? room - text.size() - later : 0;
        size_t shown = groups[g].names.size();
        while (shown > 0 && groupText(groups[g], shown).size() > budget) --shown;
        text += groupText(groups[g], shown);
    }
    return text;
}

}  // namespace ludmark
