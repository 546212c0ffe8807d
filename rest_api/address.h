// Endpoint addresses as requests use them and as log lines show them.
#pragma once

#include <QString>

namespace rest_api_detail {

// The URL of a device's base address joined with an item's endpoint path.
QString composeAddress(const QString& address, const QString& endpoint);

// An address as the log may show it: a password in its user information
// ("scheme://user:password@host") is shown as "[redacted]".
QString maskedAddress(const QString& address);

}  // namespace rest_api_detail
