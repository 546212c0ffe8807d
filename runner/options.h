// The runner's command line.
#pragma once

#include <QString>
#include <QStringList>

struct Options {
    enum Mode { Cycles, DryRun, CheckHost, SampleConfig, Help, Version };
    Mode mode = Cycles;
    QString config;       // the configuration file; "-": standard input
    QString plugin;       // empty: the default place
    QString address;      // empty: the file's
    QString hostLibrary;  // for --check-host
    bool read = false, strict = false, chain = false, verbose = false, json = false;
    bool denyWarnings = false;  // any warning ends the run before anything is sent
    int cycles = 1, interval = 2000, level = 1, width = 60;
};

// Reads the command line into `options`; a usage error's text otherwise.
QString parseOptions(const QStringList& arguments, Options& options);

// The help text: options, the file, the output, the exit statuses.
QString helpText();

// Where the plugin is looked for without --plugin.
QString defaultPlugin();
