// Each data item's outcome, read from the plugin's log lines as a host reads them.
#include "outcomes.h"

#include <QStringRef>

#include <algorithm>

namespace {

using virel_stand_in::Level;
using virel_stand_in::LogLine;

// libcurl's CURLE_OUT_OF_MEMORY: the write cycle tries the data item again.
const int curlOutOfMemory = 27;

// Reads the digits of `text` from `at` on, as the plugin writes a number:
// their value as QString::toInt gives it, and `at` past them; false when
// there are none. (The lines are read by hand: a regular expression per
// line cost more than the rest of the runner's reading.)
bool digits(const QString& text, int& at, int& value)
{
    const int start = at;
    while (at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9')) ++at;
    if (at == start) return false;
    value = QStringRef(&text, start, at - start).toInt();
    return true;
}

// Whether `text` holds `part` at `at`; `at` past it when it does.
bool holds(const QString& text, int& at, QLatin1String part)
{
    if (QStringRef(&text, at, std::min(part.size(), text.size() - at)) != part) return false;
    at += part.size();
    return true;
}

// "REST API response: (STATUS) ...".
bool replyStatus(const QString& text, int& status)
{
    int at = 0;
    return holds(text, at, QLatin1String("REST API response: (")) && digits(text, at, status) &&
           holds(text, at, QLatin1String(") "));
}

// "Curl error REST API: TEXT. curl res: CODE", CODE ending the line.
bool curlError(const QString& text, QString& error, int& code)
{
    const QLatin1String start("Curl error REST API: "), end(". curl res: ");
    if (!text.startsWith(start)) return false;
    const int last = text.lastIndexOf(end);
    int at = last + end.size(), read = 0;
    if (last < start.size() || !digits(text, at, read) || at != text.size()) return false;
    error = text.mid(start.size(), last - start.size());
    code = read;
    return true;
}

// Refines the outcome of the data item being exchanged by one of the
// exchange's own lines. Only the write cycle tries again after libcurl ran
// out of memory; to the read cycle that is a failed transfer.
void exchangeLine(const LogLine& line, ItemOutcome& outcome, bool retrying,
                  std::chrono::steady_clock::time_point& start)
{
    if (line.text.startsWith(QLatin1String("Writing/Reading REST API "))) {
        if (outcome.ms < 0) start = line.at;
    } else if (line.text.startsWith(QLatin1String("Result: "))) {
        outcome.ms = std::chrono::duration_cast<std::chrono::milliseconds>(line.at - start).count();
        outcome.endedAt = line.at;
        return;
    }
    if (int status = 0; replyStatus(line.text, status)) {
        outcome.status = status;
        // A reply line without a status (one libcurl read from a status line
        // it could not make out) is what the plugin handles as a failed
        // transfer, its result text "Code: 0 ..." in the records.
        outcome.kind = outcome.status > 0 ? ItemOutcome::Answered : ItemOutcome::Failed;
        outcome.curlCode = 0;  // an earlier try's failure is not this one's
        outcome.curlText.clear();
    } else if (line.level == Level::Error &&
               curlError(line.text, outcome.curlText, outcome.curlCode)) {
        outcome.kind = retrying && outcome.curlCode == curlOutOfMemory ? ItemOutcome::GaveUp
                                                                       : ItemOutcome::Failed;
    }
}

}  // namespace

bool nextItemLine(const QString& text, int& index)
{
    int at = 0, count = 0;
    return holds(text, at, QLatin1String("Writing ")) && digits(text, at, index) &&
           holds(text, at, QLatin1String(" out of ")) && digits(text, at, count) &&
           at == text.size();
}

QString ItemOutcome::text() const
{
    switch (kind) {
    case NotReached: return QStringLiteral("not reached");
    case Failed: return QStringLiteral("failed");
    case PassedOver: return QStringLiteral("passed over");
    case GaveUp: return QStringLiteral("retried %1").arg(retries);
    case Answered:
        return retries ? QStringLiteral("%1, retried %2").arg(status).arg(retries)
                       : QString::number(status);
    }
    return {};
}

OutcomeReader::OutcomeReader(bool write, int count) : write_(write), outcomes_(count) {}

void OutcomeReader::line(const LogLine& line)
{
    // Only lines that begin so tell anything: the others ("Adding header:
    // ...", "API Backend response: ...") are passed over at once.
    const QChar first = line.text.isEmpty() ? QChar() : line.text[0];
    if (first != QLatin1Char('W') && first != QLatin1Char('R') && first != QLatin1Char('C') &&
        first != QLatin1Char('I'))
        return;
    const int count = outcomes_.size();
    if (write_) {
        if (int index = 0; nextItemLine(line.text, index)) {
            if (index >= count) return;
            ItemOutcome& outcome = outcomes_[index];
            if (current_ == index) ++outcome.retries;  // the same data item again
            current_ = index;
            settled_ = std::max(settled_, index);
            outcome.kind = ItemOutcome::Failed;  // until the exchange says more
        } else if (current_ >= 0 &&
                   line.text.startsWith(QLatin1String("Invalid/unconnected server for item "))) {
            outcomes_[current_].kind = ItemOutcome::PassedOver;
            outcomes_[current_].endedAt = line.at;
        } else if (current_ >= 0) {
            exchangeLine(line, outcomes_[current_], true, start_);
        }
        return;
    }
    if (line.text.startsWith(QLatin1String("Writing/Reading REST API ")) && ++current_ < count) {
        outcomes_[current_].kind = ItemOutcome::Failed;
        settled_ = current_;
    }
    if (current_ >= 0 && current_ < count) exchangeLine(line, outcomes_[current_], false, start_);
}

namespace {

QVector<ItemOutcome> outcomesOf(bool write, const QList<LogLine>& lines, int count)
{
    OutcomeReader reader(write, count);
    for (const LogLine& line : lines) reader.line(line);
    return reader.outcomes();
}

}  // namespace

QVector<ItemOutcome> writeOutcomes(const QList<LogLine>& lines, int count)
{
    return outcomesOf(true, lines, count);
}

QVector<ItemOutcome> readOutcomes(const QList<LogLine>& lines, int count)
{
    return outcomesOf(false, lines, count);
}
