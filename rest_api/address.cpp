// Composing an item's URL from the device's base address and the item's
// endpoint path.
#include "rest_api.h"

#include <QUrl>

QString REST_API::generateEndpointAddress(DeviceInstancePlugin* device, ItemInstancePlugin* item)
{
    QString joined = device->address.trimmed();
    const QString endpoint = item->settings[QStringLiteral("endpoint")].trimmed();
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
