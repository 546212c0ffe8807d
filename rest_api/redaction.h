// What a log line or a printed request may show of a credential. Free of
// libcurl and of the plugin's records, so that the runner shows requests by
// the same rules.
#pragma once

#include <QString>
#include <QStringRef>

namespace rest_api_detail {

// Whether a header of this name carries a credential (Authorization,
// Proxy-Authorization, Cookie, or a name with token, secret, password,
// api-key or apikey in it, in any ASCII case), whose value is not shown.
bool isCredentialHeaderName(QStringRef name);

// Where an address's authority stands: from after "://" (or the start, as
// libcurl reads an address without a scheme) to the first "/", "?" or "#".
struct AuthoritySpan {
    int start = 0, end = 0;
};
AuthoritySpan authorityOf(const QString& address);

// An address as the log may show it: a password in its user information
// ("scheme://user:password@host") is shown as "[redacted]".
QString maskedAddress(const QString& address);

}  // namespace rest_api_detail
