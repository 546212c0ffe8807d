// The runner's configuration file: one device and its data items, as JSON.
#pragma once

#include "virel_records.h"

#include <QString>
#include <QStringList>

struct RunnerConfig {
    LogList batch;
    QStringList mappedItems;  // item names the host keeps a mapping for
};

// Reads `path` into `config`; on failure returns false with a one-line
// `error` that names the file and what is wrong.
bool loadConfig(const QString& path, RunnerConfig& config, QString& error);
