#pragma once
// The channel line of a profile: the text after "Channel....: ",
//   <address>[:<type>] '<name>' [<unit>] [scale=<f>] [offset=<f>] [warn=<lo>..<hi>]
//   [error=<lo>..<hi>] [ok=0|1|'<text>'] [lookup=<id>] [id=<n>]
// parts separated by blanks, the address in absolute S7 or LOGO! notation in either case. A
// control character in the name (a tab included) is taken as a blank. The address may instead
// be a symbol of the PLC program's exported sources (`"Tank".Level`, `"Line 2".Pumps[3].Running`,
// `"Start button"`), which a resolver turns into an absolute address with its type; its
// channel's name then defaults to the symbol as written.
// A text (CHAR, WCHAR,
// STRING[n], WSTRING[n]) takes no unit and no setting but ok= and id=; a point in time (DATE,
// DT, DTL, LDT) is its age in seconds, unit "s", and takes limits but no scale or offset.

#include <functional>
#include <string>
#include <string_view>

#include "values/value_channel.h"

namespace ludmark {

// Turns a symbol as written into the absolute address and type a channel line takes
// ("DB10.DBD4:REAL"), or, for a PLC that is read by name, into the type alone (":REAL"), the
// symbol then being the channel's address; false with `failure` saying why.
using SymbolResolver =
    std::function<bool(std::string_view symbol, std::string& address, std::string& failure)>;

// Fills `channel` from the line's text; false, with `failure` naming the word that failed
// (e.g. `unknown type "REEL"`), when the text cannot be understood. An address that begins
// with a double quote, or (given a resolver) is no absolute address, is a symbol: without a
// resolver, one that begins with a double quote fails.
bool parseChannelLine(std::string_view text, ValueChannel& channel, std::string& failure,
                      const SymbolResolver& resolveSymbol = {});

}  // namespace ludmark
