// The proxy libcurl takes for the device's address, by libcurl's rules.
#include "proxy.h"

#include "redaction.h"

#include <QStringList>
#include <QUrl>

namespace {

// An unset variable and an empty one both come back empty, so callers need only isEmpty() to treat
// them alike.
QString variable(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// The first of the variables that is set (libcurl takes an empty one as unset).
std::pair<QString, QString> firstSet(std::initializer_list<const char*> names)
{
    // The order of the names is their precedence; the name is returned with the value so that the
    // user can be told which variable applied.
    for (const char* name : names)
        if (const QString value = variable(name); !value.isEmpty()) return {name, value};
    return {};
}

// Only the entries are lowered here, so `host` must already be in lower case, as proxyFor passes
// it.
bool excluded(const QString& host, const QString& noProxy)
{
    for (QString entry : noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*")) return true;
        if (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
        if (entry.isEmpty()) continue;
        // The dot keeps the match to whole labels: "example.com" covers "a.example.com" but not
        // "badexample.com".
        if (host == entry || host.endsWith(QLatin1Char('.') + entry)) return true;
    }
    return false;
}

}  // namespace

ProxyUse proxyFor(const QString& address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (host.isEmpty()) return {};
    if (excluded(host, firstSet({"no_proxy", "NO_PROXY"}).second)) return {};
    auto [name, proxy] = scheme == QLatin1String("https") ? firstSet({"https_proxy", "HTTPS_PROXY"})
                                                          : firstSet({"http_proxy"});
    // Name and value are replaced together, so the variable reported is the one the proxy came
    // from.
    if (proxy.isEmpty()) std::tie(name, proxy) = firstSet({"all_proxy", "ALL_PROXY"});
    if (proxy.isEmpty()) return {};
    return {rest_api_detail::maskedAddress(proxy), name};
}
