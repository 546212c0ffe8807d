// The progress line on a terminal's standard error.
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

// Short cycles show nothing; a long one is redrawn a few times a second.
const auto showAfter = std::chrono::seconds(1);
const auto redrawEvery = std::chrono::milliseconds(200);

}  // namespace

Progress::Progress(bool enabled) : enabled_(enabled && ::isatty(STDERR_FILENO)) {}

void Progress::start(int items)
{
    items_ = items;
    done_ = 0;
    start_ = std::chrono::steady_clock::now();
}

void Progress::line(const virel_stand_in::LogLine& line, bool echoed)
{
    if (echoed) {
        clear();
        std::fprintf(stderr, "[%s] %s\n", virel_stand_in::levelName(line.level),
                     line.text.toUtf8().constData());
    }
    if (line.text.startsWith(QLatin1String("Result: ")) && done_ < items_) ++done_;
    if (!enabled_ || line.at - start_ < showAfter || (shown_ && line.at - drawn_ < redrawEvery))
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(line.at - start_);
    std::fprintf(stderr, "\r\033[K%d of %d data items, %lld s", done_, items_,
                 static_cast<long long>(elapsed.count()));
    std::fflush(stderr);
    shown_ = true;
    drawn_ = line.at;
}

void Progress::clear()
{
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}
