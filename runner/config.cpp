#include "config.h"

#include "suggest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Line and column (from 1) of a byte offset.
QString position(const QByteArray& text, int offset)
{
    const QByteArray before = text.left(offset);
    const int line = before.count('\n') + 1;
    const int column = offset - (before.lastIndexOf('\n') + 1) + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// Collects what is wrong, and goes on reading so that every mistake of a
// file is told at once.
struct Reader {
    QStringList errors;

    void wrong(const QString& where, const QString& what) { errors << where + ": " + what; }

    void knownKeys(const QJsonObject& object, const QString& where, const QStringList& keys,
                   const QString& what)
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!keys.contains(it.key()))
                wrong(where + it.key(), "unknown key; " + suggestion(it.key(), keys, what));
        }
    }

    void settings(const QJsonValue& value, const QString& where, SettingsMap& settings)
    {
        if (value.isUndefined()) return;
        if (!value.isObject()) return wrong(where, "must be an object of texts");
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString())
                settings[it.key()] = it.value().toString();
            else
                wrong(where + "." + it.key(), "must be a text");
        }
    }

    void text(const QJsonObject& object, const QString& key, const QString& where, QString& text,
              bool required)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined()) {
            if (required) wrong(where + key, "missing");
        } else if (value.isString()) {
            text = value.toString();
        } else {
            wrong(where + key, "must be a text");
        }
    }

    void item(const QJsonValue& entry, const QString& where, RunnerConfig& config)
    {
        if (!entry.isObject()) return wrong(where, "must be an object");
        const QJsonObject object = entry.toObject();
        knownKeys(object, where + ".", itemKeys(), "a data item's keys");
        DataItem dataItem;
        dataItem.timestamp = QDateTime::currentDateTimeUtc();
        QString value;
        text(object, "name", where + ".", dataItem.item.name, true);
        settings(object.value("settings"), where + ".settings", dataItem.item.settings);
        text(object, "value", where + ".", value, false);
        dataItem.values["value"] = value;
        const QJsonValue mapping = object.value("mapping");
        if (!mapping.isUndefined() && !mapping.isBool())
            wrong(where + ".mapping", "must be true or false");
        if (mapping.toBool()) config.mappedItems << dataItem.item.name;
        config.batch.items.append(dataItem);
    }

    void root(const QJsonObject& root, RunnerConfig& config)
    {
        knownKeys(root, "", topLevelKeys(), "the top level's keys");
        const QJsonValue device = root.value("device");
        if (device.isObject()) {
            const QJsonObject object = device.toObject();
            knownKeys(object, "device.", deviceKeys(), "the device's keys");
            text(object, "address", "device.", config.batch.device.address, true);
            settings(object.value("settings"), "device.settings", config.batch.device.settings);
        } else {
            wrong("device", device.isUndefined() ? "missing" : "must be an object");
        }
        const QJsonValue items = root.value("items");
        if (!items.isArray())
            return wrong("items", items.isUndefined() ? "missing" : "must be a list");
        int index = 0;
        const QJsonArray list = items.toArray();
        for (const QJsonValue entry : list)
            item(entry, QStringLiteral("items[%1]").arg(index++), config);
    }
};

}  // namespace

const QStringList& topLevelKeys()
{
    static const QStringList keys{"device", "items"};
    return keys;
}

const QStringList& deviceKeys()
{
    static const QStringList keys{"address", "settings"};
    return keys;
}

const QStringList& itemKeys()
{
    static const QStringList keys{"name", "settings", "value", "mapping"};
    return keys;
}

QStringList loadConfig(const QString& path, RunnerConfig& config)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {path + ": cannot read: " + file.errorString()};
    const QByteArray text = file.readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return {path + ": invalid JSON at " + position(text, parseError.offset) + ": " +
                parseError.errorString()};
    }
    if (!document.isObject()) return {path + ": the top level: must be an object"};
    Reader reader;
    reader.root(document.object(), config);
    for (QString& error : reader.errors) error.prepend(path + ": ");
    return reader.errors;
}
