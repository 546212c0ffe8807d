// The batch the benchmarks measure: one device with two default headers, and
// data items with a header of their own and a 200-character JSON body
// template (writes) or a GET (reads), each holding every item setting the
// plugin declares, as a host stores them. Shared with the test that holds its log
// lines and requests to recorded ones.
//
// Every key and text is made at run time, as a host makes them when it reads
// its configuration: a literal's static data takes paths (no reference
// count) that a host's records never take.
#pragma once

#include "virel_records.h"

#include <QString>

#include <string>

namespace bench_batch {

inline QString text(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr const char* defaultHeadersText = "{X-Site: north-plant}{X-Request-Source: virel}";
constexpr const char* itemHeaderText = "{X-Item: tank_level}";
inline const QString defaultHeaders = text(defaultHeadersText);
inline const QString itemHeader = text(itemHeaderText);

inline QString jsonBody()
{
    QString body =
        text("{\"tagname\": \"tank_level\", \"unit\": \"%\", \"value\": \"80.3\", \"note\": \"");
    body += QString(200 - body.size() - 2, QLatin1Char('x'));
    return body + text("\"}");
}

// `n` data items for the device at `address` (ending in "/").
inline LogList batch(const std::string& address, int n, bool read)
{
    LogList list;
    list.device.address = QString::fromStdString(address);
    list.device.settings[text("default_headers")] = text(defaultHeadersText);
    list.device.settings[text("timeout")] = text("5");
    // One item record, copied into each data item as a host copies its
    // record of the item; every data item holds a value of its own.
    DataItem d;
    d.item.name = text("tank_level");
    d.item.settings[text("endpoint")] = text("/data/ingest/24/");
    d.item.settings[text("header")] = text(itemHeaderText);
    d.item.settings[text("type")] = text(read ? "1" : "0");
    d.item.settings[text("body")] = read ? QString() : jsonBody();
    d.item.settings[text("encoding")] = text("2");  // the declared default, Auto
    for (int i = 0; i < n; ++i) {
        d.values[text("value")] = QString::number(i);
        list.items.append(d);
    }
    return list;
}

}  // namespace bench_batch
