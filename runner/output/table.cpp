// The table of a cycle, control characters escaped.
#include "table.h"

#include "escaped_controls.h"

#include <algorithm>

namespace {

const int timeWidth = 9;  // "999999 ms"

QString shownValue(const QString& value, int width)
{
    // An empty value is shown as two quotes, to tell it from the "-" of an item without a reply.
    if (value.isEmpty()) return QStringLiteral("\"\"");
    const QString text = escapedControls(value);
    // The width counts characters after escaping, and the dots are part of it: at width 10, a text
    // of 12 keeps 7 and gets "...". Below 3 nothing but the dots remains. Width 0 shows
    // everything.
    return width > 0 && text.size() > width ? text.left(std::max(width - 3, 0)) + "..." : text;
}

QString shownTime(const ItemOutcome& outcome)
{
    // A negative ms means there is no time to show; 0 is shown as a time.
    return outcome.ms < 0 ? QStringLiteral("-") : QString::number(outcome.ms) + " ms";
}

// Appends `blanks` blanks, in place: a table of many rows costs no padding
// text per cell.
void pad(QString& table, int blanks)
{
    // A cell wider than its column asks for a negative number: it gets no padding and the row
    // simply runs wider.
    if (blanks <= 0) return;
    const int at = table.size();
    table.resize(at + blanks);
    std::fill(table.begin() + at, table.end(), QLatin1Char(' '));
}

}  // namespace

QString formatTable(const CycleReport& report, int valueWidth)
{
    // The lengths of the headings "item" and "outcome", below which the columns must not shrink.
    int nameWidth = 4, outcomeWidth = 7;
    QStringList names, outcomes;  // each made once
    for (const ItemReport& item : report.items) {
        // Escaped before it is measured, since an escape is longer than the character it replaces.
        names << escapedControls(item.name);
        outcomes << item.outcome.text();
        nameWidth = std::max(nameWidth, names.back().size());
        outcomeWidth = std::max(outcomeWidth, outcomes.back().size());
    }
    QString table = QStringLiteral("%1 cycle %2 of %3\n")
                        .arg(report.read ? "Read" : "Write")
                        .arg(report.cycle)
                        .arg(report.cycles) +
                    QStringLiteral("item").leftJustified(nameWidth) + "  " +
                    QStringLiteral("outcome").leftJustified(outcomeWidth) + "  " +
                    QStringLiteral("time").rightJustified(timeWidth) + "  value\n";
    bool noValue = false;
    for (int i = 0; i < report.items.size(); ++i) {
        const ItemReport& item = report.items[i];
        const bool reply = item.outcome.gotReply();
        noValue = noValue || !reply;
        table += names[i];
        // Two blanks separate the columns: in a column of 6, a name of 4 is followed by 4 blanks.
        pad(table, nameWidth - names[i].size() + 2);
        table += outcomes[i];
        pad(table, outcomeWidth - outcomes[i].size() + 2);
        const QString time = shownTime(item.outcome);
        // Padding goes before the time to align it right: "12 ms" gets 4 blanks in the column of
        // 9.
        pad(table, timeWidth - time.size());
        table +=
            time + "  " + (reply ? shownValue(item.value, valueWidth) : QStringLiteral("-")) + "\n";
        // The data item's own failure, with libcurl's code; where the item's
        // record holds the same text (a read's), one line says both.
        const ItemOutcome& o = item.outcome;
        const QString code =
            o.curlCode != 0 ? QStringLiteral(" (libcurl %1)").arg(o.curlCode) : QString();
        // If both texts are equal, the "error" line is dropped and the libcurl code moves to the
        // "item error" line, so neither the text is doubled nor the code lost.
        const bool recorded = o.curlCode != 0 && item.itemError == o.curlText;
        if (o.curlCode != 0 && !recorded)
            table += "  error: " + escapedControls(o.curlText) + code + "\n";
        if (!item.itemError.isEmpty())
            table += "  item error: " + escapedControls(item.itemError) +
                     (recorded ? code : QString()) + "\n";
        if (!item.mappingError.isEmpty())
            table += "  mapping error: " + escapedControls(item.mappingError) + "\n";
        if (!item.limit.isEmpty()) table += "  ended by: " + item.limit + "\n";
        if (!item.hint.isEmpty()) table += "  hint: " + item.hint + "\n";
    }
    if (!report.deviceError.isEmpty())
        table += "device error: " + escapedControls(report.deviceError) + "\n";
    table += countLine(report) + "\n";
    table += QStringLiteral("cycle result: %1\n").arg(report.result ? "true" : "false");
    // Explains the "-" only if some row has one.
    if (noValue) table += "(value -: no new value, as the data item got no 2xx reply)\n";
    return table;
}
