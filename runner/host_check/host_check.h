// --check-host LIB: the host library an operator has, held against what the
// plugin needs of it before anyone installs the plugin into a real host.
#pragma once

#include "options.h"

// Prints a line per check and a verdict; 0, or ExitUnavailable when the
// host library cannot run the plugin.
int checkHost(const Options& options);
