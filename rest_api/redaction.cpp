// What a log line or a printed request may show of a credential.
#include "redaction.h"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

const QLatin1String redacted("[redacted]");

bool isTokenCharacter(ushort c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (const char t : "!#$%&'*+-.^_`|~")
        if (t && c == static_cast<ushort>(t)) return true;
    return false;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, TextDeleter>;

CurlText urlPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return CurlText();
    return CurlText(text);
}

// The password as CURLOPT_URL reads the address, and the user before it;
// false when libcurl cannot parse the address (or it holds U+0000, where
// libcurl would read only the text before it).
bool libcurlLogin(const QString& address, QString& user, QString& password)
{
    if (address.contains(QChar(0))) return false;
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.toUtf8().constData(),
                             CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    const CurlText userText = urlPart(url.get(), CURLUPART_USER);
    const CurlText passwordText = urlPart(url.get(), CURLUPART_PASSWORD);
    user = QString::fromUtf8(userText ? userText.get() : "");
    password = QString::fromUtf8(passwordText ? passwordText.get() : "");
    return true;
}

// The values of the query's credential-named parameters, redacted.
QString maskedQuery(const QString& address)
{
    const int query = address.indexOf(QLatin1Char('?'));
    if (query < 0) return address;
    int end = address.indexOf(QLatin1Char('#'), query);
    if (end < 0) end = address.size();
    QString shown;
    int done = 0;
    for (int piece = query + 1; piece <= end;) {
        int next = address.indexOf(QLatin1Char('&'), piece);
        if (next < 0 || next > end) next = end;
        // Within the piece only: a long query is read once.
        const int inPiece = address.midRef(piece, next - piece).indexOf(QLatin1Char('='));
        const int equals = inPiece < 0 ? -1 : piece + inPiece;
        if (equals >= 0 &&
            rest_api_detail::isCredentialHeaderName(address.midRef(piece, equals - piece))) {
            shown += address.midRef(done, equals + 1 - done);
            shown += redacted;
            done = next;
        }
        piece = next + 1;
    }
    if (done == 0) return address;
    shown += address.midRef(done);
    return shown;
}

}  // namespace

namespace rest_api_detail {

bool isCredentialHeaderName(const QStringRef& name)
{
    std::string n;
    n.reserve(static_cast<size_t>(name.size()));
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (!isTokenCharacter(u)) continue;
        n += u == '_' ? '-' : static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
    }
    using namespace std::string_view_literals;
    const std::string_view text(n);
    if (text == "authorization"sv || text == "proxy-authorization"sv || text == "cookie"sv ||
        text == "set-cookie"sv)
        return true;
    // One pass over the name, trying at each place only the parts that begin
    // with its letter: a search for each part in turn cost ten times as much.
    static const std::string_view parts[] = {"token",     "secret",     "password", "passwd",
                                             "api-key",   "apikey",     "auth",     "session",
                                             "signature", "credential", "private"};
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != 'a' && c != 'c' && c != 'p' && c != 's' && c != 't') continue;
        for (const std::string_view part : parts)
            if (part.front() == c && text.substr(at, part.size()) == part) return true;
    }
    return text.size() >= 3 && text.substr(text.size() - 3) == "key"sv;
}

AuthoritySpan authorityOf(const QString& address)
{
    const int scheme = address.indexOf(QLatin1String("://"));
    AuthoritySpan span;
    span.start = span.end = scheme < 0 ? 0 : scheme + 3;
    while (span.end < address.size() && address[span.end] != QLatin1Char('/') &&
           address[span.end] != QLatin1Char('?') && address[span.end] != QLatin1Char('#'))
        ++span.end;
    return span;
}

PasswordSpan passwordOf(const QString& address)
{
    // Without an "@" there is no user information, to libcurl either.
    if (!address.contains(QLatin1Char('@'))) return {};
    QString user, password;
    if (libcurlLogin(address, user, password)) {
        if (password.isEmpty()) return {};
        // libcurl's user information starts where its host does, after the
        // scheme and its slashes, which hold no ":" and no "@": the first
        // place of the whole login is its own.
        const QString login = user + QLatin1Char(':') + password + QLatin1Char('@');
        const int at = address.indexOf(login);
        if (at >= 0) return {at + user.size() + 1, password.size()};
    }
    // Nothing is sent to an address libcurl cannot parse; the text may still
    // be a password mistyped.
    const auto [start, end] = authorityOf(address);
    if (end == start) return {};
    const int at = address.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start) return {};
    const int colon = address.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon >= at - 1) return {};
    return {colon + 1, at - colon - 1};
}

QString maskedAddress(const QString& address)
{
    const PasswordSpan password = passwordOf(address);
    if (password.length == 0) return maskedQuery(address);
    const QString shown =
        address.left(password.start) + redacted + address.midRef(password.start + password.length);
    return maskedQuery(shown);
}

}  // namespace rest_api_detail
