// Header extraction, assembly and redaction: each header is what stood
// between braces, the list holds the fixed lines and each header once, no CR
// or LF reaches the list or a log line, no entry begins or ends with a
// blank or has one before its colon, neither a credential header's value
// nor that of a header with a line break reaches the log, no control
// character reaches it unescaped, and an entry holding U+0000 is not sent.
#include "fuzz_support.h"
#include "headers.h"
#include "rest_api.h"
#include "virel_stand_in.h"

#include <curl/curl.h>

#include <QRegularExpression>

#include <cstring>

namespace {

int length(const curl_slist* list)
{
    int n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

bool hasLineBreak(const QString& text) { return text.contains('\r') || text.contains('\n'); }

QString blanked(QString text) { return text.replace('\r', ' ').replace('\n', ' '); }

// A header as it must go out: one line, no blank at its ends or before its
// first colon.
QString sentLine(const QString& header)
{
    static const QRegularExpression ends(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    static const QRegularExpression beforeColon(QStringLiteral("^([^:]*?)[ \\t]+:"));
    return blanked(header).remove(ends).replace(beforeColon, QStringLiteral("\\1:"));
}

// Control characters but TAB as a log line shows them.
QString escaped(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t') || (u >= 0x7f && u <= 0x9f))
            shown += QString::asprintf("\\x%02x", u);
        else
            shown += c;
    }
    return shown;
}

// The "Adding header: " line's form of a header.
QString loggedLine(const QString& header)
{
    const QString line = sentLine(header);
    if (!hasLineBreak(header)) return escaped(rest_api_detail::redactHeader(line));
    const int colon = line.indexOf(':');
    return colon < 0 ? QStringLiteral("[redacted]") : escaped(line.left(colon + 1)) + " [redacted]";
}

// Whether a header of this name is a credential's: its token characters, in
// lower case with "_" as "-", are one of the names or hold one of the parts.
bool isCredentialName(const QString& name)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9!#$%&'*+.^_`|~-]"));
    static const QRegularExpression credential(QStringLiteral(
        "^(authorization|proxy-authorization|cookie|set-cookie)$|token|secret|passw(or)?d|"
        "api-?key|auth|session|signature|credential|private|key$"));
    return credential.match(QString(name).remove(other).toLower().replace('_', '-')).hasMatch();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    const QStringList headers = rest_api_detail::extractHeaders(text);
    // The extraction is the regular expression's, match for match.
    static const QRegularExpression pattern(QStringLiteral("\\{([^\\}]+)\\}"));
    QStringList matched;
    for (auto it = pattern.globalMatch(text); it.hasNext();) matched << it.next().captured(1);
    FUZZ_CHECK(headers == matched);
    for (const QString& header : headers) {
        FUZZ_CHECK(!header.isEmpty() && !header.contains('}'));
        FUZZ_CHECK(text.contains('{' + header + '}'));
        const QString shown = rest_api_detail::redactHeader(header);
        const int colon = header.indexOf(':');
        FUZZ_CHECK(!hasLineBreak(shown));
        FUZZ_CHECK(rest_api_detail::headerLine(header) == sentLine(header));
        if (hasLineBreak(header)) {
            FUZZ_CHECK(shown == (colon < 0 ? QStringLiteral("[redacted]")
                                           : blanked(header.left(colon + 1)) + " [redacted]"));
        } else {
            FUZZ_CHECK((shown != header) == (colon >= 0 && isCredentialName(header.left(colon))));
            if (shown != header)
                FUZZ_CHECK(shown == header.left(colon + 1) + QStringLiteral(" [redacted]"));
        }
    }
    // The log form of the whole text redacts exactly the same headers.
    QStringList shownHeaders;
    for (const QString& header : headers) shownHeaders << rest_api_detail::redactHeader(header);
    const QString shownText = rest_api_detail::redactHeaderText(text);
    FUZZ_CHECK(!hasLineBreak(shownText));
    FUZZ_CHECK(rest_api_detail::extractHeaders(shownText) == shownHeaders);

    static REST_API plugin;
    static void* curl = curl_easy_init();
    virel_stand_in::setEcho(false);
    virel_stand_in::clearLog();
    const bool json = size > 0 && data[0] & 1;
    curl_slist* list = nullptr;
    // The entries up to the first that holds U+0000, which is not appended.
    int sendable = 0;
    while (sendable < headers.size() && !headers[sendable].contains(QChar(0))) ++sendable;
    FUZZ_CHECK(plugin.addHeaders(curl, list, text, json) == (sendable == headers.size()));
    FUZZ_CHECK(length(list) == (json ? 3 : 1) + sendable);
    for (const curl_slist* entry = list; entry; entry = entry->next) {
        FUZZ_CHECK(!std::strchr(entry->data, '\r') && !std::strchr(entry->data, '\n'));
        // (Its end is held by headerLine's: a NUL in the text ends it earlier here.)
        FUZZ_CHECK(entry->data[0] != ' ' && entry->data[0] != '\t');
    }
    const QList<virel_stand_in::LogLine> lines = virel_stand_in::logLines();
    FUZZ_CHECK(lines.size() == sendable);
    for (int i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(lines[i].text == "Adding header: " + loggedLine(headers[i]));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    return 0;
}
