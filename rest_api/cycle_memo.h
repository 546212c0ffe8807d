// What a cycle remembers across its data items: the work on texts that a
// batch repeats for every data item. The cycle owns it and frees it when it
// returns; nothing of it outlives the call.
//
// The exchange and the header assembly reach it through the handle the cycle
// lends them (CURLOPT_PRIVATE), since their signatures are the host's
// contract. Called with a handle that carries none, they do the work anew.
#pragma once

#include "headers.h"
#include "memo.h"
#include "virel_records.h"

#include <QByteArray>
#include <QString>

#include <utility>

namespace rest_api_detail {

struct CycleMemo {
    // Each figure is what the memo saves per request in bench/run's write
    // cycle (three headers, a 200-character JSON body template).
    Memo<std::pair<QString, QString>, QString> url;   // address and endpoint: ~1.1 us
    Memo<QString, QVector<PreparedHeader>> headers;   // header text: ~0.8 us
    Memo<QString, QString> shownHeaders;              // header text, redacted: ~0.6 us
    Memo<QString, bool> json;                         // body text: ~0.3 us
    Memo<std::pair<QString, int>, QByteArray> body;   // body text and encoding: ~0.1 us
    Memo<QString, QByteArray> urlBytes;               // URL: ~0.05 us
    Memo<std::pair<QString, QString>, QString> headerText;  // the two header settings joined: ~0.1 us
};

// generateEndpointAddress, through the memo when there is one.
QString endpointAddress(CycleMemo* memo, DeviceInstancePlugin* device, ItemInstancePlugin* item);

// The memo lent with a handle, or null.
CycleMemo* lentMemo(void* curl);
// Lends `memo` with the handle (null: none).
void lendMemo(void* curl, CycleMemo* memo);

}  // namespace rest_api_detail
