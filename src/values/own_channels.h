#pragma once
// The channels a run reports itself, before its value channels.

#include <string_view>

namespace ludmark {

// Their names: a range read's two and a whole block's two, which no value channel may take, and a
// Values run's two, which no value channel of a Values run may take.
inline constexpr std::string_view startChannelName = "Start at position";
inline constexpr std::string_view countChannelName = "Data-Bytes read";
inline constexpr std::string_view blockChannelName = "DBase-Record";
inline constexpr std::string_view blockSizeChannelName = "DataBase-Size";
inline constexpr std::string_view valuesReadChannelName = "Values read";
inline constexpr std::string_view readTimeChannelName = "Read time";
// The CPU's mode, reported after a read's own channels where the run checks it, with the PRTG
// lookup that ships with the sensor: 1 RUN, 2 STARTUP, 3 HOLD, 0 STOP.
inline constexpr std::string_view cpuStateChannelName = "CPU state";
inline constexpr std::string_view cpuStateLookup = "ludmark.cpustate";
// A Status run's first channel: how many of the lists it asks for the CPU answered.
inline constexpr std::string_view listsReadChannelName = "Lists read";
// The unit of the run's own channels that count bytes.
inline constexpr std::string_view bytesUnit = "Bytes";
// The unit of the run's own channel that counts milliseconds.
inline constexpr std::string_view millisecondsUnit = "ms";

// A channel the run reports itself: its name and its unit (empty: none).
struct OwnChannel {
    std::string_view name;
    std::string_view unit;
};
inline constexpr OwnChannel ownChannels[] = {{startChannelName, ""},
                                             {countChannelName, bytesUnit},
                                             {blockChannelName, ""},
                                             {blockSizeChannelName, bytesUnit}};
inline constexpr OwnChannel valuesChannels[] = {{valuesReadChannelName, ""},
                                                {readTimeChannelName, millisecondsUnit},
                                                {cpuStateChannelName, ""}};

}  // namespace ludmark
