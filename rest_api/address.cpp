// Composing an item's URL from the device's base address and the item's
// endpoint path.
#include "last_call.h"
#include "rest_api.h"

#include <QUrl>

namespace {

QString compose(const std::pair<QString, QString>& inputs)
{
    const QString& address = inputs.first;
    const QString& endpointSetting = inputs.second;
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

}  // namespace

QString REST_API::generateEndpointAddress(DeviceInstancePlugin* device, ItemInstancePlugin* item)
{
    thread_local rest_api_detail::LastCall<std::pair<QString, QString>, QString> last;
    return last.get({device->address, item->settings[QStringLiteral("endpoint")]}, compose);
}
