// Classifying a body text as JSON or form, and percent-encoding a form.
#include "json_body.h"
#include "rest_api.h"

#include <QUrl>

bool REST_API::isJson(const QString& text) { return rest_api_detail::isJsonBody(text); }

bool REST_API::isUrlEncodedForm(const QString& text)
{
    return urlDecodedRegex.match(text).hasMatch();
}

// Each pair is split at its first "=" only, so a value may hold "=" (base64
// padding, nested pairs) and is sent whole.
QString REST_API::decodeUrlEncodedForm(const QString& text)
{
    QByteArray encoded;
    for (const QStringRef& piece : text.splitRef(QLatin1Char('&'))) {
        const int equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        if (!encoded.isEmpty()) encoded += '&';  // every pair holds "=", so never empty
        encoded += QUrl::toPercentEncoding(piece.left(equals).toString());
        encoded += '=';
        encoded += QUrl::toPercentEncoding(piece.mid(equals + 1).toString());
    }
    return QString::fromLatin1(encoded);
}
