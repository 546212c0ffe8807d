// Outside text as a log line shows it: a server's reply, a body, a header or
// a setting may hold control characters that forge a line ("ok\r[error] ...")
// or drive a terminal (ESC sequences).
#pragma once

#include <QString>

namespace rest_api_detail {

// Whether a log line shows this character as an escape: C0 but TAB, DEL, C1.
inline bool isEscapedInLog(ushort c)
{
    // Printable ASCII, nearly every character of a log line, in one test.
    if (static_cast<ushort>(c - 0x20) < 0x5f) return false;
    return (c < 0x20 && c != '\t') || (c >= 0x7f && c <= 0x9f);
}

// A static table here would be a unique symbol, which keeps the plugin from
// being unloaded.
inline QChar hexDigit(int value)
{
    return QLatin1Char(static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10));
}

// `text` with each such character written as "\x" and two lower-case hex
// digits. Text without one (the usual case) is handed back as it is.
inline QString logText(const QString& text)
{
    const QChar* const begin = text.constData();
    const QChar* const end = begin + text.size();
    const QChar* first = begin;
    while (first != end && !isEscapedInLog(first->unicode())) ++first;
    if (first == end) return text;

    QString shown;
    shown.reserve(text.size() + 8);
    shown.append(begin, static_cast<int>(first - begin));
    for (const QChar* c = first; c != end; ++c) {
        const ushort u = c->unicode();
        if (!isEscapedInLog(u)) {
            shown.append(*c);
            continue;
        }
        const QChar escape[] = {QLatin1Char('\\'), QLatin1Char('x'), hexDigit(u >> 4),
                                hexDigit(u & 0xf)};
        shown.append(escape, 4);
    }
    return shown;
}

}  // namespace rest_api_detail
