// The batch the benchmarks measure: one device with two default headers, and
// data items with a header of their own and a 200-character JSON body
// template (writes) or a GET (reads). Shared with the test that holds its log
// lines and requests to recorded ones.
#pragma once

#include "virel_records.h"

#include <QString>

#include <string>

namespace bench_batch {

inline const QString defaultHeaders =
    QStringLiteral("{X-Site: north-plant}{X-Request-Source: virel}");
inline const QString itemHeader = QStringLiteral("{X-Item: tank_level}");

inline QString jsonBody()
{
    QString body = QStringLiteral(
        "{\"tagname\": \"tank_level\", \"unit\": \"%\", \"value\": \"80.3\", \"note\": \"");
    body += QString(200 - body.size() - 2, QLatin1Char('x'));
    return body + QStringLiteral("\"}");
}

// `n` data items for the device at `address` (ending in "/").
inline LogList batch(const std::string& address, int n, bool read)
{
    LogList list;
    list.device.address = QString::fromStdString(address);
    list.device.settings[QStringLiteral("default_headers")] = defaultHeaders;
    list.device.settings[QStringLiteral("timeout")] = QStringLiteral("5");
    DataItem d;
    d.item.name = QStringLiteral("tank_level");
    d.item.settings[QStringLiteral("endpoint")] = QStringLiteral("/data/ingest/24/");
    d.item.settings[QStringLiteral("header")] = itemHeader;
    d.item.settings[QStringLiteral("type")] = read ? QStringLiteral("1") : QStringLiteral("0");
    if (!read) d.item.settings[QStringLiteral("body")] = jsonBody();
    // Every data item holds a value of its own, as the host's records do.
    for (int i = 0; i < n; ++i) {
        d.values[QStringLiteral("value")] = QString::number(i);
        list.items.append(d);
    }
    return list;
}

}  // namespace bench_batch
