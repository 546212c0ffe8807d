// The form test and form encoding: the encoding holds only unreserved
// characters, escapes, "=" and "&", and decodes back to the pairs it came from.
#include "fuzz_support.h"
#include "rest_api.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    const bool form = REST_API::isUrlEncodedForm(text);
    if (form) FUZZ_CHECK(!text.startsWith('&') && !text.endsWith('&') && text.contains('='));

    const QString encoded = REST_API::decodeUrlEncodedForm(text);
    for (int i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded[i];
        if (c == '%') {
            FUZZ_CHECK(i + 2 < encoded.size());
            const QString hex = encoded.mid(i + 1, 2);
            FUZZ_CHECK(hex.size() == 2 && hex == hex.toUpper());
            bool ok = false;
            hex.toInt(&ok, 16);
            FUZZ_CHECK(ok);
            i += 2;
            continue;
        }
        FUZZ_CHECK(c.isLetterOrNumber() ? c.unicode() < 0x80
                                        : QStringLiteral("-._~=&").contains(c));
    }

    // Every piece with an "=" comes back, split at its first "=".
    QStringList expected;
    for (const QString& piece : text.split('&')) {
        const int equals = piece.indexOf('=');
        if (equals >= 0) expected << piece.left(equals) + '\n' + piece.mid(equals + 1);
    }
    QStringList decoded;
    if (!encoded.isEmpty()) {
        for (const QString& pair : encoded.split('&')) {
            const QStringList parts = pair.split('=');
            FUZZ_CHECK(parts.size() == 2);
            decoded << QUrl::fromPercentEncoding(parts[0].toLatin1()) + '\n' +
                           QUrl::fromPercentEncoding(parts[1].toLatin1());
        }
    }
    FUZZ_CHECK(decoded == expected);
    return 0;
}
