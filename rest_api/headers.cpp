// Extracting the headers of a header text, and keeping credentials and line
// breaks out of the log.
#include "headers.h"

#include "log_text.h"
#include "redaction.h"
#include "transfer_limits.h"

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

bool isLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

bool hasLineBreak(const QStringRef& text)
{
    for (const QChar c : text)
        if (isLineBreak(c)) return true;
    return false;
}

QString blanked(QString text)
{
    // Read before it is written: most texts hold no line break, and stay
    // the one shared copy.
    if (!hasLineBreak(QStringRef(&text))) return text;
    for (QChar& c : text)
        if (isLineBreak(c)) c = QLatin1Char(' ');
    return text;
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// A header without the blanks at its ends and before its first ":". Over
// HTTP/1.1 a line that begins with a blank continues the line before it, and
// a blank before the colon is a request servers must refuse.
QString trimmed(const QString& header)
{
    int start = 0;
    int end = header.size();
    while (start < end && isBlank(header[start])) ++start;
    while (end > start && isBlank(header[end - 1])) --end;
    const int colon = header.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon >= end) return header.mid(start, end - start);
    int nameEnd = colon;
    while (nameEnd > start && isBlank(header[nameEnd - 1])) --nameEnd;
    if (start == 0 && end == header.size() && nameEnd == colon) return header;  // as written
    return header.mid(start, nameEnd - start) + header.midRef(colon, end - colon);
}

const QLatin1String redacted(" [redacted]");

// Where the part of a header that the log hides begins, or -1 when the log
// shows it whole. A header that held a line break may have been pasted with
// anything in it, so its value is hidden whatever its name.
int hiddenFrom(const QStringRef& header, bool heldLineBreak)
{
    const int colon = header.indexOf(QLatin1Char(':'));
    if (heldLineBreak) return colon + 1;  // 0 without a colon: all of it
    return colon >= 0 && rest_api_detail::isCredentialHeaderName(header.left(colon)) ? colon + 1
                                                                                     : -1;
}

// Appends `text` with its part from `hidden` on (see hiddenFrom) redacted.
void appendShown(QString& shown, const QStringRef& text, int hidden)
{
    shown += text.left(hidden);
    shown += hidden == 0 ? redacted.mid(1) : redacted;
}

// `line` in the log; `heldLineBreak` tells whether the header it came from had one.
QString shownLine(const QString& line, bool heldLineBreak)
{
    const QStringRef whole(&line);
    const int hidden = hiddenFrom(whole, heldLineBreak);
    if (hidden < 0) return line;
    QString shown;
    appendShown(shown, whole, hidden);
    return blanked(shown);
}

}  // namespace

namespace rest_api_detail {

QStringList extractHeaders(const QString& headerText)
{
    QStringList headers;
    // Room for them all at once: a text of many entries costs in proportion.
    headers.reserve(headerText.count(QLatin1Char('{')));
    forEachHeader(headerText,
                  [&](int start, int length) { headers.append(headerText.mid(start, length)); });
    return headers;
}

QString headerLine(const QString& header) { return trimmed(blanked(header)); }

QString redactHeader(const QString& header)
{
    return shownLine(header, hasLineBreak(QStringRef(&header)));
}

QString redactHeaderText(const QString& headerText)
{
    QString shown;
    int done = 0;
    forEachHeader(headerText, [&](int start, int length) {
        const QStringRef header = headerText.midRef(start, length);
        const int hidden = hiddenFrom(header, hasLineBreak(header));
        if (hidden < 0) return;
        if (shown.isNull()) shown.reserve(headerText.size());
        shown += headerText.midRef(done, start - done);
        appendShown(shown, header, hidden);
        done = start + length;
    });
    if (done == 0) return blanked(headerText);  // nothing to hide
    shown += headerText.midRef(done);
    return blanked(shown);
}

bool isSendableLine(const QByteArray& line)
{
    return line.size() < headerLineLimit && !line.contains('\0');
}

QVector<PreparedHeader> prepareHeaders(const QString& headerText,
                                       const QVector<PreparedHeader>& before)
{
    const QStringList entries = extractHeaders(headerText);
    QVector<PreparedHeader> headers;
    headers.reserve(entries.size());
    for (const QString& header : entries) {
        const int at = headers.size();
        if (at < before.size() && before[at].entry == header) {
            headers.append(before[at]);
            continue;
        }
        const QString line = headerLine(header);
        const QByteArray bytes = line.toUtf8();
        headers.append({header, bytes,
                        QStringLiteral("Adding header: ") +
                            logText(shownLine(line, hasLineBreak(QStringRef(&header)))),
                        isSendableLine(bytes)});
    }
    return headers;
}

}  // namespace rest_api_detail
