/*
 * Runs one cycle of the batch against a sink on the loopback interface and prints the requests it
 * received as if they had gone to the device. The device address is rewritten to point at the
 * sink, and proxies are switched off before the cycle starts. Afterwards the outcomes and the
 * captured requests are paired by order, and the original address is used to put the device's name
 * back into the Host lines.
 */
#include "dry_run.h"

#include "exit_status.h"
#include "loopback_sink.h"
#include "redaction.h"
#include "run_cycles.h"
#include "standard_output.h"

#include <algorithm>

namespace {

// An address's authority, as the plugin reads it, and its scheme.
struct Authority {
    int start = 0, end = 0;  // in the address
    QString scheme;          // lower case; empty when not written
};

Authority authorityOf(const QString& address)
{
    const auto [start, end] = rest_api_detail::authorityOf(address);
    const int scheme = address.indexOf(QLatin1String("://"));
    return {start, end, scheme < 0 ? QString() : address.left(scheme).trimmed().toLower()};
}

// The Host line libcurl writes for the device: its host, and the port when
// it is not the scheme's own.
QString deviceHost(const QString& address)
{
    const Authority a = authorityOf(address);
    QString host = address.mid(a.start, a.end - a.start);
    // Without an "@" lastIndexOf gives -1, so mid(0) keeps the whole authority.
    host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1).trimmed();
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    // A colon inside an IPv6 literal is no port separator: in "[::1]" the last colon comes before
    // the bracket, in "[::1]:8080" after it.
    if (colon > host.lastIndexOf(QLatin1Char(']'))) {
        const QString port = host.mid(colon + 1);
        // An address with no scheme written counts as http, so "dev:80" is shown as "dev".
        const QString own =
            a.scheme == QLatin1String("https") ? QStringLiteral("443") : QStringLiteral("80");
        if (port == own || port.isEmpty()) host.truncate(colon);
    }
    return host;
}

// Rewrites the head line by line. A Host line is changed only if its value is exactly the sink's
// address, so a different Host value stays visible; a credential header keeps its name and loses
// its whole value.
QString shownHead(const QByteArray& head, const QString& sinkHost, const QString& device)
{
    QString shown;
    for (QByteArray line : head.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        QString text = QString::fromUtf8(line);
        const int colon = text.indexOf(QLatin1Char(':'));
        if (colon > 0) {
            const QStringRef name = text.leftRef(colon);
            if (name.compare(QLatin1String("host"), Qt::CaseInsensitive) == 0 &&
                text.midRef(colon + 1).trimmed() == sinkHost)
                text = name + QStringLiteral(": ") + device;
            else if (rest_api_detail::isCredentialHeaderName(name))
                text = name + QStringLiteral(": [redacted]");
        }
        shown += text + QLatin1Char('\n');
    }
    return shown;
}

}  // namespace

QString sinkAddress(const QString& address, int port)
{
    const Authority a = authorityOf(address);
    // The empty result is the caller's sign of an unsupported scheme; an address with none written
    // is accepted.
    if (!a.scheme.isEmpty() && a.scheme != QLatin1String("http") &&
        a.scheme != QLatin1String("https"))
        return {};
    // User information stays: libcurl sends it as Basic Auth.
    const QString authority = address.mid(a.start, a.end - a.start);
    const QString user = authority.left(authority.lastIndexOf(QLatin1Char('@')) + 1);
    return "http://" + user + "127.0.0.1:" + QString::number(port) + address.mid(a.end);
}

// `report.address` must be the device's own address, not the rewritten one, since the heading and
// the Host lines are taken from it.
QString formatDryRun(const DryRunReport& report)
{
    const QString address = rest_api_detail::maskedAddress(report.address);
    const QString sinkHost = QStringLiteral("127.0.0.1:%1").arg(report.port);
    const QString device = deviceHost(report.address);
    QString text = "\nDry run: nothing was sent to " + address +
                   ". Each request is shown as the plugin sent it to a sink on 127.0.0.1 that "
                   "answered 200 with an empty body; the Host line names the device.\n";
    if (authorityOf(report.address).scheme == QLatin1String("https"))
        text +=
            "The address is https: each request is shown as it goes inside the TLS connection.\n";
    const QList<DataItem>& items = report.batch->items;
    // Requests carry no item number, so they are matched by order, and `next` moves only for
    // answered items. If the second of three was passed over, the first takes request 0 and the
    // third request 1.
    int next = 0;
    for (int i = 0; i < items.size(); ++i) {
        // An item beyond the end of the outcomes gets a default one, shown as not reached.
        const ItemOutcome& outcome = report.outcomes.value(i);
        text += QStringLiteral("\n=== %1 (data item %2 of %3)")
                    .arg(items[i].item.name)
                    .arg(i + 1)
                    .arg(items.size());
        if (outcome.kind != ItemOutcome::Answered || next >= report.requests.size()) {
            text += ": not sent (" + outcome.text() + ")\n";
            continue;
        }
        const QByteArray& request = report.requests[next++];
        const int headEnd = request.indexOf("\r\n\r\n");
        text += "\n" + shownHead(request.left(headEnd), sinkHost, device);
        // The 4 skips the "\r\n\r\n" that ends the head.
        const QByteArray body = request.mid(headEnd + 4);
        if (!body.isEmpty())
            text += "\n" + QString::fromUtf8(body) + (body.endsWith('\n') ? "" : "\n");
    }
    return text;
}

int runDryRun(VirelInterface& plugin, RunnerConfig& config, const Options& options)
{
    LoopbackSink sink;
    if (!sink.ok()) {
        complain("dry run: cannot listen on 127.0.0.1");
        return ExitUnavailable;
    }
    // Kept for the report: from the next line on, config.batch holds the sink's address, and it is
    // not restored.
    const QString address = config.batch.device.address;
    config.batch.device.address = sinkAddress(address, sink.port());
    // Checked before the environment is changed and before anything is sent.
    if (config.batch.device.address.isEmpty()) {
        complain("dry run: the device address must be http or https: " +
                 rest_api_detail::maskedAddress(address));
        return ExitConfig;
    }
    // The sink is on this machine, and so must every request of a dry run
    // stay: libcurl would send it, credentials and all, through any proxy
    // the environment names, and it reads the variables for every transfer.
    qputenv("no_proxy", "*");
    // Both spellings are set, so a value already present in either cannot let a proxy back in.
    // This must come before runCycle and lasts for the rest of the process.
    qputenv("NO_PROXY", "*");
    const CycleReport report = runCycle(plugin, config, options.read);
    QVector<ItemOutcome> outcomes;
    for (const ItemReport& item : report.items) outcomes << item.outcome;
    print(formatDryRun({address, sink.port(), &config.batch, outcomes, sink.requests()}));
    const bool allReplied = std::all_of(outcomes.begin(), outcomes.end(),
                                        [](const ItemOutcome& o) { return o.gotReply(); });
    // Strict asks for a 2xx status from every item; otherwise the plugin's own result decides.
    // With no items, strict counts as success.
    return (options.strict ? allReplied : report.result) ? ExitResultTrue : ExitResultFalse;
}
