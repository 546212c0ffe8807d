// A cycle as JSON Lines.
#include "json_lines.h"

#include <QDateTime>
#include <QJsonDocument>

namespace {

// An absent text is written as null, so the key is there in every line.
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QString outcomeWord(const ItemOutcome& outcome)
{
    switch (outcome.kind) {
    // An HTTP status alone is "status"; it is "reply" only if gotReply() holds, the same test that
    // decides whether the line carries a value.
    case ItemOutcome::Answered: return outcome.gotReply() ? "reply" : "status";
    case ItemOutcome::Failed: return "failed";
    case ItemOutcome::PassedOver: return "passed_over";
    case ItemOutcome::GaveUp: return "gave_up";
    case ItemOutcome::NotReached: return "not_reached";
    }
    return {};
}

}  // namespace

QString jsonLine(QJsonObject object, const QDateTime& time)
{
    // insert() replaces a key of the same name, so "schema" and "time" always come from here.
    object.insert(QStringLiteral("schema"), outputSchemaVersion);
    object.insert(QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs));
    // Compact JSON holds no raw line break, as those inside texts are escaped; the one added here
    // is what ends the line.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + "\n";
}

QString jsonItemLine(const ItemReport& item, int cycle, int index)
{
    // What does not apply becomes null instead of being left out. A reply with an empty value
    // gives "", no reply gives null; 0 ms is a real time, a negative one gives null; a curlCode of
    // 0 gives null.
    const ItemOutcome& o = item.outcome;
    return jsonLine(
        {
            {"kind", "item"},
            {"cycle", cycle},
            {"index", index},
            {"name", item.name},
            {"outcome", outcomeWord(o)},
            {"status", o.kind == ItemOutcome::Answered ? QJsonValue(o.status) : QJsonValue()},
            {"value", o.gotReply() ? QJsonValue(item.value) : QJsonValue()},
            {"item_error", textOrNull(item.itemError)},
            {"mapping_error", textOrNull(item.mappingError)},
            {"ms", o.ms < 0 ? QJsonValue() : QJsonValue(o.ms)},
            {"retries", o.retries},
            {"limit", textOrNull(item.limit)},
            {"hint", textOrNull(item.hint)},
            {"error", textOrNull(o.curlText)},
            {"curl_code", o.curlCode ? QJsonValue(o.curlCode) : QJsonValue()},
        },
        item.ended);
}

QString jsonCycleLine(const CycleReport& report, const QDateTime& time)
{
    QJsonObject counts;
    // Blanks become underscores to make plain keys: "not reached" would turn into "not_reached",
    // the form outcomeWord() uses.
    for (const auto& [what, count] : report.counts)
        counts.insert(QString(what).replace(QLatin1Char(' '), QLatin1Char('_')), count);
    return jsonLine(
        {
            {"cycle", report.cycle},
            {"kind", report.read ? "read" : "write"},
            {"result", report.result},
            {"device_error", textOrNull(report.deviceError)},
            {"proxy", textOrNull(report.proxy)},
            {"counts", counts},
            {"ms", report.ms},
        },
        time);
}
