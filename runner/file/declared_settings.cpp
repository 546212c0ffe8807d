// Settings held to what the plugin declares, and the declared defaults.
#include "declared_settings.h"

#include "suggest.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace {

using Declared = QList<DatabaseColumnStructure>;

QStringList keysOf(const Declared& declared)
{
    QStringList keys;
    for (const DatabaseColumnStructure& column : declared) keys << column.text1;
    return keys;
}

const DatabaseColumnStructure* find(const Declared& declared, const QString& key)
{
    for (const DatabaseColumnStructure& column : declared)
        if (column.text1 == key) return &column;
    return nullptr;
}

// The plugin reads numbers with QString::toInt: a sign, digits, and what
// fits in 32 bits. Anything else, an empty text included, reads as 0.
bool isDigits(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    return digits.match(text).hasMatch();
}

bool isInteger(const QString& text)
{
    bool fits = false;
    text.toInt(&fits);
    return fits && isDigits(text);
}

// Whether `value` names the choice labelled `label`: the label itself, or
// one of its words ("url" for "URL encode"), in any case.
bool names(const QString& label, const QString& value)
{
    if (value.isEmpty()) return false;
    if (label.compare(value, Qt::CaseInsensitive) == 0) return true;
    const QStringList words = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [&](const QString& word) {
        return word.compare(value, Qt::CaseInsensitive) == 0;
    });
}

// The integer a number text was probably meant to be: "16" for "0x10", "5"
// for "5s"; empty when there is none.
QString meantInteger(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9a-fA-F]+)$"));
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?[0-9]+)"));
    bool ok = false;
    if (const auto m = hex.match(text); m.hasMatch()) {
        const int n = m.captured(1).toInt(&ok, 16);
        return ok ? QString::number(n) : QString();
    }
    if (const auto m = leading.match(text); m.hasMatch()) {
        const int n = m.captured(1).toInt(&ok);
        return ok ? QString::number(n) : QString();
    }
    return {};
}

QString valueError(const DatabaseColumnStructure& column, const QString& value)
{
    if (!column.selectionValues.isEmpty()) {
        QStringList choices;
        QString hint;
        for (const auto& choice : column.selectionValues) {
            if (choice.text2 == value) return {};
            if (hint.isEmpty() && names(choice.text1, value))
                hint = "; for " + choice.text1 + " write \"" + choice.text2 + "\"";
            choices << choice.text2 + " (" + choice.text1 + ")";
        }
        return "\"" + value + "\" is not one of the choices " + choices.join(", ") + hint;
    }
    if (column.number1 == DatabaseColumnStructure::Number && !isInteger(value)) {
        if (isDigits(value))
            return "\"" + value + "\" is out of range: the plugin reads a number from " +
                   QString::number(INT_MIN) + " to " + QString::number(INT_MAX);
        const QString meant = meantInteger(value);
        return "\"" + value + "\" is not a base-10 integer" +
               (meant.isEmpty() ? QString() : "; write \"" + meant + "\"");
    }
    return {};
}

// A level of settings: "a device" and "device settings", and what is declared there.
struct Level {
    QString one, all;
    const Declared& declared;
};

// `where()` gives the settings' path: made only for a mistake told.
template <typename Where>
void check(const SettingsMap& settings, Where where, const Level& level, const Level& other,
           QStringList& errors)
{
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const auto path = [&]() -> QString { return where() + "." + it.key(); };
        if (const DatabaseColumnStructure* column = find(level.declared, it.key())) {
            const QString error = valueError(*column, it.value());
            if (!error.isEmpty()) errors << path() + ": " + error;
        } else if (find(other.declared, it.key())) {
            errors << path() + ": \"" + it.key() + "\" is " + other.one + " setting, not " +
                          level.one + " setting";
        } else {
            errors << path() + ": not " + level.one + " setting; " +
                          suggestion(it.key(), keysOf(level.declared), level.all);
        }
    }
}

}  // namespace

QStringList checkSettings(const LogList& batch, const Declared& itemSettings,
                          const Declared& deviceSettings)
{
    const Level item{"an item", "item settings", itemSettings};
    const Level device{"a device", "device settings", deviceSettings};
    QStringList errors;
    const auto deviceSettingsPath = [] { return QStringLiteral("device.settings"); };
    check(batch.device.settings, deviceSettingsPath, device, item, errors);
    for (int i = 0; i < batch.items.size(); ++i) {
        const auto itemSettingsPath = [i] { return QStringLiteral("items[%1].settings").arg(i); };
        check(batch.items[i].item.settings, itemSettingsPath, item, device, errors);
    }
    return errors;
}

namespace {

void fill(SettingsMap& settings, const Declared& declared)
{
    for (const DatabaseColumnStructure& column : declared)
        if (!settings.contains(column.text1)) settings.insert(column.text1, column.text2);
}

}  // namespace

void applyDefaults(LogList& batch, const Declared& itemSettings, const Declared& deviceSettings)
{
    fill(batch.device.settings, deviceSettings);
    for (DataItem& d : batch.items) fill(d.item.settings, itemSettings);
}
