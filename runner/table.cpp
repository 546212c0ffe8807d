#include "table.h"

#include <algorithm>

namespace {

// A record's text on one line of the table.
QString oneLine(QString text) { return text.replace(QLatin1Char('\r'), QLatin1Char(' ')); }

QString shownValue(const QString& value, int width)
{
    if (value.isEmpty()) return QStringLiteral("\"\"");
    const QString text = oneLine(value);
    return width > 0 && text.size() > width ? text.left(std::max(width - 3, 0)) + "..." : text;
}

}  // namespace

QString formatTable(const CycleReport& report, int valueWidth)
{
    const QList<DataItem>& items = report.batch->items;
    int nameWidth = 4, outcomeWidth = 7;
    for (int i = 0; i < items.size(); ++i) {
        nameWidth = std::max(nameWidth, items[i].item.name.size());
        outcomeWidth = std::max(outcomeWidth, report.outcomes[i].text().size());
    }
    QString table = "\n" + report.title + "\n" + QStringLiteral("item").leftJustified(nameWidth) +
                    "  " + QStringLiteral("outcome").leftJustified(outcomeWidth) + "  value\n";
    bool noValue = false;
    for (int i = 0; i < items.size(); ++i) {
        const DataItem& d = items[i];
        const ItemOutcome& outcome = report.outcomes[i];
        noValue = noValue || !outcome.gotReply();
        table += oneLine(d.item.name).leftJustified(nameWidth) + "  " +
                 outcome.text().leftJustified(outcomeWidth) + "  " +
                 (outcome.gotReply() ? shownValue(d.values.value("value"), valueWidth)
                                     : QStringLiteral("-")) +
                 "\n";
        if (!d.item.lastError.isEmpty())
            table += "  item error: " + oneLine(d.item.lastError) + "\n";
        if (!report.mappingErrors.value(i).isEmpty())
            table += "  mapping error: " + oneLine(report.mappingErrors[i]) + "\n";
    }
    const QString& deviceError = report.batch->device.lastError;
    if (!deviceError.isEmpty()) table += "device error: " + oneLine(deviceError) + "\n";
    table += QStringLiteral("cycle result: %1\n").arg(report.result ? "true" : "false");
    if (noValue) table += "(value -: no new value, as the data item got no 2xx reply)\n";
    return table;
}
