// A cycle's outcomes, counts, limits and hints, computed once for every output.
#include "cycle_report.h"

#include "numbers.h"
#include "transfer_limits.h"

#include <QUrl>

#include <map>

namespace {

const int curlTimeout = 28;                 // CURLE_OPERATION_TIMEDOUT: "Timeout was reached"
const int curlPeerFailedVerification = 60;  // CURLE_PEER_FAILED_VERIFICATION
const int curlCaCertificateFile = 77;       // CURLE_SSL_CACERT_BADFILE
const int curlUnsupportedProtocol = 1;      // CURLE_UNSUPPORTED_PROTOCOL
const int curlReceiveError = 56;            // CURLE_RECV_ERROR

// An https server that answers in HTTP/2 alone: libcurl reads its frames as
// no HTTP/1.1 reply (1) or sees the connection end (56), with no status.
QString http2OnlyHint(const QString& address, const ItemOutcome& outcome)
{
    const bool https =
        QUrl(address.trimmed()).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (!https || outcome.status != 0 ||
        (outcome.curlCode != curlUnsupportedProtocol && outcome.curlCode != curlReceiveError))
        return {};
    return QStringLiteral("the server may speak only HTTP/2; the connector speaks HTTP/1.1");
}

// What to do when libcurl did not trust the server, or could not read the
// system's CA store: the README's section on HTTPS says how to add a CA.
QString trustHint(const QString& address, int code)
{
    const QUrl url(address.trimmed());
    const QString where = url.host() + ":" + QString::number(url.port(443));
    if (code == curlCaCertificateFile)
        return "the system's CA store cannot be read; see the README's \"Content types and "
               "HTTPS\"";
    return "the certificate of " + where +
           " is not trusted by the system's CA store, or does not name that host; see the "
           "README's \"Content types and HTTPS\" for adding a CA";
}

// The plugin's limits on a transfer: the device's connect timeout, the time
// without a byte, the time in all. The one nearest the time taken ended it.
QString limitReached(qint64 ms, const LogList& batch)
{
    const long connect = rest_api_detail::connectTimeoutSeconds(
        batch.device.settings.value(QStringLiteral("timeout")));
    const struct {
        long seconds;
        QString text;
    } limits[] = {
        {connect, QStringLiteral("the device's connect timeout of %1 s").arg(connect)},
        {rest_api_detail::stallLimitSeconds,
         QStringLiteral("%1 s without a byte").arg(rest_api_detail::stallLimitSeconds)},
        {rest_api_detail::transferTimeLimitSeconds,
         QStringLiteral("the %1 s limit on a transfer")
             .arg(rest_api_detail::transferTimeLimitSeconds)},
    };
    const auto distance = [ms](long seconds) { return std::llabs(ms - seconds * 1000LL); };
    const auto* nearest = &limits[0];
    for (const auto& limit : limits)
        if (distance(limit.seconds) < distance(nearest->seconds)) nearest = &limit;
    return nearest->text;
}

}  // namespace

WallClock::WallClock()
    : offset_(std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now().time_since_epoch() -
          std::chrono::steady_clock::now().time_since_epoch()))
{
}

QDateTime WallClock::at(std::chrono::steady_clock::time_point time) const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()) + offset_);
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

ItemReport itemReport(const LogList& batch, int index, const ItemOutcome& outcome,
                      const QString& mappingError, const WallClock& clock)
{
    const DataItem& d = batch.items.at(index);
    ItemReport item{d.item.name,
                    outcome.endedAt == std::chrono::steady_clock::time_point{}
                        ? clock.now()
                        : clock.at(outcome.endedAt),
                    outcome,
                    d.values.value(QStringLiteral("value")),
                    d.item.lastError,
                    mappingError,
                    {},
                    {}};
    if (outcome.curlCode == curlTimeout) item.limit = limitReached(outcome.ms, batch);
    if (outcome.curlCode == curlPeerFailedVerification || outcome.curlCode == curlCaCertificateFile)
        item.hint = trustHint(batch.device.address, outcome.curlCode);
    else if (outcome.kind == ItemOutcome::Failed)
        item.hint = http2OnlyHint(batch.device.address, outcome);
    return item;
}

CycleReport makeReport(const LogList& batch, const QVector<ItemOutcome>& outcomes,
                       const QStringList& mappingErrors, const WallClock& clock)
{
    CycleReport report;
    report.deviceError = batch.device.lastError;
    std::map<int, int> statuses;
    int twoHundreds = 0, failed = 0, passedOver = 0, gaveUp = 0, notReached = 0;
    for (int i = 0; i < batch.items.size(); ++i) {
        const ItemReport item = itemReport(batch, i, outcomes[i], mappingErrors.value(i), clock);
        switch (item.outcome.kind) {
        case ItemOutcome::Answered:
            if (item.outcome.gotReply())
                ++twoHundreds;
            else
                ++statuses[item.outcome.status];
            break;
        case ItemOutcome::Failed: ++failed; break;
        case ItemOutcome::PassedOver: ++passedOver; break;
        case ItemOutcome::GaveUp: ++gaveUp; break;
        case ItemOutcome::NotReached: ++notReached; break;
        }
        report.items.append(item);
    }
    report.counts.append({QStringLiteral("2xx"), twoHundreds});
    for (const auto& [status, count] : statuses)
        report.counts.append({QString::number(status), count});
    report.counts.append({QStringLiteral("failed"), failed});
    report.counts.append({QStringLiteral("passed over"), passedOver});
    if (gaveUp) report.counts.append({QStringLiteral("gave up"), gaveUp});
    if (notReached) report.counts.append({QStringLiteral("not reached"), notReached});
    return report;
}

QString countLine(const CycleReport& report)
{
    QStringList statuses, others;
    for (const auto& [what, count] : report.counts) {
        if (what == QLatin1String("2xx") || what.at(0).isDigit())
            statuses << QStringLiteral("%1 × %2").arg(count).arg(what);
        else
            others << QStringLiteral("%1 %2").arg(count).arg(what);
    }
    return statuses.join(QStringLiteral(", ")) + QStringLiteral("; ") +
           others.join(QStringLiteral(", "));
}
