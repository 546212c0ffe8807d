// Running the cycles, and the report each one leaves.
#include "run_cycles.h"

#include "cycle_report.h"
#include "json_lines.h"
#include "outcomes.h"
#include "progress.h"
#include "proxy.h"
#include "standard_output.h"
#include "table.h"
#include "virel_stand_in.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

QString mappingError(const RunnerConfig& config, const QString& name)
{
    return config.mappedItems.contains(name) ? virel_stand_in::addMapping(name)->lastError
                                             : QString();
}

// The batch as the file gives it: fresh data for a cycle.
void refresh(RunnerConfig& config, const LogList& fromFile)
{
    config.batch = fromFile;
    for (DataItem& d : config.batch.items) d.timestamp = QDateTime::currentDateTimeUtc();
    for (const QString& name : config.mappedItems)
        virel_stand_in::addMapping(name)->lastError.clear();
}

// A cycle's outcomes, read as its log lines come: each data item is told as
// soon as no later line changes it, and the report made when it ends.
class LiveCycle {
public:
    using Told = std::function<void(int, const ItemReport&)>;

    LiveCycle(const RunnerConfig& config, bool read, Told told)
        : config_(config), reader_(!read, config.batch.items.size()), told_(std::move(told))
    {
    }

    void line(const virel_stand_in::LogLine& line)
    {
        reader_.line(line);
        tell();
    }

    CycleReport finish(bool read, bool result, qint64 ms)
    {
        reader_.finish();
        tell();
        QStringList errors;
        for (const DataItem& d : config_.batch.items) errors << mappingError(config_, d.item.name);
        CycleReport report = makeReport(config_.batch, reader_.outcomes(), errors, clock_);
        report.read = read;
        report.result = result;
        report.ms = ms;
        return report;
    }

    const WallClock& clock() const { return clock_; }

private:
    void tell()
    {
        if (!told_) return;
        // Read only: the plugin holds references into the batch's records.
        const LogList& batch = config_.batch;
        for (; toldUpTo_ < reader_.settled(); ++toldUpTo_)
            told_(toldUpTo_,
                  itemReport(batch, toldUpTo_, reader_.outcomes()[toldUpTo_],
                             mappingError(config_, batch.items.at(toldUpTo_).item.name), clock_));
    }

    const RunnerConfig& config_;
    OutcomeReader reader_;
    Told told_;
    int toldUpTo_ = 0;
    const WallClock clock_;
};

CycleReport cycle(VirelInterface& plugin, RunnerConfig& config, bool read, LiveCycle& live,
                  Progress* progress)
{
    virel_stand_in::clearLog();
    if (progress) {
        QStringList names;
        for (const DataItem& item : config.batch.items) names << item.item.name;
        progress->start(names);
    }
    QElapsedTimer timer;
    timer.start();
    const bool result = read ? plugin.readData(&config.batch) : plugin.writeData(&config.batch);
    const qint64 ms = timer.elapsed();
    if (progress) progress->clear();
    return live.finish(read, result, ms);
}

bool allReplied(const CycleReport& report)
{
    return std::all_of(report.items.begin(), report.items.end(),
                       [](const ItemReport& item) { return item.outcome.gotReply(); });
}

}  // namespace

CycleReport runCycle(VirelInterface& plugin, RunnerConfig& config, bool read)
{
    LiveCycle live(config, read, {});
    virel_stand_in::setObserver([&](const virel_stand_in::LogLine& line) { live.line(line); });
    CycleReport report = cycle(plugin, config, read, live, nullptr);
    virel_stand_in::setObserver({});
    return report;
}

int runCycles(VirelInterface& plugin, RunnerConfig& config, const Options& options)
{
    // The plugin's lines are echoed here rather than by the host, so that a
    // progress line can step out of their way.
    // Without -v only warnings and errors, and not a transfer's error line,
    // which the table or the JSON line of its data item tells.
    Progress progress(!options.json);
    const virel_stand_in::Level lowest =
        options.verbose ? virel_stand_in::Level::Debug : virel_stand_in::Level::Warning;
    virel_stand_in::setEcho(false);
    LiveCycle* live = nullptr;
    virel_stand_in::setObserver([&](const virel_stand_in::LogLine& line) {
        progress.line(line, line.level >= lowest &&
                                (options.verbose ||
                                 !line.text.startsWith(QLatin1String("Curl error REST API: "))));
        if (live) live->line(line);
    });

    // The host's proxy variables apply to the plugin: a proxy's answer looks
    // like the device's, and a dead proxy like a dead device.
    const ProxyUse proxy = proxyFor(config.batch.device.address);
    if (!proxy.url.isEmpty()) complain("via proxy " + proxy.url + " (" + proxy.variable + ")");

    const LogList fromFile = config.batch;
    CycleReport report;
    for (int n = 1; n <= options.cycles; ++n) {
        if (n > 1) {
            QThread::msleep(static_cast<unsigned long>(options.interval));
            if (!options.chain) refresh(config, fromFile);
        }
        // JSON lines: each data item's as soon as its outcome is known.
        LiveCycle::Told told;
        if (options.json)
            told = [n](int index, const ItemReport& item) { print(jsonItemLine(item, n, index)); };
        LiveCycle thisCycle(config, options.read, told);
        live = &thisCycle;
        report = cycle(plugin, config, options.read, thisCycle, &progress);
        live = nullptr;
        report.cycle = n;
        report.cycles = options.cycles;
        report.proxy = proxy.url;
        // A blank line between two cycles' tables, none before the first.
        print(options.json ? jsonCycleLine(report, thisCycle.clock().now())
                           : (n > 1 ? QStringLiteral("\n") : QString()) +
                                 formatTable(report, options.width));
    }
    virel_stand_in::setObserver({});
    virel_stand_in::setEchoFrom(lowest);
    return (options.strict ? allReplied(report) : report.result) ? 0 : 1;
}
