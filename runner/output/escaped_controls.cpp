// Text from a configuration or a server as the runner prints it.
#include "escaped_controls.h"

QString escapedControls(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u != 0x7f && (u < 0x80 || u > 0x9f)) {
            shown += c;
            continue;
        }
        switch (u) {
        case '\t': shown += QLatin1String("\\t"); break;
        case '\r': shown += QLatin1String("\\r"); break;
        case '\n': shown += QLatin1String("\\n"); break;
        case 0x1b: shown += QLatin1String("\\e"); break;
        default:
            shown += u < 0x80 ? QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'))
                              : QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        }
    }
    return shown;
}
