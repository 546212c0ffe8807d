// A cycle as the runner prints it for a person: a row per data item.
#pragma once

#include "cycle_report.h"

#include <QString>

// The table; values cut to `valueWidth` columns (0: whole), error texts
// whole, control characters escaped.
QString formatTable(const CycleReport& report, int valueWidth);

// `text` with each control character written as an escape (\t, \r, \n,
// \e, \xHH, \u00HH), so that it can neither move the cursor nor colour
// the terminal.
QString escapedControls(const QString& text);
