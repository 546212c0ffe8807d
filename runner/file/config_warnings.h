// What in a valid file the plugin will do otherwise than its writer
// probably meant: a header that is not sent or swallows others, a read
// that sends POST without a body, a value a read does not use; and where
// its credentials may be read by others: over plain http, in a file others
// may read, on the command line.
#pragma once

#include "config.h"
#include "options.h"

#include <QStringList>

// One line each, led by "warning: " and the JSON path; `file` names the file.
QStringList configWarnings(const RunnerConfig& config, const Options& options, const QString& file);

// The warnings as shown: of those that data items share (the same warning
// but for the item's index and the texts it quotes), the first few in full,
// then one line that counts the others.
QStringList shownWarnings(const QStringList& warnings);
