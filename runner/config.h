// The runner's configuration file: one device and its data items, as JSON.
#pragma once

#include "virel_records.h"

#include <QString>
#include <QStringList>

struct RunnerConfig {
    LogList batch;
    QStringList mappedItems;  // item names the host keeps a mapping for
};

// The keys the file's objects may have, in the order the README lists them.
const QStringList& topLevelKeys();
const QStringList& deviceKeys();
const QStringList& itemKeys();

// Reads `path` into `config`. Returns what is wrong with the file, one line
// each, naming the file and the JSON path; nothing when it was read.
QStringList loadConfig(const QString& path, RunnerConfig& config);
