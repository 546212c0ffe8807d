// The runner's configuration file: one device and its data items, as JSON.
#pragma once

#include "json_positions.h"
#include "virel_records.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct RunnerConfig {
    LogList batch;
    QSet<QString> mappedItems;  // item names the host keeps a mapping for
    QByteArray text;            // the file as read, where its messages are placed by
    // Where each of its JSON paths stands, read from `text` when a message is
    // first placed.
    mutable std::optional<QHash<QString, int>> offsets;
};

// Sorts messages that start with "<prefix><JSON path>: " by where that path
// stands in the file (the nearest enclosing one that is written), so that
// a file's mistakes are told in its own order; others go last.
void inFileOrder(QStringList& messages, const RunnerConfig& config, const QString& prefix);

// The keys the file's objects may have, in the order the README lists them.
const QStringList& topLevelKeys();
const QStringList& deviceKeys();
const QStringList& itemKeys();

// The largest configuration read: a file beyond it is no configuration
// (/dev/zero, a log given by mistake) and would only fill the memory.
const int configSizeLimit = 64 * 1024 * 1024;

// Reads `path` ("-": standard input) into `config`, with the device
// address `addressOverride` when that is not empty. Returns every mistake of
// the file, one line each, naming the file and the JSON path; nothing when
// it was read. `noInput` is set when `path` is no regular file or larger
// than configSizeLimit (standard input too), and nothing was read.
QStringList loadConfig(const QString& path, RunnerConfig& config,
                       const QString& addressOverride = QString(), bool* noInput = nullptr);

// The file's name in messages: "standard input" for "-".
QString displayName(const QString& path);

// Why `address` cannot be a device address, or empty: it must be an http or
// https URL with a host.
QString addressError(const QString& address);
