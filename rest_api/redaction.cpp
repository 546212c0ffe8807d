// What a log line or a printed request may show of a credential.
#include "redaction.h"

#include <string>

namespace rest_api_detail {

bool isCredentialHeaderName(QStringRef name)
{
    // Header names are ASCII tokens: fold ASCII case only.
    name = name.trimmed();
    std::string n(static_cast<size_t>(name.size()), '\0');
    for (int i = 0; i < name.size(); ++i) {
        const ushort c = name.at(i).unicode();
        n[static_cast<size_t>(i)] =
            c < 0x80 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) : '\x01';
    }
    if (n == "authorization" || n == "proxy-authorization" || n == "cookie") return true;
    for (const char* part : {"token", "secret", "password", "api-key", "apikey"}) {
        if (n.find(part) != std::string::npos) return true;
    }
    return false;
}

AuthoritySpan authorityOf(const QString& address)
{
    const int scheme = address.indexOf(QLatin1String("://"));
    AuthoritySpan span;
    span.start = span.end = scheme < 0 ? 0 : scheme + 3;
    while (span.end < address.size() && address[span.end] != QLatin1Char('/') &&
           address[span.end] != QLatin1Char('?') && address[span.end] != QLatin1Char('#'))
        ++span.end;
    return span;
}

QString maskedAddress(const QString& address)
{
    if (!address.contains(QLatin1Char('@'))) return address;  // the common case, at once
    // The user information is what stands before the authority's last "@".
    const auto [start, end] = authorityOf(address);
    if (end == start) return address;
    const int at = address.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start) return address;
    const int colon = address.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon >= at - 1) return address;  // no password, or an empty one
    return address.left(colon + 1) + QLatin1String("[redacted]") + address.midRef(at);
}

}  // namespace rest_api_detail
