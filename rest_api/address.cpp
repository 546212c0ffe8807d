// Composing an item's URL from the device's base address and the item's
// endpoint path.
#include "address.h"

#include "cycle_memo.h"
#include "log_text.h"
#include "redaction.h"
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
            if (!addressSlash && !endpointSlash)
                joined += QLatin1Char('/');
            else if (addressSlash && endpointSlash)
                joined.chop(1);
        }
        joined += endpoint;
    }

    const QUrl url(joined, QUrl::TolerantMode);
    if (url.isValid() && !url.scheme().isEmpty())
        return QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded));
    return joined;
}

const Address& endpointAddress(CycleMemo& memo, DeviceInstancePlugin* device,
                               ItemInstancePlugin* item)
{
    return memo.address.get({device->address, itemSettings(memo, item)(ItemSetting::Endpoint)},
                            [](const std::pair<QString, QString>& parts) {
                                Address address;
                                address.url = composeAddress(parts.first, parts.second);
                                address.shown = logText(maskedAddress(address.url));
                                address.bytes = address.url.toUtf8();
                                address.holdsNul = address.bytes.contains('\0');
                                return address;
                            });
}

const Address& knownAddress(CycleMemo& memo, DeviceInstancePlugin* device, ItemInstancePlugin* item)
{
    const QString endpoint = itemSettings(memo, item)(ItemSetting::Endpoint);
    const auto found = memo.addresses.constFind(endpoint);
    if (found != memo.addresses.constEnd()) return *found;
    return *memo.addresses.insert(endpoint, endpointAddress(memo, device, item));
}

}  // namespace rest_api_detail

QString REST_API::generateEndpointAddress(DeviceInstancePlugin* device, ItemInstancePlugin* item)
{
    return rest_api_detail::composeAddress(
        device->address, rest_api_detail::setting(item, rest_api_detail::ItemSetting::Endpoint));
}
