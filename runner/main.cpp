// rest_api_runner: drives the plugin as the host does, against any server.
#include "config.h"
#include "declared_settings.h"
#include "dry_run.h"
#include "loopback_sink.h"
#include "outcomes.h"
#include "redaction.h"
#include "rest_api.h"
#include "table.h"
#include "virel_stand_in.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

const char pluginFile[] = "librest_api.so";

void print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int fail(const QStringList& messages)
{
    for (const QString& message : messages)
        std::fprintf(stderr, "rest_api_runner: %s\n", message.toUtf8().constData());
    return 2;
}

int fail(const QString& message) { return fail(QStringList{message}); }
int usage(QString message)
{
    if (message.endsWith(QLatin1Char('.'))) message.chop(1);  // Qt's own texts end in one
    return fail(message + "; see --help");
}

// Where the plugin is looked for without --plugin, relative to the runner's
// own directory: a build tree's, then an installation's.
QStringList pluginCandidates()
{
    return {QStringLiteral("../plugins/") + pluginFile,
            QStringLiteral("../" REST_API_PLUGIN_INSTALL_DIR "/") + pluginFile};
}

QString defaultPlugin()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& candidate : pluginCandidates())
        if (QFileInfo::exists(bin.filePath(candidate)))
            return bin.cleanPath(bin.filePath(candidate));
    return bin.cleanPath(bin.filePath(pluginCandidates().first()));
}

QString helpSections()
{
    return QStringLiteral(
               "\nConfiguration file (JSON):\n"
               "  {\"device\": {\"address\": URL, \"settings\": {KEY: TEXT, ...}},\n"
               "   \"items\": [{\"name\": TEXT, \"settings\": {KEY: TEXT, ...}, \"value\": TEXT,\n"
               "              \"mapping\": true|false}, ...]}\n"
               "  device.address and items[].name are required. Setting values are texts.\n"
               "  Settings are checked against those the plugin declares at init: an\n"
               "  undeclared key, a number that is not a base-10 integer, or a value that\n"
               "  is not one of a selection's choices is an error, as is any other key.\n"
               "  \"mapping\": true makes the host keep a mapping for the data item, where\n"
               "  3xx and 4xx outcomes of a write land. Every cycle starts from the file's\n"
               "  values and no errors (unless --chain).\n"
               "\nOutput:\n"
               "  A table per cycle on standard output: each data item's outcome (its\n"
               "  HTTP status, failed, passed over, retried N, or not reached), its new\n"
               "  value when it got a 2xx reply, and every error text whole. The plugin's\n"
               "  warning and error lines go to standard error; -v adds all the others.\n"
               "\nExit status:\n"
               "  0  the last cycle's result was true: a write cycle in which some request\n"
               "     got an HTTP status, a read cycle in which some got a 2xx reply; with\n"
               "     --strict, every data item of the last cycle got a 2xx reply\n"
               "  1  otherwise\n"
               "  2  a bad command line or configuration file, or the plugin cannot be loaded\n"
               "\nPlugin:\n"
               "  Without --plugin, the runner loads, relative to its own directory,\n"
               "  %1 (a build tree's) or else\n"
               "  %2 (an installation's).\n")
        .arg(pluginCandidates()[0], pluginCandidates()[1]);
}

bool number(QCommandLineParser& parser, const char* name, int minimum, int& value)
{
    bool ok = true;
    if (parser.isSet(name)) value = parser.value(name).toInt(&ok);
    return ok && value >= minimum;
}

struct Options {
    bool read = false, strict = false, chain = false, dryRun = false;
    int cycles = 1, interval = 2000, level = Logger::level, width = 60;
};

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

QVector<ItemOutcome> runCycle(VirelInterface* plugin, RunnerConfig& config, bool read, bool& result)
{
    virel_stand_in::clearLog();
    result = read ? plugin->readData(&config.batch) : plugin->writeData(&config.batch);
    const int count = config.batch.items.size();
    return read ? readOutcomes(virel_stand_in::logLines(), count)
                : writeOutcomes(virel_stand_in::logLines(), count);
}

bool allReplied(const QVector<ItemOutcome>& outcomes)
{
    return std::all_of(outcomes.begin(), outcomes.end(),
                       [](const ItemOutcome& o) { return o.gotReply(); });
}

int dryRun(VirelInterface* plugin, RunnerConfig& config, const Options& options)
{
    LoopbackSink sink;
    if (!sink.ok()) return fail("dry run: cannot listen on 127.0.0.1");
    const QString address = config.batch.device.address;
    config.batch.device.address = sinkAddress(address, sink.port());
    if (config.batch.device.address.isEmpty())
        return fail("dry run: the device address must be http or https: " +
                    rest_api_detail::maskedAddress(address));
    bool result = false;
    const QVector<ItemOutcome> outcomes = runCycle(plugin, config, options.read, result);
    print(formatDryRun({address, sink.port(), &config.batch, outcomes, sink.requests()}));
    return (options.strict ? allReplied(outcomes) : result) ? 0 : 1;
}

int cycles(VirelInterface* plugin, RunnerConfig& config, const Options& options)
{
    const LogList fromFile = config.batch;
    bool result = false;
    QVector<ItemOutcome> outcomes;
    for (int cycle = 1; cycle <= options.cycles; ++cycle) {
        if (cycle > 1) {
            QThread::msleep(static_cast<unsigned long>(options.interval));
            if (!options.chain) refresh(config, fromFile);
        }
        outcomes = runCycle(plugin, config, options.read, result);
        const QString title = QStringLiteral("%1 cycle %2 of %3")
                                  .arg(options.read ? "Read" : "Write")
                                  .arg(cycle)
                                  .arg(options.cycles);
        print(formatTable({title, &config.batch, outcomes, mappingErrors(config), result},
                          options.width));
    }
    return (options.strict ? allReplied(outcomes) : result) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(REST_API_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs the REST API connector plugin on one batch of data items, as the Virel Connect "
        "host does, and shows what became of each data item.");
    parser.addHelpOption();
    parser.addPositionalArgument("config", "The batch: a device and its data items, as JSON.");
    parser.addOptions({
        {"plugin", "The plugin library to load.", "path"},
        {"read", "Run read cycles instead of write cycles."},
        {"cycles", "How many cycles to run (default 1).", "n"},
        {"interval", "Milliseconds between cycles (default 2000).", "ms"},
        {"address", "Use this device address instead of the file's.", "url"},
        {"strict", "Exit 1 unless every data item of the last cycle got a 2xx reply."},
        {"chain", "Keep each cycle's records for the next (a reply becomes the next value)."},
        {"dry-run",
         "Send nothing to the device: print each request the plugin sends, "
         "as a local sink received it, for one cycle."},
        {"log-level",
         "The host's log level given to init (default 1); 0 also makes libcurl "
         "trace every transfer on standard error.",
         "n"},
        {{"v", "verbose"}, "Print every plugin log line on standard error, with its level."},
        {"width", "Columns of the value shown (default 60; 0: the whole value).", "n"},
        {"version", "Print the version and exit."},
    });
    if (!parser.parse(app.arguments())) return usage(parser.errorText());
    if (parser.isSet("help")) {
        // The program's own name, not the path it was started by: the help
        // text is also its manual page.
        QString help = parser.helpText();
        help.replace(0, help.indexOf(QLatin1Char('\n')), "Usage: rest_api_runner [options] config");
        print(help + helpSections());
        return 0;
    }
    if (parser.isSet("version")) {
        print(QStringLiteral("rest_api_runner " REST_API_VERSION "\n"));
        return 0;
    }
    if (parser.positionalArguments().size() != 1) return usage("expects one configuration file");
    Options options;
    if (!number(parser, "cycles", 1, options.cycles))
        return usage("--cycles takes a whole number from 1");
    if (!number(parser, "interval", 0, options.interval))
        return usage("--interval takes a whole number of milliseconds");
    if (!number(parser, "log-level", -2147483647, options.level))
        return usage("--log-level takes a whole number");
    if (!number(parser, "width", 0, options.width)) return usage("--width takes a whole number");
    options.read = parser.isSet("read");
    options.strict = parser.isSet("strict");
    options.chain = parser.isSet("chain");
    options.dryRun = parser.isSet("dry-run");
    if (options.dryRun && (parser.isSet("cycles") || options.chain))
        return usage("--dry-run runs one cycle: it takes no --cycles or --chain");

    const QString file = parser.positionalArguments()[0];
    RunnerConfig config;
    if (const QStringList errors = loadConfig(file, config); !errors.isEmpty()) return fail(errors);
    if (parser.isSet("address")) config.batch.device.address = parser.value("address");
    for (const QString& name : config.mappedItems) virel_stand_in::addMapping(name);

    virel_stand_in::setEchoFrom(parser.isSet("verbose") ? virel_stand_in::Level::Debug
                                                        : virel_stand_in::Level::Warning);
    const QString path = parser.isSet("plugin") ? parser.value("plugin") : defaultPlugin();
    QPluginLoader loader(path);
    VirelInterface* plugin = qobject_cast<VirelInterface*>(loader.instance());
    if (!plugin) {
        return fail("cannot load the plugin " + path + ": " +
                    (loader.isLoaded() ? QStringLiteral("not a Virel Connect plugin")
                                       : loader.errorString()));
    }

    Logger::level = options.level;
    virel_stand_in::clearDeclarations();
    plugin->init();
    const QList<virel_stand_in::Declaration> declared = virel_stand_in::declarations();
    QStringList errors{"the plugin " + path + " declared no settings"};
    if (!declared.isEmpty()) {
        const virel_stand_in::Declaration& d = declared.last();
        errors = checkSettings(config.batch, d.itemSettings, d.deviceSettings);
        for (QString& error : errors) error.prepend(file + ": ");
        applyDefaults(config.batch, d.itemSettings, d.deviceSettings);
    }
    int status = 2;
    if (!errors.isEmpty()) {
        fail(errors);
    } else {
        status = options.dryRun ? dryRun(plugin, config, options) : cycles(plugin, config, options);
    }
    plugin->stopPlugin();
    return status;
}
