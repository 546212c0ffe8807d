// A cycle as JSON Lines for scripts: one object per data item, then one for
// the cycle (runner/output.schema.json describes both).
#pragma once

#include "cycle_report.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// The version of the lines' shape, in every line as "schema" and in the
// published schema's $id: it grows whenever a key is added, renamed or dropped.
constexpr int outputSchemaVersion = 4;

// One line: the object with the schema's version and its time ("time",
// RFC 3339 in UTC with milliseconds: by default when it is written), keys
// in order.
QString jsonLine(QJsonObject object, const QDateTime& time = QDateTime::currentDateTimeUtc());

// A data item's line, with the time its exchange ended.
QString jsonItemLine(const ItemReport& item, int cycle, int index);
// The cycle's line, after its data items'.
QString jsonCycleLine(const CycleReport& report, const QDateTime& time);
