// Text from a configuration or a server as the runner prints it.
#pragma once

#include <QString>

// `text` with each control character written as an escape (\t, \r, \n,
// \e, \xHH, \u00HH), so that it can neither move the cursor nor colour
// the terminal.
QString escapedControls(const QString& text);
