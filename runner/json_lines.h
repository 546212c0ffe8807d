// A cycle as JSON Lines for scripts: one object per data item, then one for
// the cycle (runner/output.schema.json describes both).
#pragma once

#include "cycle_report.h"

#include <QString>

QString formatJsonLines(const CycleReport& report);
