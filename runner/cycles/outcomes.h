// What became of each data item of a cycle, as a host learns it: from the
// plugin's log lines, in the order they were written.
#pragma once

#include "virel_stand_in.h"

#include <QString>
#include <QVector>

#include <chrono>

struct ItemOutcome {
    enum Kind {
        NotReached,  // the cycle ended before this data item
        Answered,    // the server answered with `status`
        Failed,      // the transfer failed: no status
        PassedOver,  // its URL failed earlier in the cycle
        GaveUp,      // libcurl was out of memory at every try
    };
    Kind kind = NotReached;
    int status = 0;
    int retries = 0;   // tries after the first, for libcurl out of memory
    int curlCode = 0;  // libcurl's error code of the last try, when it failed
    QString curlText;  // and libcurl's text for it
    // From the first line of its first exchange to the last line of its
    // last, as the host received them; -1: no exchange.
    qint64 ms = -1;
    // When its last line came (an exchange's end, or being passed over);
    // the clock's start: none came.
    std::chrono::steady_clock::time_point endedAt{};

    bool gotReply() const { return kind == Answered && status >= 200 && status <= 299; }
    // "200", "200, retried 2", "failed", "passed over", "retried 15", "not reached"
    QString text() const;
};

// Whether `text` is the write cycle's "Writing N out of M" line, and N.
bool nextItemLine(const QString& text, int& index);

// Reads the outcomes of a write or read cycle of `count` data items line by
// line, as the plugin writes them.
class OutcomeReader {
public:
    OutcomeReader(bool write, int count);
    void line(const virel_stand_in::LogLine& line);
    // The data items, from the first, whose outcome no later line changes:
    // those before the one being exchanged.
    int settled() const { return settled_; }
    // The cycle ended: every outcome is final.
    void finish() { settled_ = outcomes_.size(); }
    const QVector<ItemOutcome>& outcomes() const { return outcomes_; }

private:
    bool write_;
    QVector<ItemOutcome> outcomes_;
    int current_ = -1;  // the data item being exchanged
    int settled_ = 0;
    std::chrono::steady_clock::time_point start_;
};

QVector<ItemOutcome> writeOutcomes(const QList<virel_stand_in::LogLine>& lines, int count);
QVector<ItemOutcome> readOutcomes(const QList<virel_stand_in::LogLine>& lines, int count);
