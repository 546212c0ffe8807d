// Extracting the headers of a header text, and keeping credentials and line
// breaks out of the log.
#include "headers.h"

#include "redaction.h"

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
    for (QChar& c : text)
        if (isLineBreak(c)) c = QLatin1Char(' ');
    return text;
}

const QLatin1String redacted(" [redacted]");

// Where the part of a header that the log hides begins, or -1 when the log
// shows it whole. A header that held a line break may have been pasted with
// anything in it, so its value is hidden whatever its name.
int hiddenFrom(const QStringRef& header)
{
    const int colon = header.indexOf(QLatin1Char(':'));
    if (hasLineBreak(header)) return colon + 1;  // 0 without a colon: all of it
    return colon >= 0 && rest_api_detail::isCredentialHeaderName(header.left(colon)) ? colon + 1
                                                                                     : -1;
}

// Appends `text` with its part from `hidden` on (see hiddenFrom) redacted.
void appendShown(QString& shown, const QStringRef& text, int hidden)
{
    shown += text.left(hidden);
    shown += hidden == 0 ? redacted.mid(1) : redacted;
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

QString headerLine(const QString& header) { return blanked(header); }

QString redactHeader(const QString& header)
{
    const QStringRef whole(&header);
    const int hidden = hiddenFrom(whole);
    if (hidden < 0) return header;
    QString shown;
    appendShown(shown, whole, hidden);
    return blanked(shown);
}

QString redactHeaderText(const QString& headerText)
{
    QString shown;
    int done = 0;
    forEachHeader(headerText, [&](int start, int length) {
        const int hidden = hiddenFrom(headerText.midRef(start, length));
        if (hidden < 0) return;
        shown += headerText.midRef(done, start - done);
        appendShown(shown, headerText.midRef(start, length), hidden);
        done = start + length;
    });
    if (done == 0) return blanked(headerText);  // nothing to hide
    shown += headerText.midRef(done);
    return blanked(shown);
}

QVector<PreparedHeader> prepareHeaders(const QString& headerText)
{
    QVector<PreparedHeader> headers;
    for (const QString& header : extractHeaders(headerText))
        headers.append({headerLine(header).toUtf8(),
                        QStringLiteral("Adding header: ") + redactHeader(header)});
    return headers;
}

}  // namespace rest_api_detail
