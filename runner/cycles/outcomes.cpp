// Each data item's outcome, read from the plugin's log lines as a host reads them.
#include "outcomes.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using virel_stand_in::Level;
using virel_stand_in::LogLine;

// libcurl's CURLE_OUT_OF_MEMORY: the write cycle tries the data item again.
const int curlOutOfMemory = 27;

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
    static const QRegularExpression response(QStringLiteral("^REST API response: \\((\\d+)\\) "));
    static const QRegularExpression curlError(
        QStringLiteral("^Curl error REST API: (.*)\\. curl res: (\\d+)$"));
    if (const auto m = response.match(line.text); m.hasMatch()) {
        outcome.status = m.captured(1).toInt();
        // A reply line without a status (one libcurl read from a status line
        // it could not make out) is what the plugin handles as a failed
        // transfer, its result text "Code: 0 ..." in the records.
        outcome.kind = outcome.status > 0 ? ItemOutcome::Answered : ItemOutcome::Failed;
        outcome.curlCode = 0;  // an earlier try's failure is not this one's
        outcome.curlText.clear();
    } else if (const auto e = curlError.match(line.text);
               line.level == Level::Error && e.hasMatch()) {
        outcome.curlText = e.captured(1);
        outcome.curlCode = e.captured(2).toInt();
        outcome.kind = retrying && outcome.curlCode == curlOutOfMemory ? ItemOutcome::GaveUp
                                                                       : ItemOutcome::Failed;
    }
}

}  // namespace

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
    const int count = outcomes_.size();
    if (write_) {
        static const QRegularExpression next(QStringLiteral("^Writing (\\d+) out of \\d+$"));
        if (const auto m = next.match(line.text); m.hasMatch()) {
            const int index = m.captured(1).toInt();
            if (index < 0 || index >= count) return;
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
