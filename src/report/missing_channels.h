#pragma once
// The closing message's account of the value channels a run left out.

#include <cstddef>
#include <string>
#include <vector>

#include "report/output_format.h"

namespace ludmark {

// " / missing 'Name' ADDRESS, 'Other' ADDRESS: reason" for each reason, in the order the reasons
// first occur, so that a refusal shared by many channels, with its advice, is told once. Where
// the names would not leave the whole within `room` bytes, each reason keeps its first names and
// "and N more" (or "N channels" where not even one name fits), so that no reason is cut off.
// Empty when nothing is missing.
std::string missingChannelsText(const std::vector<MissingChannel>& missing, size_t room);

}  // namespace ludmark
