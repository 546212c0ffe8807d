// Reading a configuration file: its structure, every mistake at once.
#include "config.h"

#include "json_positions.h"
#include "redaction.h"
#include "suggest.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Where the lines of a text start, read once, so that a file with a
// mistake on every line is told in time that grows with the file.
class Lines {
public:
    explicit Lines(const QByteArray& text)
    {
        for (int at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1))
            starts_.push_back(at + 1);
    }
    // Line and column (from 1) of a byte offset. Offsets asked in file order
    // are found a few lines on from the last one, not searched for again.
    QString position(int offset) const
    {
        const auto begin = starts_.begin(), end = starts_.end();
        auto after = begin + static_cast<std::ptrdiff_t>(lastLine_);
        if (after != begin && *(after - 1) > offset) after = begin;
        for (int step = 0; after != end && *after <= offset; ++after)
            if (++step == 8) {
                after = std::upper_bound(after, end, offset);
                break;
            }
        const int line = static_cast<int>(after - begin);
        lastLine_ = static_cast<size_t>(line);
        const int start = line ? starts_[lastLine_ - 1] : 0;
        return QStringLiteral("line %1, column %2").arg(line + 1).arg(offset - start + 1);
    }

private:
    std::vector<int> starts_;
    mutable size_t lastLine_ = 0;
};

// Collects what is wrong, and goes on reading so that every mistake of a
// file is told at once. A JSON path is made only for a mistake told: a file
// without one, the usual case, makes none.
struct Reader {
    QStringList errors;
    QHash<QString, int> names;  // data item names, and the index of each's first
    QString addressOverride;    // --address, checked in place of the file's

    void wrong(const QString& where, const QString& what) { errors << where + ": " + what; }

    // `where()` gives the object's path and a dot.
    template <typename Where>
    void knownKeys(const QJsonObject& object, Where where, const QStringList& keys,
                   const QString& what)
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!keys.contains(it.key()))
                wrong(where() + it.key(), "unknown key; " + suggestion(it.key(), keys, what));
        }
    }

    template <typename Where>
    void settings(const QJsonValue& value, Where where, SettingsMap& settings)
    {
        if (value.isUndefined()) return;
        if (!value.isObject()) return wrong(where(), "must be an object of texts");
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString())
                settings[it.key()] = it.value().toString();
            else
                wrong(where() + "." + it.key(), "must be a text" + asText(it.value()));
        }
    }

    // The hint for a number or a truth value where a text belongs.
    static QString asText(const QJsonValue& value)
    {
        QString text;
        if (value.isDouble())
            text =
                QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
                    .mid(1)
                    .chopped(1);
        else if (value.isBool())
            text = value.toBool() ? "true" : "false";
        return text.isEmpty() ? QString() : "; write \"" + text + "\"";
    }

    // True when the key holds a text. `where()` gives the object's path and a dot.
    template <typename Where>
    bool text(const QJsonObject& object, QLatin1String key, Where where, QString& text,
              bool required)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined()) {
            if (required) wrong(where() + key, "missing");
        } else if (value.isString()) {
            text = value.toString();
            return true;
        } else {
            wrong(where() + key, "must be a text" + asText(value));
        }
        return false;
    }

    static QString itemPath(int index) { return QStringLiteral("items[%1]").arg(index); }

    void item(const QJsonValue& entry, int index, RunnerConfig& config)
    {
        const auto where = [index](const char* rest = "") -> QString {
            return itemPath(index) + QLatin1String(rest);
        };
        if (!entry.isObject()) return wrong(where(), "must be an object");
        const QJsonObject object = entry.toObject();
        const auto inItem = [&] { return where("."); };
        knownKeys(object, inItem, itemKeys(), "a data item's keys");
        // Made in its place in the batch, not copied there.
        config.batch.items.append(DataItem());
        DataItem& dataItem = config.batch.items.last();
        dataItem.timestamp = QDateTime::currentDateTimeUtc();
        QString value;
        if (text(object, QLatin1String("name"), inItem, dataItem.item.name, true)) {
            const QString& name = dataItem.item.name;
            if (name.isEmpty()) {
                wrong(where(".name"), "must not be empty");
            } else if (const auto first = names.constFind(name); first != names.constEnd()) {
                wrong(where(".name"),
                      "\"" + name + "\" is already the name of " + itemPath(first.value()) +
                          "; the host keeps mappings by name, so each data item needs its own");
            } else {
                names.insert(name, index);
            }
        }
        const auto inSettings = [&] { return where(".settings"); };
        settings(object.value(QLatin1String("settings")), inSettings, dataItem.item.settings);
        text(object, QLatin1String("value"), inItem, value, false);
        dataItem.values[QStringLiteral("value")] = value;
        const QJsonValue mapping = object.value(QLatin1String("mapping"));
        if (!mapping.isUndefined() && !mapping.isBool())
            wrong(where(".mapping"), "must be true or false");
        if (mapping.toBool()) config.mappedItems.insert(dataItem.item.name);
    }

    void root(const QJsonObject& root, RunnerConfig& config)
    {
        const auto named = [](const char* path) { return [path] { return QString(path); }; };
        knownKeys(root, named(""), topLevelKeys(), "the top level's keys");
        const QJsonValue device = root.value(QLatin1String("device"));
        if (device.isObject()) {
            const QJsonObject object = device.toObject();
            knownKeys(object, named("device."), deviceKeys(), "the device's keys");
            if (text(object, QLatin1String("address"), named("device."),
                     config.batch.device.address, true) &&
                addressOverride.isEmpty()) {
                const QString error = addressError(config.batch.device.address);
                if (!error.isEmpty()) wrong("device.address", error);
            }
            settings(object.value(QLatin1String("settings")), named("device.settings"),
                     config.batch.device.settings);
        } else {
            wrong("device", device.isUndefined() ? "missing" : "must be an object");
        }
        const QJsonValue items = root.value(QLatin1String("items"));
        if (!items.isArray())
            return wrong("items", items.isUndefined() ? "missing" : "must be a list");
        int index = 0;
        const QJsonArray list = items.toArray();
        if (list.isEmpty()) wrong("items", "holds no data item");
        for (const QJsonValue entry : list) item(entry, index++, config);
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

QString displayName(const QString& path)
{
    return path == QLatin1String("-") ? QStringLiteral("standard input") : path;
}

QString addressError(const QString& address)
{
    // The plugin takes the address without the blanks at its ends.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty())
        return {};
    return "\"" + rest_api_detail::maskedAddress(address) + "\" is not an http or https URL";
}

void inFileOrder(QStringList& messages, const RunnerConfig& config, const QString& prefix)
{
    if (messages.size() < 2) return;
    if (!config.offsets) config.offsets = keyOffsets(config.text);
    const QHash<QString, int>& offsets = *config.offsets;
    const auto offsetOf = [&](const QString& message) {
        const int end = message.indexOf(QLatin1String(": "), prefix.size());
        for (QString key = message.mid(prefix.size(), end - prefix.size()); !key.isEmpty();) {
            const auto found = offsets.constFind(key);
            if (found != offsets.constEnd()) return *found;
            key.truncate(std::max(
                {key.lastIndexOf(QLatin1Char('.')), key.lastIndexOf(QLatin1Char('[')), 0}));
        }
        return INT_MAX;
    };
    // Each message's offset found once, not at every comparison.
    std::vector<std::pair<int, QString>> placed;
    placed.reserve(static_cast<size_t>(messages.size()));
    for (QString& message : messages) placed.emplace_back(offsetOf(message), std::move(message));
    // Each part of the reading adds its messages in file order: the runs
    // they make are merged pairwise, in time linear in the messages for the
    // few runs a file gives.
    const auto earlier = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::vector<size_t> runs{0};
    for (size_t i = 1; i < placed.size(); ++i)
        if (earlier(placed[i], placed[i - 1])) runs.push_back(i);
    runs.push_back(placed.size());
    const auto at = [&](size_t i) { return placed.begin() + static_cast<std::ptrdiff_t>(i); };
    while (runs.size() > 2) {
        std::vector<size_t> merged{0};
        for (size_t r = 0; r + 2 < runs.size(); r += 2) {
            std::inplace_merge(at(runs[r]), at(runs[r + 1]), at(runs[r + 2]), earlier);
            merged.push_back(runs[r + 2]);
        }
        if (runs.size() % 2 == 0) merged.push_back(runs.back());  // the odd run out
        runs = std::move(merged);
    }
    messages.clear();
    for (const auto& p : placed) messages << p.second;
}

QStringList loadConfig(const QString& path, RunnerConfig& config, const QString& addressOverride,
                       bool* noInput)
{
    const QString name = displayName(path);
    const bool input = path == QLatin1String("-");
    // A device, a FIFO or a folder would be read without end, or not at all.
    const auto refused = [&](const QString& why) {
        if (noInput) *noInput = true;
        return QStringList(name + ": " + why);
    };
    struct stat status = {};
    if (!input && ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
        !S_ISREG(status.st_mode))
        return refused(QStringLiteral("not a regular file"));
    QFile file(path);
    const bool opened =
        input ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) return {name + ": cannot read: " + file.errorString()};
    if (!input && (fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode)))
        return refused(QStringLiteral("not a regular file"));
    QByteArray text;
    while (text.size() <= configSizeLimit) {
        const QByteArray piece = file.read(configSizeLimit + 1 - text.size());
        if (piece.isEmpty()) break;
        text += piece;
    }
    if (text.size() > configSizeLimit)
        return refused(QStringLiteral("larger than 64 MiB, which no configuration is"));
    if (text.trimmed().isEmpty()) return {name + ": empty"};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return {name + ": invalid JSON at " + Lines(text).position(parseError.offset) + ": " +
                parseError.errorString()};
    }
    if (!document.isObject()) return {name + ": the top level: must be an object"};
    Reader reader;
    reader.addressOverride = addressOverride;
    reader.root(document.object(), config);
    config.text = text;
    // A key given twice would silently be the second. It is told before the
    // mistakes of the value that is read.
    if (const QList<JsonKeyGivenTwice> givenTwice = keysGivenTwice(text); !givenTwice.isEmpty()) {
        const Lines lines(text);
        QStringList twice;
        for (const JsonKeyGivenTwice& t : givenTwice)
            twice << t.path + ": given twice, at " + lines.position(t.first) + " and at " +
                         lines.position(t.second) + "; give it once";
        reader.errors = twice + reader.errors;
    }
    inFileOrder(reader.errors, config, QString());
    // --address was checked with the command line.
    if (!addressOverride.isEmpty()) config.batch.device.address = addressOverride;
    for (QString& error : reader.errors) error.prepend(name + ": ");
    return reader.errors;
}
