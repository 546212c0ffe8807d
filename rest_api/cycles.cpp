// The host's write and read calls: one exchange per data item of a batch,
// and the outcome stored in the batch's records.
#include "address.h"
#include "cycle_memo.h"
#include "log_text.h"
#include "no_throw.h"
#include "numbers.h"
#include "outcome.h"
#include "redaction.h"
#include "rest_api.h"
#include "settings.h"
#include "transfer_handle.h"

#include <QSet>
#include <QThread>

namespace {

using rest_api_detail::Decimal;
using rest_api_detail::DeviceSetting;
using rest_api_detail::ItemSetting;
using rest_api_detail::Outcome;
using rest_api_detail::setting;

const int retryLimit = 16;
const unsigned long retryPauseMs = 200;

// The device's default headers followed by the item's own.
QString headerText(rest_api_detail::CycleMemo& memo, DeviceInstancePlugin* device,
                   ItemInstancePlugin* item)
{
    const QString& defaults = memo.defaultHeaders.get(
        device, [](DeviceInstancePlugin* d) { return setting(d, DeviceSetting::DefaultHeaders); });
    return memo.headerText.get(
        {defaults, rest_api_detail::itemSettings(memo, item)(ItemSetting::Header)},
        [](const std::pair<QString, QString>& parts) { return parts.first + parts.second; });
}

// The write cycle's line of a reply, from the reply as the log shows it.
QString responseLine(const QString& shownResponse)
{
    return QLatin1String("API Backend response: ") + shownResponse;
}

// Where a cycle stands, for the line it writes when it cannot go on.
struct Position {
    int index = 0;
    int count = 0;
};

// Runs a cycle so that nothing it meets is thrown into the host: an
// exception (the process out of memory, above all) ends the cycle where it
// stands, keeps what it already stored, and is reported in one error line.
template <typename Cycle>
bool guarded(REST_API& plugin, const char* name, Cycle cycle)
{
    Position position;
    try {
        return cycle(position);
    } catch (...) {
        rest_api_detail::passForeignExceptions();
        rest_api_detail::reportQuietly([&] {
            plugin.writeLogError(
                QLatin1String(name) + QStringLiteral(" cycle ran out of memory at data item ") +
                Decimal(position.index) + QStringLiteral(" out of ") + Decimal(position.count));
        });
        return false;
    }
}

bool writeCycle(REST_API& plugin, LogList* list, Position& position)
{
    DeviceInstancePlugin* device = &list->device;
    const int count = position.count = list->items.size();
    plugin.writeLogDebug(QStringLiteral("Going to write ") + Decimal(count) +
                         QStringLiteral(" items to ") +
                         rest_api_detail::logText(rest_api_detail::maskedAddress(device->address)));

    rest_api_detail::CycleMemo memo;
    QSet<QString> unreachable;
    rest_api_detail::TransferHandle handle(plugin, memo);
    int retries = 0;
    bool answered = false;

    int& index = position.index;
    while (index < count) {
        plugin.writeLogDebug(QStringLiteral("Writing ") + Decimal(index) +
                             QStringLiteral(" out of ") + Decimal(count));
        DataItem& dataItem = list->items[index];
        ItemInstancePlugin* item = &dataItem.item;
        const QString headers = headerText(memo, device, item);
        // The exchange composes the URL itself; here it is only needed once a
        // server has failed.
        if (!unreachable.isEmpty()) {
            const rest_api_detail::Address& address =
                rest_api_detail::knownAddress(memo, device, item);
            if (unreachable.contains(address.url)) {
                plugin.pluginInterface.logDebug(
                    QStringLiteral("Invalid/unconnected server for item ") +
                    rest_api_detail::logText(item->name) + QStringLiteral(". Server: ") +
                    address.shown);
                ++index;
                continue;
            }
        }

        const QString value = rest_api_detail::value(dataItem);
        const QString bodySetting = rest_api_detail::itemSettings(memo, item)(ItemSetting::Body);
        const QString body = bodySetting.isEmpty() ? value : bodySetting;
        QString result;
        QString response;
        const bool json = memo.json.get(body, REST_API::isJson);
        const int exchangeResult = plugin.writeReadToServer(device, item, body, headers, json,
                                                            &result, handle.get(), &response);

        const Outcome outcome = rest_api_detail::classify(exchangeResult);
        if (rest_api_detail::answered(outcome)) {
            retries = 0;
            answered = true;
            Mapping* mapping = nullptr;
            const bool mapped = plugin.pluginInterface.getMapping(&dataItem, mapping) && mapping;
            if (outcome == Outcome::Rejected && mapped)
                mapping->lastError = result;
            else if (outcome == Outcome::Failed)
                item->lastError = result;
            if (outcome == Outcome::Reply) {
                rest_api_detail::setValue(dataItem, response);
                plugin.writeLogDebug(memo.responseLine.get(memo.shownResponse, responseLine));
            }
        } else if (outcome == Outcome::OutOfMemory) {
            handle.renew();
            ++retries;
            QThread::msleep(retryPauseMs);
            if (retries >= retryLimit) {
                device->lastError = result;  // giving up is no silent end
                break;
            }
            continue;  // the same data item again, on the new handle
        } else {
            device->lastError = result;
            unreachable.insert(rest_api_detail::knownAddress(memo, device, item).url);
        }
        ++index;
    }
    return answered;
}

bool readCycle(REST_API& plugin, LogList* list, Position& position)
{
    DeviceInstancePlugin* device = &list->device;
    rest_api_detail::CycleMemo memo;
    rest_api_detail::TransferHandle handle(plugin, memo);
    bool fetched = false;

    position.count = list->items.size();
    for (int& index = position.index; index < position.count; ++index) {
        DataItem& dataItem = list->items[index];
        ItemInstancePlugin* item = &dataItem.item;
        const QString headers = headerText(memo, device, item);
        const QString body = rest_api_detail::itemSettings(memo, item)(ItemSetting::Body);
        QString result;
        QString response;
        const bool json = memo.json.get(body, REST_API::isJson);
        const int exchangeResult = plugin.writeReadToServer(device, item, body, headers, json,
                                                            &result, handle.get(), &response);
        if (rest_api_detail::classify(exchangeResult) == Outcome::Reply) {
            rest_api_detail::setValue(dataItem, response);
            fetched = true;
        } else {
            item->lastError = result;
        }
    }
    return fetched;
}

}  // namespace

bool REST_API::writeData(LogList* list)
{
    if (!list) return false;
    return guarded(*this, "Write", [&](Position& p) { return writeCycle(*this, list, p); });
}

bool REST_API::readData(LogList* list)
{
    if (!list) return false;
    return guarded(*this, "Read", [&](Position& p) { return readCycle(*this, list, p); });
}
