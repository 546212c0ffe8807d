// One progress line on a terminal while a long cycle runs: the data item in
// flight, of n, and the time so far, updated in place on standard error
// every second (a stalled item is no silent minute) and as items end, and
// cleared before anything else is written there.
#pragma once

#include "virel_stand_in.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class Progress {
public:
    // Shown only when `enabled` and standard error is a terminal.
    explicit Progress(bool enabled);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A cycle over data items of these names begins.
    void start(const QStringList& names);
    // Each log line of the cycle, as the host receives it; echoed when
    // `echoed`, with the progress line out of its way.
    void line(const virel_stand_in::LogLine& line, bool echoed);
    // The cycle ended: the line goes.
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    void draw(Clock::time_point now);  // with mutex_ held
    void erase();                      // with mutex_ held
    void tick();

    const bool enabled_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false, stopping_ = false, shown_ = false, writing_ = false;
    QStringList names_;
    int done_ = 0, current_ = 0, exchanges_ = 0;
    Clock::time_point start_, drawn_;
    std::thread ticker_;
};
