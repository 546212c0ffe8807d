#include "config.h"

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

bool readSettings(const QJsonValue& value, const QString& where, SettingsMap& settings,
                  QString& error)
{
    if (value.isUndefined()) return true;
    if (!value.isObject()) {
        error = where + " must be an object of texts";
        return false;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            error = where + "." + it.key() + " must be a text";
            return false;
        }
        settings[it.key()] = it.value().toString();
    }
    return true;
}

bool readText(const QJsonObject& object, const QString& key, const QString& where,
              QString& text, QString& error, bool required)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() && !required) return true;
    if (value.isUndefined()) {
        error = where + "." + key + " is missing";
        return false;
    }
    if (!value.isString()) {
        error = where + "." + key + " must be a text";
        return false;
    }
    text = value.toString();
    return true;
}

bool parse(const QJsonObject& root, RunnerConfig& config, QString& error)
{
    const QJsonValue device = root.value("device");
    if (!device.isObject()) {
        error = device.isUndefined() ? "device is missing" : "device must be an object";
        return false;
    }
    DeviceInstancePlugin& d = config.batch.device;
    if (!readText(device.toObject(), "address", "device", d.address, error, true) ||
        !readSettings(device.toObject().value("settings"), "device.settings", d.settings, error))
        return false;

    const QJsonValue items = root.value("items");
    if (!items.isArray()) {
        error = items.isUndefined() ? "items is missing" : "items must be a list";
        return false;
    }
    int index = 0;
    for (const QJsonValue& entry : items.toArray()) {
        const QString where = QStringLiteral("items[%1]").arg(index++);
        if (!entry.isObject()) {
            error = where + " must be an object";
            return false;
        }
        const QJsonObject object = entry.toObject();
        DataItem dataItem;
        dataItem.timestamp = QDateTime::currentDateTimeUtc();
        QString value;
        if (!readText(object, "name", where, dataItem.item.name, error, true) ||
            !readSettings(object.value("settings"), where + ".settings", dataItem.item.settings,
                          error) ||
            !readText(object, "value", where, value, error, false))
            return false;
        dataItem.values["value"] = value;
        const QJsonValue mapping = object.value("mapping");
        if (!mapping.isUndefined() && !mapping.isBool()) {
            error = where + ".mapping must be true or false";
            return false;
        }
        if (mapping.toBool()) config.mappedItems << dataItem.item.name;
        config.batch.items.append(dataItem);
    }
    return true;
}

}  // namespace

bool loadConfig(const QString& path, RunnerConfig& config, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": cannot read: " + file.errorString();
        return false;
    }
    const QByteArray text = file.readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = path + ": invalid JSON at " + position(text, parseError.offset) + ": " +
                parseError.errorString();
        return false;
    }
    if (!document.isObject()) {
        error = path + ": the top level must be an object";
        return false;
    }
    if (!parse(document.object(), config, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
