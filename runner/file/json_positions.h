// Where each key of a JSON text stands, by its path as the runner's errors
// name it ("device.settings.timeout", "items[0].name"), and the keys an
// object gives twice: QJsonDocument keeps neither (it sorts an object's keys
// and keeps the last of two).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

struct JsonPositions {
    QHash<QString, int> offsets;  // a path's first byte offset
    struct Twice {
        QString path;
        int first = 0, second = 0;  // byte offsets
    };
    QList<Twice> twice;
};

// `text` must be valid JSON.
JsonPositions jsonPositions(const QByteArray& text);
