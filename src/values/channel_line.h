#pragma once
// The channel line of a profile: the text after "Channel....: ",
//   <address>[:<type>] '<name>' [<unit>] [scale=<f>] [offset=<f>] [warn=<lo>..<hi>]
//   [error=<lo>..<hi>] [ok=0|1|'<text>'] [lookup=<id>] [id=<n>]
// parts separated by blanks, the address in absolute S7 or LOGO! notation in either case. A
// control character in the name (a tab included) is taken as a blank. A text (CHAR, WCHAR,
// STRING[n], WSTRING[n]) takes no unit and no setting but ok= and id=; a point in time (DATE,
// DT, DTL, LDT) is its age in seconds, unit "s", and takes limits but no scale or offset.

#include <string>
#include <string_view>

#include "values/value_channel.h"

namespace ludmark {

// Fills `channel` from the line's text; false, with `failure` naming the word that failed
// (e.g. `unknown type "REEL"`), when the text cannot be understood.
bool parseChannelLine(std::string_view text, ValueChannel& channel, std::string& failure);

}  // namespace ludmark
