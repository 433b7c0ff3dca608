#pragma once
// The channel line of a profile: the text after "Channel....: ",
//   <address>[:<type>] '<name>' [<unit>] [scale=<f>] [offset=<f>] [warn=<lo>..<hi>]
//   [error=<lo>..<hi>] [ok=0|1] [lookup=<id>] [id=<n>]
// parts separated by blanks, the address in absolute S7 or LOGO! notation in either case. A
// control character in the name (a tab included) is taken as a blank.

#include <string>
#include <string_view>

#include "values/value_channel.h"

namespace ludmark {

// Fills `channel` from the line's text; false, with `failure` naming the word that failed
// (e.g. `unknown type "REEL"`), when the text cannot be understood.
bool parseChannelLine(std::string_view text, ValueChannel& channel, std::string& failure);

}  // namespace ludmark
