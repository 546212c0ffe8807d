// A cycle as the runner prints it for a person: a row per data item.
#pragma once

#include "cycle_report.h"

#include <QString>

// The table; values cut to `valueWidth` columns (0: whole), error texts
// whole, control characters escaped.
QString formatTable(const CycleReport& report, int valueWidth);
