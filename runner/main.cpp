// rest_api_runner: drives the plugin as the host does, against any server.
#include "config.h"
#include "rest_api.h"
#include "virel_stand_in.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QThread>

#include <cstdio>

namespace {

void print(const QString& text) { std::fputs(text.toUtf8().constData(), stdout); }

QString shortened(QString text, int width)
{
    text.replace('\r', ' ');
    if (text.size() > width) text = text.left(width - 3) + "...";
    return text;
}

QString cell(const QString& text, int width) { return shortened(text, width).leftJustified(width); }

int valueWidth = 60;  // 0: values in full

void printTable(const RunnerConfig& config, int cycle, int cycles, bool read, bool result)
{
    const LogList& batch = config.batch;
    print(QStringLiteral("\n%1 cycle %2 of %3\n").arg(read ? "Read" : "Write").arg(cycle).arg(cycles));
    auto value = [](const QString& text) {
        return valueWidth > 0 ? cell(text, valueWidth) : text + "\n" + QString(19, ' ');
    };
    print(cell("item", 18) + " " + value("value") + " " + cell("item error", 28) + " " +
          "mapping error\n");
    for (const DataItem& d : batch.items) {
        const QString mappingError = config.mappedItems.contains(d.item.name)
                                         ? shortened(virel_stand_in::addMapping(d.item.name)->lastError, 40)
                                         : QStringLiteral("-");
        print(cell(d.item.name, 18) + " " + value(d.values.value("value")) + " " +
              cell(d.item.lastError, 28) + " " + mappingError + "\n");
    }
    print("device error: " + batch.device.lastError + "\n");
    print(QStringLiteral("cycle result: %1\n").arg(result ? "true" : "false"));
}

QString defaultPlugin()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {QStringLiteral("../plugins/librest_api.so"),
          QStringLiteral("../" REST_API_PLUGIN_INSTALL_DIR "/librest_api.so")}) {
        if (QFileInfo::exists(bin.filePath(candidate))) return bin.filePath(candidate);
    }
    return bin.filePath("../plugins/librest_api.so");
}

int fail(const QString& message)
{
    std::fprintf(stderr, "rest_api_runner: %s\n", message.toUtf8().constData());
    return 2;
}

bool number(QCommandLineParser& parser, const char* name, int minimum, int& value)
{
    bool ok = true;
    if (parser.isSet(name)) value = parser.value(name).toInt(&ok);
    return ok && value >= minimum;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Runs the REST API connector on one batch, as the host does.");
    parser.addHelpOption();
    parser.addPositionalArgument("config", "The batch: a device and its data items, as JSON.");
    parser.addOptions({
        {"plugin", "The plugin library to load.", "path"},
        {"read", "Run read cycles instead of write cycles."},
        {"cycles", "How many cycles to run (default 1).", "n"},
        {"interval", "Milliseconds between cycles (default 2000).", "ms"},
        {"address", "Use this device address instead of the file's.", "url"},
        {"log-level", "The host's log level at init; 0 turns on libcurl's trace.", "n"},
        {"width", "Columns of the value shown (default 60; 0: the whole value).", "n"},
    });
    if (!parser.parse(app.arguments())) return fail(parser.errorText());
    if (parser.isSet("help")) {
        print(parser.helpText());
        return 0;
    }
    if (parser.positionalArguments().size() != 1)
        return fail("expects one configuration file; see --help");
    int cycles = 1, interval = 2000, level = Logger::level;
    if (!number(parser, "cycles", 1, cycles)) return fail("--cycles takes a whole number from 1");
    if (!number(parser, "interval", 0, interval))
        return fail("--interval takes a whole number of milliseconds");
    if (!number(parser, "log-level", -2147483647, level))
        return fail("--log-level takes a whole number");
    if (!number(parser, "width", 0, valueWidth)) return fail("--width takes a whole number");

    RunnerConfig config;
    QString error;
    if (!loadConfig(parser.positionalArguments()[0], config, error)) return fail(error);
    if (parser.isSet("address")) config.batch.device.address = parser.value("address");
    for (const QString& name : config.mappedItems) virel_stand_in::addMapping(name);

    QPluginLoader loader(parser.isSet("plugin") ? parser.value("plugin") : defaultPlugin());
    VirelInterface* plugin = qobject_cast<VirelInterface*>(loader.instance());
    if (!plugin) return fail("cannot load the plugin: " + loader.errorString());

    Logger::level = level;
    plugin->init();
    const bool read = parser.isSet("read");
    bool result = false;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (cycle > 1) QThread::msleep(interval);
        result = read ? plugin->readData(&config.batch) : plugin->writeData(&config.batch);
        printTable(config, cycle, cycles, read, result);
        std::fflush(stdout);
    }
    plugin->stopPlugin();
    return result ? 0 : 1;
}
