/*
 * Judges one finished cycle by comparing the log it left with the records it changed, and turns
 * each contradiction into a line of text. The log is first parsed into an outcome for each data
 * item, by a different parser for writes and reads. Checks on the log as a whole come next, then a
 * loop that holds each outcome against the item's value, item error and mapping error. The device
 * error comes last, because it depends on whether any item's transfer failed. A broken rule is
 * appended to the caller's list and the check goes on; the outcomes are returned for further
 * comparison.
 */
#include "cycle_invariants.h"

namespace wire {

namespace {

const int replyLimit = 16 * 1024 * 1024;

// The blank after the number belongs to the match: status 50 does not accept "Code: 500 down". The
// text after it is not compared.
bool isStatusText(const QString& text, int status)
{
    return text.startsWith(QStringLiteral("Code: %1 ").arg(status));
}

// Only the start of a line counts, so the same words quoted inside a logged reply do not disturb
// the count.
int countStarting(const QList<virel_stand_in::LogLine>& log, const char* start)
{
    int n = 0;
    for (const auto& line : log) n += line.text.startsWith(QLatin1String(start));
    return n;
}

}  // namespace

QVector<ItemOutcome> checkCycle(const LogList& after, const CycleRun& run,
                                std::vector<std::string>& problems)
{
    const int count = after.items.size();
    const QVector<ItemOutcome> outcomes =
        run.write ? writeOutcomes(run.log, count) : readOutcomes(run.log, count);
    const auto problem = [&](int index, const std::string& what) {
        problems.push_back("data item " + std::to_string(index) + ": " + what);
    };

    // Every exchange ends in exactly one reply line.
    const int exchanges = countStarting(run.log, "Writing/Reading REST API ");
    const int replies = countStarting(run.log, "REST API response: (");
    if (exchanges != replies)
        problems.push_back(std::to_string(exchanges) + " exchanges but " + std::to_string(replies) +
                           " reply lines");

    // Whatever the server sent, no log line holds a control character but TAB.
    for (const auto& line : run.log) {
        for (const QChar c : line.text) {
            const ushort u = c.unicode();
            if ((u < 0x20 && u != '\t') || (u >= 0x7f && u <= 0x9f)) {
                problems.push_back("a log line holds control character " + std::to_string(u) +
                                   ": " + line.text.left(200).toStdString());
                // One problem for each line is enough; a line full of control characters would
                // otherwise flood the list.
                break;
            }
        }
    }

    bool transferFailed = false;
    for (int i = 0; i < count; ++i) {
        const ItemOutcome& o = outcomes[i];
        const DataItem& d = after.items[i];
        const QString value = d.values.value(QStringLiteral("value"));
        const QString& itemError = d.item.lastError;
        // The pointer leads to the live record, so this is the error as the cycle left it. An item
        // without a mapping counts as one with an empty error.
        const QString mappingError = run.mappings[i] ? run.mappings[i]->lastError : QString();
        const bool valueKept = value == run.valuesBefore[i];

        if (value.contains(QLatin1Char('\n'))) problem(i, "stored value holds a line feed");
        if (value.size() > replyLimit) problem(i, "stored value over the reply limit");

        bool held = false;
        switch (o.kind) {
        // This continues the for loop, not just the switch, so the item is not reported a second
        // time as not held.
        case ItemOutcome::NotReached: problem(i, "no outcome"); continue;
        case ItemOutcome::Answered:
            if (o.gotReply()) {
                held = itemError.isEmpty() && mappingError.isEmpty();
            } else if (o.status >= 300 && o.status <= 499 && run.write) {
                // A write puts a 3xx or 4xx in the mapping's error, and nowhere if there is no
                // mapping. A read with the same 404 takes the branch below and needs it in the
                // item's error.
                held = valueKept && itemError.isEmpty() &&
                       (run.mappings[i] ? isStatusText(mappingError, o.status)
                                        : mappingError.isEmpty());
            } else {
                held = valueKept && mappingError.isEmpty() && isStatusText(itemError, o.status);
            }
            break;
        case ItemOutcome::Failed:
        case ItemOutcome::GaveUp:
            transferFailed = true;
            // Without libcurl's error, the server's reply had no status: its
            // result text is "Code: 0 ...".
            held = valueKept && mappingError.isEmpty() &&
                   (run.write ? itemError.isEmpty()
                    : o.curlCode == 0
                        ? isStatusText(itemError, 0)
                        : !itemError.isEmpty() && !itemError.startsWith(QLatin1String("Code: ")));
            break;
        case ItemOutcome::PassedOver:
            held = run.write && valueKept && itemError.isEmpty() && mappingError.isEmpty();
            break;
        }
        if (!held)
            problem(i, "outcome \"" + o.text().toStdString() + "\" but value \"" +
                           value.left(80).toStdString() + "\", item error \"" +
                           itemError.toStdString() + "\", mapping error \"" +
                           mappingError.toStdString() + "\"");
    }
    const bool deviceError = !after.device.lastError.isEmpty();
    // The two must agree both ways: a failed write has to leave a device error, and a read must
    // leave none even if its transfers failed. This relies on the device error being empty before
    // the cycle.
    if (deviceError != (run.write && transferFailed))
        problems.push_back("device error \"" + after.device.lastError.toStdString() +
                           "\" after a cycle " + (transferFailed ? "with" : "without") +
                           " a failed transfer");
    return outcomes;
}

}  // namespace wire
