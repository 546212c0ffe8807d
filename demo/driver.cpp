// The library's own entry point: runs the plugin without a host, writing one
// sample data item to a public request-echo service every two seconds.
#include "rest_api.h"

#include <QDateTime>
#include <QThread>

// Exported from the library with C linkage, so a program without a main of its own can start here
// by linking to it. The loop has no exit, so it runs until the process is stopped.
extern "C" Q_DECL_EXPORT int main(int, char**)
{
    LogList list;

    DeviceInstancePlugin device;
    device.address = QStringLiteral("https://httpbin.org/");
    device.settings[QStringLiteral("default_headers")] = QString();
    device.settings[QStringLiteral("json")] = QStringLiteral("1");
    device.settings[QStringLiteral("timeout")] = QStringLiteral("1");
    list.device = device;

    ItemInstancePlugin item;
    item.settings[QStringLiteral("endpoint")] = QStringLiteral("/post");
    item.settings[QStringLiteral("header")] = QString();
    item.settings[QStringLiteral("body")] = QStringLiteral("{\"sme\": \"again\"}");
    item.settings[QStringLiteral("type")] = QStringLiteral("0");

    ItemInstancePlugin linkedItem;
    linkedItem.name = QStringLiteral("LSL0201_160.PV");
    linkedItem.text1 = QString();
    linkedItem.text2 = QString();
    linkedItem.unit = QStringLiteral("m");
    linkedItem.settings[QStringLiteral("test_field")] = QStringLiteral("24.5");

    DataItem dataItem;
    dataItem.timestamp = QDateTime::currentDateTimeUtc();
    dataItem.item = item;
    // Set on the copy, after the assignment above, which would overwrite an earlier name.
    dataItem.item.name = QStringLiteral("brantmoor_test");
    dataItem.linkedItem = linkedItem;
    dataItem.values[QStringLiteral("value")] = QStringLiteral(
        "{\"tagname\": \"item1\",\"timestamp\": \"2020-01-29T09:07:53\",\"value\": \"80318\"}");
    list.items.append(dataItem);

    REST_API plugin;
    plugin.init();
    for (;;) {
        // Each round passes the same list, whose timestamp was taken once before the loop. The
        // pause starts when writeData returns, so a call of 0.5 seconds makes a round of 2.5
        // seconds.
        plugin.writeData(&list);
        QThread::msleep(2000);
    }
}
