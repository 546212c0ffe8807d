// The benchmarks' batch written straight against libcurl: the same requests
// with the same options as the plugin's, and nothing else.
#pragma once

#include <string>

// Which CA store the loop's handle takes: the plugin's (the CA bundle alone,
// where it can be read) or libcurl's own defaults (bundle and directory).
enum class CaStore { AsThePlugin, LibcurlDefaults };

// Which HTTP version the loop asks for: the plugin's HTTP/1.1, or libcurl's
// own default (HTTP/2 where a TLS server offers it).
enum class HttpVersion { AsThePlugin, LibcurlDefault };

// Returns how many requests got a 2xx reply with a body.
int bareLoop(const std::string& address, int n, bool read, CaStore store = CaStore::AsThePlugin,
             HttpVersion version = HttpVersion::AsThePlugin);
