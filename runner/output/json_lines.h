// A cycle as JSON Lines for scripts: one object per data item, then one for
// the cycle (runner/output.schema.json describes both).
#pragma once

#include "cycle_report.h"

#include <QJsonObject>
#include <QString>

// The version of the lines' shape, in every line as "schema" and in the
// published schema's $id: it grows whenever a key is added, renamed or dropped.
constexpr int outputSchemaVersion = 4;

// One line: the object with the schema's version and the time it is
// written ("time", RFC 3339 in UTC with milliseconds), keys in order.
QString jsonLine(QJsonObject object);

QString formatJsonLines(const CycleReport& report);
