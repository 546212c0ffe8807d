// What became of a cycle's data items, computed once from the records and
// the log, for the table and the JSON lines alike.
#pragma once

#include "outcomes.h"
#include "virel_records.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <chrono>

// The wall clock's time of the steady clock's readings, by one offset taken
// when it is made, so that the times of a cycle's lines keep their order.
class WallClock {
public:
    WallClock();
    QDateTime at(std::chrono::steady_clock::time_point time) const;
    QDateTime now() const { return at(std::chrono::steady_clock::now()); }

private:
    std::chrono::nanoseconds offset_;
};

struct ItemReport {
    QString name;
    QDateTime ended;  // when its exchange ended, or it was passed over (else: the report's time)
    ItemOutcome outcome;
    QString value;  // the new value; meaningful only when the outcome is a reply
    QString itemError, mappingError;
    QString limit;  // for libcurl's timeout: which limit ended the transfer
    QString hint;   // for a certificate libcurl did not trust, or an https server
                    // that may speak only HTTP/2: what it may mean, what to do
};

struct CycleReport {
    int cycle = 1, cycles = 1;
    bool read = false;
    bool result = false;
    qint64 ms = 0;
    QString deviceError;
    QString proxy;  // the proxy the device's address goes through (masked), or empty
    QVector<ItemReport> items;
    // In order: "2xx", each other status, "failed", "passed over", then
    // "gave up" and "not reached" when there are any.
    QList<QPair<QString, int>> counts;
};

// The data item at `index`, from its records, its outcome and its mapping's
// error (empty without one).
ItemReport itemReport(const LogList& batch, int index, const ItemOutcome& outcome,
                      const QString& mappingError, const WallClock& clock);

// `mappingErrors`: each data item's mapping error, or empty.
CycleReport makeReport(const LogList& batch, const QVector<ItemOutcome>& outcomes,
                       const QStringList& mappingErrors, const WallClock& clock);

// "7 × 2xx, 2 × 404, 1 × 500; 1 failed, 0 passed over"
QString countLine(const CycleReport& report);
