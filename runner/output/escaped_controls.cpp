// Text from a configuration or a server as the runner prints it.
#include "escaped_controls.h"

#include <algorithm>

namespace {

bool isPlain(QChar c)
{
    const ushort u = c.unicode();
    // Refuses 0x00 to 0x1f, 0x7f, and 0x80 to 0x9f, the second block of control characters.
    // Everything above passes, surrogates included, so characters made of two units stay whole.
    return u >= 0x20 && u != 0x7f && (u < 0x80 || u > 0x9f);
}

}  // namespace

QString escapedControls(const QString& text)
{
    if (std::all_of(text.begin(), text.end(), isPlain)) return text;  // the usual case, uncopied
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (isPlain(c)) {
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
