// What must hold after any cycle, whatever the server sent: each data item
// has exactly one outcome, the records show that outcome and no other, and
// no stored reply holds a line feed or more than the reply limit.
#pragma once

#include "outcomes.h"
#include "virel_records.h"

#include <QString>
#include <QVector>

#include <string>
#include <vector>

namespace wire {

struct CycleRun {
    bool write = true;
    QVector<QString> valuesBefore;       // each data item's value before the cycle
    QVector<Mapping*> mappings;          // each data item's mapping record, or null
    QList<virel_stand_in::LogLine> log;  // the cycle's log lines
};

// The outcomes the log shows, and a line for each broken rule in `problems`.
QVector<ItemOutcome> checkCycle(const LogList& after, const CycleRun& run,
                                std::vector<std::string>& problems);

}  // namespace wire
