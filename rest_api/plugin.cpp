// Lifecycle, log forwarders and the class-wide state of the plugin.
#include "no_throw.h"
#include "rest_api.h"

#include <curl/curl.h>

bool REST_API::debugLog = false;
QRegularExpression REST_API::urlDecodedRegex(
    QStringLiteral("^([a-zA-Z0-9%._~+-]+=[^&]*)(&[a-zA-Z0-9%._~+-]+=[^&]*)*$"));

bool REST_API::getEventData(LogList*) { return true; }

bool REST_API::logCallback(LogList*) { return true; }

bool REST_API::stopPlugin()
{
    // Texts handed to the host are never literals in the library's memory:
    // the host may keep them after it unloads the plugin.
    rest_api_detail::reportQuietly(
        [this] { pluginInterface.logInfo(QString::fromLatin1("Stopping plugin")); });
    curl_global_cleanup();
    return true;
}

void REST_API::writeLogDebug(QString text) { pluginInterface.logDebug(std::move(text)); }
void REST_API::writeLogInfo(QString text) { pluginInterface.logInfo(std::move(text)); }
void REST_API::writeLogWarning(QString text) { pluginInterface.logWarning(std::move(text)); }
void REST_API::writeLogError(QString text) { pluginInterface.logError(std::move(text)); }
