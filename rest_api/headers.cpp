// Extracting the headers of a header text, building the request's header
// list, and keeping credentials out of the log.
#include "headers.h"

#include "rest_api.h"

#include <curl/curl.h>

#include <QRegularExpression>

namespace {

const QRegularExpression& headerPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\{([^\\}]+)\\}"));
    return pattern;
}

bool isCredentialName(QString name)
{
    name = name.trimmed().toLower();
    if (name == QLatin1String("authorization") || name == QLatin1String("proxy-authorization") ||
        name == QLatin1String("cookie"))
        return true;
    for (const char* part : {"token", "secret", "password", "api-key", "apikey"}) {
        if (name.contains(QLatin1String(part))) return true;
    }
    return false;
}

bool append(curl_slist*& list, const QByteArray& line)
{
    curl_slist* longer = curl_slist_append(list, line.constData());
    if (!longer) return false;  // the list so far stays with the caller
    list = longer;
    return true;
}

}  // namespace

namespace rest_api_detail {

QStringList extractHeaders(const QString& headerText)
{
    QStringList headers;
    QRegularExpressionMatchIterator it = headerPattern().globalMatch(headerText);
    while (it.hasNext()) headers.append(it.next().captured(1));
    return headers;
}

QString redactHeader(const QString& header)
{
    const int colon = header.indexOf(QLatin1Char(':'));
    if (colon < 0 || !isCredentialName(header.left(colon))) return header;
    return header.left(colon + 1) + QLatin1String(" [redacted]");
}

QString redactHeaderText(const QString& headerText)
{
    QString shown;
    int done = 0;
    QRegularExpressionMatchIterator it = headerPattern().globalMatch(headerText);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        shown += headerText.midRef(done, match.capturedStart(1) - done);
        shown += redactHeader(match.captured(1));
        done = match.capturedEnd(1);
    }
    shown += headerText.midRef(done);
    return shown;
}

}  // namespace rest_api_detail

bool REST_API::addHeaders(void*& curl, curl_slist*& list, QString headerText, bool json)
{
    if (json && !(append(list, "Accept: application/json") &&
                  append(list, "Content-Type: application/json")))
        return false;
    if (!append(list, "charsets: utf-8")) return false;
    for (const QString& header : rest_api_detail::extractHeaders(headerText)) {
        if (!append(list, header.toUtf8())) return false;
        writeLogDebug(QStringLiteral("Adding header: ") + rest_api_detail::redactHeader(header));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    return true;
}
