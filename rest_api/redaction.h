// What a log line or a printed request may show of a credential. Free of the
// plugin's records, so that the runner shows requests by the same rules.
#pragma once

#include <QString>
#include <QStringRef>

namespace rest_api_detail {

// Whether a header or query parameter of this name carries a credential,
// whose value is not shown. The name is read as an HTTP token: other
// characters (a stray brace, blanks, invisible ones) are dropped, case is
// ignored and "_" reads as "-". Credential names are Authorization,
// Proxy-Authorization, Cookie and Set-Cookie, a name with token, secret,
// password, passwd, api-key, apikey, auth, session, signature, credential or
// private in it, and a name that ends in "key".
bool isCredentialHeaderName(const QStringRef& name);

// Where an address's authority stands: from after "://" (or the start, as
// libcurl reads an address without a scheme) to the first "/", "?" or "#".
struct AuthoritySpan {
    int start = 0, end = 0;
};
AuthoritySpan authorityOf(const QString& address);

// Where the password of an address's user information stands, as libcurl's
// own URL parser reads it ("http:/bob:pw@host/" and "bob:pw@host/" too).
// For an address libcurl cannot parse (it sends nothing then), whatever
// stands between the authority's first ":" and its last "@". Empty when
// there is no password, or an empty one.
struct PasswordSpan {
    int start = 0, length = 0;
};
PasswordSpan passwordOf(const QString& address);

// An address as the log may show it: its password, and the values of its
// query parameters with credential names, shown as "[redacted]".
QString maskedAddress(const QString& address);

}  // namespace rest_api_detail
