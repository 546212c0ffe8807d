// Classifying a body text as JSON or form, and percent-encoding a form.
#include "json_body.h"
#include "rest_api.h"

bool REST_API::isJson(const QString& text) { return rest_api_detail::isJsonBody(text); }

bool REST_API::isUrlEncodedForm(const QString& text)
{
    return urlDecodedRegex.match(text).hasMatch();
}

namespace {

// As QUrl::toPercentEncoding encodes: the text's UTF-8, every byte but the
// unreserved ones (letters, digits, "-", ".", "_", "~") as "%XX". Written
// out here, as a form of short pieces cost more in the copies and
// allocations around that call than in the encoding.
void appendPercentEncoded(QByteArray& out, const QStringRef& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '.' || u == '_' || u == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
}

}  // namespace

// Each pair is split at its first "=" only, so a value may hold "=" (base64
// padding, nested pairs) and is sent whole.
QString REST_API::decodeUrlEncodedForm(const QString& text)
{
    QByteArray encoded;
    encoded.reserve(text.size());
    for (int from = 0; from <= text.size();) {
        int end = text.indexOf(QLatin1Char('&'), from);
        if (end < 0) end = text.size();
        const QStringRef piece = text.midRef(from, end - from);
        from = end + 1;
        const int equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        if (!encoded.isEmpty()) encoded += '&';  // every pair holds "=", so never empty
        appendPercentEncoded(encoded, piece.left(equals));
        encoded += '=';
        appendPercentEncoded(encoded, piece.mid(equals + 1));
    }
    return QString::fromLatin1(encoded);
}
