// Which proxy libcurl takes for the device's address, from the environment
// the plugin runs in (a host's as much as the runner's), by libcurl's own
// rules, so that a user is told the "device" that answered was a proxy.
#pragma once

#include <QString>

struct ProxyUse {
    QString url;       // with a password masked; empty: no proxy
    QString variable;  // the variable that named it
};

// libcurl's rules: "http_proxy" (lower case only) for http, "https_proxy" or
// "HTTPS_PROXY" for https, else "all_proxy" or "ALL_PROXY"; none where
// "no_proxy" (or "NO_PROXY") names the host: "*", the host itself, or a
// domain it is in.
ProxyUse proxyFor(const QString& address);
