// The progress line on a terminal's standard error.
#include "progress.h"

#include "escaped_controls.h"
#include "outcomes.h"

#include <unistd.h>

#include <cstdio>

namespace {

// Short cycles show nothing; a long one is redrawn as items end, a few
// times a second at most, and every second while one is in flight.
const auto showAfter = std::chrono::seconds(1);
const auto redrawEvery = std::chrono::milliseconds(200);
const auto tickEvery = std::chrono::seconds(1);

}  // namespace

Progress::Progress(bool enabled) : enabled_(enabled && ::isatty(STDERR_FILENO))
{
    if (enabled_) ticker_ = std::thread([this] { tick(); });
}

Progress::~Progress()
{
    if (!ticker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    ticker_.join();
}

void Progress::start(const QStringList& names)
{
    std::lock_guard<std::mutex> lock(mutex_);
    names_ = names;
    done_ = current_ = exchanges_ = 0;
    writing_ = false;
    start_ = Clock::now();
    running_ = true;
}

void Progress::line(const virel_stand_in::LogLine& line, bool echoed)
{
    if (!enabled_ && !echoed) return;  // nothing to show, and no ticker to share with
    std::lock_guard<std::mutex> lock(mutex_);
    if (echoed) {
        erase();
        std::fprintf(stderr, "[%s] %s\n", virel_stand_in::levelName(line.level),
                     line.text.toUtf8().constData());
    }
    if (!enabled_) return;
    // The item in flight: a write cycle names each; a read cycle's are its
    // exchanges in turn.
    if (line.text.startsWith(QLatin1String("Writing/Reading REST API "))) {
        if (!writing_) current_ = exchanges_;
        ++exchanges_;
    } else if (int index = 0; nextItemLine(line.text, index)) {
        writing_ = true;
        current_ = index;
    }
    if (line.text.startsWith(QLatin1String("Result: ")) && done_ < names_.size()) ++done_;
    if (line.at - start_ < showAfter || (shown_ && line.at - drawn_ < redrawEvery)) return;
    draw(line.at);
}

void Progress::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    erase();
}

void Progress::draw(Clock::time_point now)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start_);
    const QString name = escapedControls(names_.value(current_));
    std::fprintf(stderr, "\r\033[Kitem %d of %d (%s), %lld s", current_ + 1,
                 static_cast<int>(names_.size()), name.toUtf8().constData(),
                 static_cast<long long>(elapsed.count()));
    std::fflush(stderr);
    shown_ = true;
    drawn_ = now;
}

void Progress::erase()
{
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

void Progress::tick()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, tickEvery);
        const Clock::time_point now = Clock::now();
        if (running_ && !stopping_ && now - start_ >= showAfter && now - drawn_ >= tickEvery)
            draw(now);
    }
}
