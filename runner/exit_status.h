// The runner's exit statuses, in the sysexits tradition beyond 0 and 1.
#pragma once

enum ExitStatus {
    ExitResultTrue = 0,    // the last cycle's result was true (with --strict: all 2xx)
    ExitResultFalse = 1,   // otherwise
    ExitUsage = 64,        // a bad command line
    ExitNoInput = 66,      // the configuration is no regular file, or too large
    ExitUnavailable = 69,  // the plugin or the host library cannot be used
    ExitOutput = 74,       // standard output could not be written
    ExitConfig = 78,       // a wrong configuration file
};
