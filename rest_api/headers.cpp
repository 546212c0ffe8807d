// Extracting the headers of a header text, building the request's header
// list, and keeping credentials out of the log.
#include "headers.h"

#include "last_call.h"
#include "rest_api.h"

#include <curl/curl.h>

#include <string>

namespace {

// Calls found(start, length) for every header of a header text: each "{"
// followed by one or more characters up to the first "}", left to right,
// without overlap. ("{}" is no header; the search goes on after its "{".)
template <typename Found>
void forEachHeader(const QString& text, Found found)
{
    int from = 0;
    for (;;) {
        const int open = text.indexOf(QLatin1Char('{'), from);
        if (open < 0) return;
        const int close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0) return;
        if (close == open + 1) {
            from = open + 1;
            continue;
        }
        found(open + 1, close - open - 1);
        from = close + 1;
    }
}

bool isCredentialName(QStringRef name)
{
    // Header names are ASCII tokens: fold ASCII case only.
    name = name.trimmed();
    std::string n(static_cast<size_t>(name.size()), '\0');
    for (int i = 0; i < name.size(); ++i) {
        const ushort c = name.at(i).unicode();
        n[i] = c < 0x80 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) : '\x01';
    }
    if (n == "authorization" || n == "proxy-authorization" || n == "cookie") return true;
    for (const char* part : {"token", "secret", "password", "api-key", "apikey"}) {
        if (n.find(part) != std::string::npos) return true;
    }
    return false;
}

// Where a header's value begins when it is to be hidden, else -1.
int credentialValueStart(const QStringRef& header)
{
    const int colon = header.indexOf(QLatin1Char(':'));
    return colon >= 0 && isCredentialName(header.left(colon)) ? colon + 1 : -1;
}

const QLatin1String redacted(" [redacted]");

QString redactedText(const QString& headerText)
{
    QString shown;
    int done = 0;
    forEachHeader(headerText, [&](int start, int length) {
        const int value = credentialValueStart(headerText.midRef(start, length));
        if (value < 0) return;
        shown += headerText.midRef(done, start + value - done);
        shown += redacted;
        done = start + length;
    });
    if (done == 0) return headerText;  // nothing to hide
    shown += headerText.midRef(done);
    return shown;
}

// A header as it is sent, and its log line.
struct Header {
    QByteArray line;
    QString logLine;
};

QVector<Header> prepareHeaders(const QString& headerText)
{
    QVector<Header> headers;
    for (const QString& header : rest_api_detail::extractHeaders(headerText))
        headers.append({header.toUtf8(),
                        QStringLiteral("Adding header: ") + rest_api_detail::redactHeader(header)});
    return headers;
}

bool append(curl_slist*& list, curl_slist*& last, const char* line)
{
    // Appending at the last entry keeps each append O(1): libcurl walks the
    // list from the entry it is given.
    curl_slist* entry = curl_slist_append(last, line);
    if (!entry) return false;  // the list so far stays with the caller
    if (!list) list = entry;
    last = last ? last->next : entry;
    return true;
}

}  // namespace

namespace rest_api_detail {

QStringList extractHeaders(const QString& headerText)
{
    QStringList headers;
    forEachHeader(headerText,
                  [&](int start, int length) { headers.append(headerText.mid(start, length)); });
    return headers;
}

QString redactHeader(const QString& header)
{
    const int value = credentialValueStart(QStringRef(&header));
    return value < 0 ? header : header.left(value) + redacted;
}

QString redactHeaderText(const QString& headerText)
{
    thread_local LastCall<QString, QString> last;
    return last.get(headerText, redactedText);
}

}  // namespace rest_api_detail

bool REST_API::addHeaders(void*& curl, curl_slist*& list, QString headerText, bool json)
{
    curl_slist* last = nullptr;
    for (curl_slist* entry = list; entry; entry = entry->next) last = entry;
    if (json && !(append(list, last, "Accept: application/json") &&
                  append(list, last, "Content-Type: application/json")))
        return false;
    if (!append(list, last, "charsets: utf-8")) return false;
    thread_local rest_api_detail::LastCall<QString, QVector<Header>> prepared;
    for (const Header& header : prepared.get(headerText, prepareHeaders)) {
        if (!append(list, last, header.line.constData())) return false;
        writeLogDebug(header.logLine);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    return true;
}
