// The benchmarks' batch written straight against libcurl: the same requests
// with the same options as the plugin's, and nothing else.
#pragma once

#include <string>

void bareLoop(const std::string& address, int n, bool read);
