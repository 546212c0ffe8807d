// Where each key of a JSON text stands, by its path as the runner's errors
// name it ("device.settings.timeout", "items[0].name"), and the keys an
// object gives twice: QJsonDocument keeps neither (it sorts an object's keys
// and keeps the last of two).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

struct JsonKeyGivenTwice {
    QString path;
    int first = 0, second = 0;  // byte offsets
};

// The keys that an object of `text`, which must be valid JSON, gives twice,
// in the order of their second place.
QList<JsonKeyGivenTwice> keysGivenTwice(const QByteArray& text);

// Each path's first byte offset in `text`, which must be valid JSON: read
// only where there are messages to place, as a file without one needs none.
QHash<QString, int> keyOffsets(const QByteArray& text);
