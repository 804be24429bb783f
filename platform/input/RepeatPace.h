#pragma once

// How a desktop repeats a held key: the first repeat comes delay after the
// press, the next ones every interval. A desktop that runs a command at each
// repeat hands Trundo a stream of presses at this pace for one hold.

#include <chrono>

struct RepeatPace {
    std::chrono::milliseconds delay;
    std::chrono::milliseconds interval;
};
