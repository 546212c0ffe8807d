// The dry run: the requests a loopback sink received, shown as the device would get them.
#include "dry_run.h"

#include "escaped_controls.h"
#include "exit_status.h"
#include "json_lines.h"
#include "loopback_sink.h"
#include "redaction.h"
#include "run_cycles.h"
#include "standard_output.h"

#include <QJsonArray>
#include <QJsonObject>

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
    host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1).trimmed();
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > host.lastIndexOf(QLatin1Char(']'))) {
        const QString port = host.mid(colon + 1);
        const QString own =
            a.scheme == QLatin1String("https") ? QStringLiteral("443") : QStringLiteral("80");
        if (port == own || port.isEmpty()) host.truncate(colon);
    }
    return host;
}

// A header line as shown: the Host line naming the device, a credential
// header's value redacted.
QString shownHeader(QString text, const QString& sinkHost, const QString& device)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0) return text;
    const QStringRef name = text.leftRef(colon);
    if (name.compare(QLatin1String("host"), Qt::CaseInsensitive) == 0 &&
        text.midRef(colon + 1).trimmed() == sinkHost)
        return name + QStringLiteral(": ") + device;
    if (!rest_api_detail::isCredentialHeaderName(name)) return text;
    // An authorization's scheme, and Basic Auth's user name, tell which
    // credentials went; the secret never shows.
    const QString value = text.mid(colon + 1).trimmed();
    const bool authorization = name.endsWith(QLatin1String("authorization"), Qt::CaseInsensitive);
    const int blank = value.indexOf(QLatin1Char(' '));
    if (!authorization || blank <= 0) return name + QStringLiteral(": [redacted]");
    const QString scheme = value.left(blank);
    if (name.compare(QLatin1String("authorization"), Qt::CaseInsensitive) == 0 &&
        scheme.compare(QLatin1String("Basic"), Qt::CaseInsensitive) == 0) {
        const QByteArray pair = QByteArray::fromBase64(value.mid(blank).trimmed().toLatin1());
        if (pair.contains(':'))
            return name + QStringLiteral(": Basic [redacted] (user \"%1\")")
                              .arg(QString::fromUtf8(pair.left(pair.indexOf(':'))));
    }
    return name + ": " + scheme + " [redacted]";
}

// What one data item sent, as it is shown.
struct ShownRequest {
    QString name;
    int index = 0;
    bool sent = false;
    QString notSent;  // the outcome, when nothing was sent
    QString requestLine;
    QStringList headers;
    QByteArray body;
};

QList<ShownRequest> shownRequests(const DryRunReport& report)
{
    const QString sinkHost = QStringLiteral("127.0.0.1:%1").arg(report.port);
    const QString device = deviceHost(report.address);
    const QList<DataItem>& items = report.batch->items;
    QList<ShownRequest> shown;
    int next = 0;
    for (int i = 0; i < items.size(); ++i) {
        const ItemOutcome& outcome = report.outcomes.value(i);
        ShownRequest r{items[i].item.name, i, false, {}, {}, {}, {}};
        if (outcome.kind != ItemOutcome::Answered || next >= report.requests.size()) {
            r.notSent = outcome.text();
            shown << r;
            continue;
        }
        const QByteArray& request = report.requests[next++];
        const int headEnd = request.indexOf("\r\n\r\n");
        QList<QByteArray> lines = request.left(headEnd).split('\n');
        for (QByteArray& line : lines)
            if (line.endsWith('\r')) line.chop(1);
        r.sent = true;
        // The target's credential-named query values stay out, as in the log.
        const QString requestLine = QString::fromUtf8(lines.value(0));
        const int targetStart = requestLine.indexOf(QLatin1Char(' ')) + 1;
        const int targetEnd = requestLine.lastIndexOf(QLatin1Char(' '));
        r.requestLine = targetStart > 0 && targetEnd > targetStart
                            ? requestLine.left(targetStart) +
                                  rest_api_detail::maskedAddress(
                                      requestLine.mid(targetStart, targetEnd - targetStart)) +
                                  requestLine.midRef(targetEnd)
                            : requestLine;
        for (int l = 1; l < lines.size(); ++l)
            r.headers << shownHeader(QString::fromUtf8(lines[l]), sinkHost, device);
        r.body = request.mid(headEnd + 4);
        shown << r;
    }
    return shown;
}

// The URL the device would be asked for: its scheme and authority, the
// request's target.
QString deviceUrl(const DryRunReport& report, const QString& requestLine)
{
    const Authority a = authorityOf(report.address);
    const QString target = requestLine.section(QLatin1Char(' '), 1, 1);
    const QString authority = report.address.mid(a.start, a.end - a.start);
    return rest_api_detail::maskedAddress((a.scheme.isEmpty() ? QStringLiteral("http") : a.scheme) +
                                          "://" + authority + target);
}

}  // namespace

QString sinkAddress(const QString& address, int port)
{
    const Authority a = authorityOf(address);
    if (!a.scheme.isEmpty() && a.scheme != QLatin1String("http") &&
        a.scheme != QLatin1String("https"))
        return {};
    // User information stays: libcurl sends it as Basic Auth.
    const QString authority = address.mid(a.start, a.end - a.start);
    const QString user = authority.left(authority.lastIndexOf(QLatin1Char('@')) + 1);
    return "http://" + user + "127.0.0.1:" + QString::number(port) + address.mid(a.end);
}

// A body as the text shows it: its lines as lines and its tabs as tabs,
// every other control character escaped.
QString shownBody(const QByteArray& body)
{
    QStringList lines = QString::fromUtf8(body).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList cells = line.split(QLatin1Char('\t'));
        for (QString& cell : cells) cell = escapedControls(cell);
        line = cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString formatDryRun(const DryRunReport& report)
{
    const QString address = escapedControls(rest_api_detail::maskedAddress(report.address));
    QString text = "Dry run: nothing was sent to " + address +
                   ". Each request is shown as the plugin sent it to a sink on 127.0.0.1 that "
                   "answered 200 with an empty body; the Host line names the device.\n";
    if (authorityOf(report.address).scheme == QLatin1String("https"))
        text +=
            "The address is https: each request is shown as it goes inside the TLS connection.\n";
    const int count = report.batch->items.size();
    for (const ShownRequest& r : shownRequests(report)) {
        text += QStringLiteral("\n=== %1 (data item %2 of %3)")
                    .arg(escapedControls(r.name))
                    .arg(r.index + 1)
                    .arg(count);
        if (!r.sent) {
            text += ": not sent (" + escapedControls(r.notSent) + ")\n";
            continue;
        }
        text += "\n" + escapedControls(r.requestLine) + "\n";
        for (const QString& header : r.headers) text += escapedControls(header) + "\n";
        if (!r.body.isEmpty())
            text += "\n" + shownBody(r.body) + (r.body.endsWith('\n') ? "" : "\n");
    }
    return text;
}

QString formatDryRunJson(const DryRunReport& report)
{
    QString lines;
    for (const ShownRequest& r : shownRequests(report)) {
        QJsonObject object{
            {"kind", "request"},
            {"index", r.index},
            {"name", r.name},
            {"sent", r.sent},
            {"not_sent", r.sent ? QJsonValue() : QJsonValue(r.notSent)},
            {"method",
             r.sent ? QJsonValue(r.requestLine.section(QLatin1Char(' '), 0, 0)) : QJsonValue()},
            {"url", r.sent ? QJsonValue(deviceUrl(report, r.requestLine)) : QJsonValue()},
            {"headers", r.sent ? QJsonValue(QJsonArray::fromStringList(r.headers)) : QJsonValue()},
            {"body", r.sent ? QJsonValue(QString::fromUtf8(r.body)) : QJsonValue()},
        };
        lines += jsonLine(object);
    }
    return lines;
}

int runDryRun(VirelInterface& plugin, RunnerConfig& config, const Options& options)
{
    LoopbackSink sink;
    if (!sink.ok()) {
        complain("dry run: cannot listen on 127.0.0.1");
        return ExitUnavailable;
    }
    const QString address = config.batch.device.address;
    config.batch.device.address = sinkAddress(address, sink.port());
    if (config.batch.device.address.isEmpty()) {
        complain("dry run: the device address must be http or https: " +
                 rest_api_detail::maskedAddress(address));
        return ExitConfig;
    }
    // The sink is on this machine, and so must every request of a dry run
    // stay: libcurl would send it, credentials and all, through any proxy
    // the environment names, and it reads the variables for every transfer.
    qputenv("no_proxy", "*");
    qputenv("NO_PROXY", "*");
    // Each request carries the sink's token, by which the sink tells the
    // plugin's requests from what other local users send it. First, so
    // that an unclosed brace of the device's own headers cannot take it in.
    QString& defaults = config.batch.device.settings[QStringLiteral("default_headers")];
    defaults.prepend(QString::fromLatin1(sink.token()));
    const CycleReport report = runCycle(plugin, config, options.read);
    if (const int refused = sink.refused())
        complain(QStringLiteral("dry run: %1 request%2 to the sink did not come from the plugin "
                                "whole, and %3 not shown")
                     .arg(refused)
                     .arg(refused == 1 ? "" : "s")
                     .arg(refused == 1 ? "is" : "are"));
    QVector<ItemOutcome> outcomes;
    for (const ItemReport& item : report.items) outcomes << item.outcome;
    const DryRunReport shown{address, sink.port(), &config.batch, outcomes, sink.requests()};
    print(options.json ? formatDryRunJson(shown) : formatDryRun(shown));
    const bool allReplied = std::all_of(outcomes.begin(), outcomes.end(),
                                        [](const ItemOutcome& o) { return o.gotReply(); });
    return (options.strict ? allReplied : report.result) ? ExitResultTrue : ExitResultFalse;
}
