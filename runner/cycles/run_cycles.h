// The runner's main mode: the cycles against the device, each shown as a
// table or as JSON lines.
#pragma once

#include "config.h"
#include "cycle_report.h"
#include "options.h"
#include "rest_api.h"

int runCycles(VirelInterface& plugin, RunnerConfig& config, const Options& options);

// One cycle of the batch; its report's counts and items filled, its
// number and title fields left to the caller.
CycleReport runCycle(VirelInterface& plugin, RunnerConfig& config, bool read);
