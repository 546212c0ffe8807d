// A dry run: the plugin's requests sent to a loopback sink in place of the
// device, and printed as the sink received them.
#pragma once

#include "config.h"
#include "options.h"
#include "outcomes.h"
#include "rest_api.h"
#include "virel_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Where the sink takes the device's place: the address with its scheme and
// authority replaced by http://127.0.0.1:<port>, the rest as written, so that
// every composed URL keeps its path. Empty for a scheme the plugin does not
// speak.
QString sinkAddress(const QString& address, int port);

struct DryRunReport {
    QString address;  // the device's own
    int port = 0;     // the sink's
    const LogList* batch = nullptr;
    QVector<ItemOutcome> outcomes;  // per data item
    QList<QByteArray> requests;     // as the sink received them, in order
};

// Per data item, the request it sent: the request line, the header lines in
// order and the body bytes. The Host line names the device, as it would be
// sent there; credential header values are shown as "[redacted]".
QString formatDryRun(const DryRunReport& report);
// The same as JSON Lines, one object per data item (output.schema.json's
// "request"): method, the device's URL, header lines as shown, body.
QString formatDryRunJson(const DryRunReport& report);

// The dry-run mode: one cycle against the sink, printed.
int runDryRun(VirelInterface& plugin, RunnerConfig& config, const Options& options);
