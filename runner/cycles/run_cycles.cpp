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

namespace {

QStringList mappingErrors(const RunnerConfig& config)
{
    QStringList errors;
    for (const DataItem& d : config.batch.items)
        errors << (config.mappedItems.contains(d.item.name)
                       ? virel_stand_in::addMapping(d.item.name)->lastError
                       : QString());
    return errors;
}

// The batch as the file gives it: fresh data for a cycle.
void refresh(RunnerConfig& config, const LogList& fromFile)
{
    config.batch = fromFile;
    for (DataItem& d : config.batch.items) d.timestamp = QDateTime::currentDateTimeUtc();
    for (const QString& name : config.mappedItems)
        virel_stand_in::addMapping(name)->lastError.clear();
}

CycleReport cycle(VirelInterface& plugin, RunnerConfig& config, bool read, Progress* progress)
{
    virel_stand_in::clearLog();
    if (progress) progress->start(config.batch.items.size());
    QElapsedTimer timer;
    timer.start();
    const bool result = read ? plugin.readData(&config.batch) : plugin.writeData(&config.batch);
    const qint64 ms = timer.elapsed();
    if (progress) progress->clear();
    const int count = config.batch.items.size();
    const QList<virel_stand_in::LogLine> lines = virel_stand_in::logLines();
    CycleReport report =
        makeReport(config.batch, read ? readOutcomes(lines, count) : writeOutcomes(lines, count),
                   mappingErrors(config));
    report.read = read;
    report.result = result;
    report.ms = ms;
    return report;
}

bool allReplied(const CycleReport& report)
{
    return std::all_of(report.items.begin(), report.items.end(),
                       [](const ItemReport& item) { return item.outcome.gotReply(); });
}

}  // namespace

CycleReport runCycle(VirelInterface& plugin, RunnerConfig& config, bool read)
{
    return cycle(plugin, config, read, nullptr);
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
    virel_stand_in::setObserver([&](const virel_stand_in::LogLine& line) {
        progress.line(line, line.level >= lowest &&
                                (options.verbose ||
                                 !line.text.startsWith(QLatin1String("Curl error REST API: "))));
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
        report = cycle(plugin, config, options.read, &progress);
        report.cycle = n;
        report.cycles = options.cycles;
        report.proxy = proxy.url;
        // A blank line between two cycles' tables, none before the first.
        print(options.json ? formatJsonLines(report)
                           : (n > 1 ? QStringLiteral("\n") : QString()) +
                                 formatTable(report, options.width));
    }
    virel_stand_in::setObserver({});
    virel_stand_in::setEchoFrom(lowest);
    return (options.strict ? allReplied(report) : report.result) ? 0 : 1;
}
