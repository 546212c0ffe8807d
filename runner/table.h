// A cycle's records as the runner prints them: a row per data item.
#pragma once

#include "outcomes.h"
#include "virel_records.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct CycleReport {
    QString title;  // "Write cycle 1 of 3"
    const LogList* batch = nullptr;
    QVector<ItemOutcome> outcomes;  // per data item
    QStringList mappingErrors;      // per data item: its mapping's error, or empty
    bool result = false;
};

// The table; values cut to `valueWidth` columns (0: whole), error texts whole.
QString formatTable(const CycleReport& report, int valueWidth);
