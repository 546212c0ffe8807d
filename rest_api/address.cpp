// Composing an item's URL from the device's base address and the item's
// endpoint path, and keeping a password in an address out of the log.
#include "address.h"

#include "cycle_memo.h"
#include "rest_api.h"
#include "settings.h"

#include <QUrl>

namespace rest_api_detail {

QString composeAddress(const QString& address, const QString& endpointSetting)
{
    QString joined = address.trimmed();
    const QString endpoint = endpointSetting.trimmed();
    if (!endpoint.isEmpty()) {
        if (!joined.isEmpty()) {
            const bool addressSlash = joined.endsWith(QLatin1Char('/'));
            const bool endpointSlash = endpoint.startsWith(QLatin1Char('/'));
            if (!addressSlash && !endpointSlash) joined += QLatin1Char('/');
            else if (addressSlash && endpointSlash) joined.chop(1);
        }
        joined += endpoint;
    }

    const QUrl url(joined, QUrl::TolerantMode);
    if (url.isValid() && !url.scheme().isEmpty())
        return QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded));
    return joined;
}

QString maskedAddress(const QString& address)
{
    if (!address.contains(QLatin1Char('@'))) return address;  // the common case, at once
    // The authority runs from after "://" (or the start, as libcurl reads an
    // address without a scheme) to the first "/", "?" or "#"; the user
    // information is what stands before its last "@".
    const int scheme = address.indexOf(QLatin1String("://"));
    const int start = scheme < 0 ? 0 : scheme + 3;
    int end = start;
    while (end < address.size() && address[end] != QLatin1Char('/') &&
           address[end] != QLatin1Char('?') && address[end] != QLatin1Char('#'))
        ++end;
    if (end == start) return address;
    const int at = address.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start) return address;
    const int colon = address.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon >= at - 1) return address;  // no password, or an empty one
    return address.left(colon + 1) + QLatin1String("[redacted]") + address.midRef(at);
}

QString endpointAddress(CycleMemo* memo, DeviceInstancePlugin* device, ItemInstancePlugin* item)
{
    if (!memo) return REST_API::generateEndpointAddress(device, item);
    const std::pair<QString, QString> parts{device->address, setting(item, ItemSetting::Endpoint)};
    return memo->url.get(parts, [](const std::pair<QString, QString>& p) {
        return composeAddress(p.first, p.second);
    });
}

}  // namespace rest_api_detail

QString REST_API::generateEndpointAddress(DeviceInstancePlugin* device, ItemInstancePlugin* item)
{
    return rest_api_detail::composeAddress(
        device->address, rest_api_detail::setting(item, rest_api_detail::ItemSetting::Endpoint));
}
