// What a cycle remembers across its data items: the work on texts that a
// batch repeats for every data item, and the device's settings, which are the
// same for all of them. The cycle owns it and frees it when it returns;
// nothing of it outlives the call.
//
// The exchange and the header assembly reach it through the handle the cycle
// lends them (CURLOPT_PRIVATE), since their signatures are the host's
// contract. Called with a handle that carries none, they use a memo of
// their own for that one call.
#pragma once

#include "headers.h"
#include "memo.h"
#include "settings.h"
#include "virel_records.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <tuple>
#include <utility>

namespace rest_api_detail {

// An item's URL, as sent and as the log shows it.
struct Address {
    QString url;
    QString shown;          // as a log line shows it: a password masked, controls escaped
    QByteArray bytes;       // UTF-8, for libcurl
    bool holdsNul = false;  // U+0000, which cuts the URL libcurl reads
};

// The device's settings that a transfer uses.
struct TransferSettings {
    long connectTimeout = 0;
    bool basicAuth = false;
    QByteArray username, password;  // in the local encoding, as libcurl takes them
};
TransferSettings transferSettings(DeviceInstancePlugin* device);

struct CycleMemo {
    Memo<ItemInstancePlugin*, ItemSettings> item;  // the data item's settings, read once
    Memo<DeviceInstancePlugin*, QString> defaultHeaders;
    Memo<DeviceInstancePlugin*, TransferSettings> transfer;
    Memo<std::pair<QString, QString>, QString> headerText;  // the two header settings joined
    Memo<std::pair<QString, QString>, Address> address;     // address and endpoint
    Memo<QString, QVector<PreparedHeader>> headers;         // header text
    Memo<QString, QString> shownHeaders;                    // header text, redacted
    Memo<QString, QString> shownBody;                       // body text without line feeds
    Memo<QString, bool> json;                               // body text
    Memo<std::pair<QString, int>, QByteArray> body;         // body text and encoding
    // The exchange's first line, from the shown URL, item name, type and body.
    Memo<std::tuple<QString, QString, int, QString>, QString> requestLine;
    // What the reply line shows after the reply: shown body, headers and URL.
    Memo<std::tuple<QString, QString, QString>, QString> replyLineEnd;
    // The reply line from the status, the shown reply and its end above.
    Memo<std::tuple<long, QString, QString>, QString> replyLine;
    // A reply's result text, from the exchange result and the reply.
    Memo<std::pair<int, QString>, QString> resultText;
    Memo<QString, QString> resultLine;  // the shown result
    // The last exchange's reply as the log shows it, for the cycle's line.
    QString shownResponse;
    Memo<QString, QString> responseLine;  // the cycle's line, from the shown reply
    // Every endpoint's address that the write cycle looked up to pass over
    // the failed ones, by endpoint: the device is the cycle's one.
    QHash<QString, Address> addresses;
};

// The item's settings, read once for its exchange.
inline const ItemSettings& itemSettings(CycleMemo& memo, ItemInstancePlugin* item)
{
    const auto read = [&](ItemInstancePlugin* i) { return memo.item.last().of(i); };
    return memo.item.get(item, read);
}

// The header text's headers, ready for the list and the log.
inline const QVector<PreparedHeader>& preparedHeaders(CycleMemo& memo, const QString& headerText)
{
    const auto prepare = [&](const QString& text) {
        return prepareHeaders(text, memo.headers.last());
    };
    return memo.headers.get(headerText, prepare);
}

// The item's address, composed as generateEndpointAddress does.
const Address& endpointAddress(CycleMemo& memo, DeviceInstancePlugin* device,
                               ItemInstancePlugin* item);

// The same, kept for the rest of the cycle: a batch that fails on many URLs
// looks each one up again and again.
const Address& knownAddress(CycleMemo& memo, DeviceInstancePlugin* device,
                            ItemInstancePlugin* item);

// The memo lent with a handle, or null.
CycleMemo* lentMemo(void* curl);
// Lends `memo` with the handle (null: none).
void lendMemo(void* curl, CycleMemo* memo);

}  // namespace rest_api_detail
