// One progress line on a terminal while a long cycle runs: items done of n
// and the time so far, updated in place on standard error and cleared
// before anything else is written there.
#pragma once

#include "virel_stand_in.h"

#include <chrono>

class Progress {
public:
    // Shown only when `enabled` and standard error is a terminal.
    explicit Progress(bool enabled);

    void start(int items);
    // Each log line of the cycle, as the host receives it; echoed when
    // `echoed`, with the progress line out of its way.
    void line(const virel_stand_in::LogLine& line, bool echoed);
    void clear();

private:
    bool enabled_;
    bool shown_ = false;
    int items_ = 0, done_ = 0;
    std::chrono::steady_clock::time_point start_, drawn_;
};
