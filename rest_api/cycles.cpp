// The host's write and read calls: one exchange per data item of a batch,
// and the outcome stored in the batch's records.
#include "last_call.h"
#include "numbers.h"
#include "rest_api.h"

#include <curl/curl.h>

#include <QSet>
#include <QThread>

namespace {

using rest_api_detail::Decimal;

// The cycle's transfer handle, closed on every way out.
struct TransferHandle {
    void* curl = nullptr;
    ~TransferHandle() { curl_easy_cleanup(curl); }
};

QString headerText(DeviceInstancePlugin* device, ItemInstancePlugin* item)
{
    thread_local rest_api_detail::LastCall<std::pair<QString, QString>, QString> last;
    return last.get({device->settings[QStringLiteral("default_headers")],
                     item->settings[QStringLiteral("header")]},
                    [](const std::pair<QString, QString>& parts) { return parts.first + parts.second; });
}

const int retryLimit = 16;
const unsigned long retryPauseMs = 200;

}  // namespace

bool REST_API::writeData(LogList* list)
{
    if (!list) return false;
    DeviceInstancePlugin* device = &list->device;
    const int count = list->items.size();
    writeLogDebug(QStringLiteral("Going to write ") + Decimal(count) +
                  QStringLiteral(" items to ") + device->address);

    QSet<QString> unreachable;
    TransferHandle handle;
    initCurl(handle.curl);
    int retries = 0;
    bool answered = false;

    for (int index = 0; index < count; ++index) {
        writeLogDebug(QStringLiteral("Writing ") + Decimal(index) +
                      QStringLiteral(" out of ") + Decimal(count));
        DataItem& dataItem = list->items[index];
        ItemInstancePlugin* item = &dataItem.item;
        const QString headers = headerText(device, item);
        // The exchange composes the URL itself; here it is only needed once a
        // server has failed.
        if (!unreachable.isEmpty()) {
            const QString url = generateEndpointAddress(device, item);
            if (unreachable.contains(url)) {
                pluginInterface.logDebug(QStringLiteral("Invalid/unconnected server for item ") +
                                         item->name + QStringLiteral(". Server: ") + url);
                continue;
            }
        }

        const QString value = dataItem.values[QStringLiteral("value")];
        const QString bodySetting = item->settings[QStringLiteral("body")];
        const QString body = bodySetting.isEmpty() ? value : bodySetting;
        QString result;
        QString response;
        const int outcome = writeReadToServer(device, item, body, headers, isJson(body),
                                              &result, handle.curl, &response);

        if (outcome > 0) {
            retries = 0;
            answered = true;
            Mapping* mapping = nullptr;
            const bool mapped = pluginInterface.getMapping(&dataItem, mapping) && mapping;
            if (outcome >= 300 && outcome <= 499 && mapped)
                mapping->lastError = result;
            else if (outcome >= 500)
                item->lastError = result;
            if (outcome >= 200 && outcome <= 299) {
                dataItem.values[QStringLiteral("value")] = response;
                writeLogDebug(QStringLiteral("API Backend response: ") + response);
            }
        } else if (outcome == -CURLE_OUT_OF_MEMORY) {
            --index;  // the same data item again, on a new handle
            curl_easy_reset(handle.curl);
            curl_easy_cleanup(handle.curl);
            initCurl(handle.curl);
            ++retries;
            QThread::msleep(retryPauseMs);
        } else {
            device->lastError = result;
            unreachable.insert(generateEndpointAddress(device, item));
        }
        if (retries >= retryLimit) break;
    }
    return answered;
}

bool REST_API::readData(LogList* list)
{
    if (!list) return false;
    DeviceInstancePlugin* device = &list->device;
    TransferHandle handle;
    initCurl(handle.curl);
    bool fetched = false;

    for (int index = 0; index < list->items.size(); ++index) {
        DataItem& dataItem = list->items[index];
        ItemInstancePlugin* item = &dataItem.item;
        const QString headers = headerText(device, item);
        const QString body = item->settings[QStringLiteral("body")];
        QString result;
        QString response;
        const int outcome = writeReadToServer(device, item, body, headers, isJson(body),
                                              &result, handle.curl, &response);
        if (outcome >= 200 && outcome <= 299) {
            dataItem.values[QStringLiteral("value")] = response;
            fetched = true;
        } else {
            item->lastError = result;
        }
    }
    return fetched;
}
