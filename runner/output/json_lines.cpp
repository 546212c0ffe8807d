// A cycle as JSON Lines.
#include "json_lines.h"

#include <QDateTime>
#include <QJsonDocument>

namespace {

QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QString outcomeWord(const ItemOutcome& outcome)
{
    switch (outcome.kind) {
    case ItemOutcome::Answered: return outcome.gotReply() ? "reply" : "status";
    case ItemOutcome::Failed: return "failed";
    case ItemOutcome::PassedOver: return "passed_over";
    case ItemOutcome::GaveUp: return "gave_up";
    case ItemOutcome::NotReached: return "not_reached";
    }
    return {};
}

}  // namespace

QString jsonLine(QJsonObject object)
{
    object.insert(QStringLiteral("schema"), outputSchemaVersion);
    object.insert(QStringLiteral("time"),
                  QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + "\n";
}

QString formatJsonLines(const CycleReport& report)
{
    QString lines;
    for (int i = 0; i < report.items.size(); ++i) {
        const ItemReport& item = report.items[i];
        const ItemOutcome& o = item.outcome;
        QJsonObject object{
            {"kind", "item"},
            {"cycle", report.cycle},
            {"index", i},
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
        };
        lines += jsonLine(object);
    }
    QJsonObject counts;
    for (const auto& [what, count] : report.counts)
        counts.insert(QString(what).replace(QLatin1Char(' '), QLatin1Char('_')), count);
    lines += jsonLine({
        {"cycle", report.cycle},
        {"kind", report.read ? "read" : "write"},
        {"result", report.result},
        {"device_error", textOrNull(report.deviceError)},
        {"proxy", textOrNull(report.proxy)},
        {"counts", counts},
        {"ms", report.ms},
    });
    return lines;
}
