// Warnings on a valid file: what it sends that its writer may not have meant.
#include "config_warnings.h"

#include "headers.h"
#include "json_body.h"
#include "redaction.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// A warning's JSON path after the file's prefix, made only when a warning is
// told: most data items have none.
class Path {
public:
    Path(const QString& prefix, int item, const char* rest = "")
        : prefix_(prefix), item_(item), rest_(rest)
    {
    }
    Path(const QString& prefix, const char* path) : Path(prefix, -1, path) {}
    // This path with `rest` in place of its own.
    Path at(const char* rest) const { return {prefix_, item_, rest}; }
    QString text() const
    {
        if (item_ < 0) return prefix_ + QLatin1String(rest_);
        return prefix_ + QStringLiteral("items[%1]").arg(item_) + QLatin1String(rest_);
    }

private:
    const QString& prefix_;
    int item_;
    const char* rest_;
};

// Where a header text leaves a "{" without a "}" after it, or -1.
int unclosedBrace(const QString& text)
{
    const int open = text.lastIndexOf(QLatin1Char('{'));
    return open >= 0 && text.indexOf(QLatin1Char('}'), open) < 0 ? open : -1;
}

QString nameOf(const QString& header)
{
    return header.left(header.indexOf(QLatin1Char(':'))).trimmed();
}

bool isCredentialHeader(const QString& header)
{
    const int colon = header.indexOf(QLatin1Char(':'));
    return colon > 0 && rest_api_detail::isCredentialHeaderName(header.leftRef(colon));
}

// Headers libcurl adds itself: an entry with an empty value leaves libcurl's
// own out, which is what it is written for.
bool libcurlsOwn(const QStringRef& name)
{
    static const QSet<QString> own{"host",   "user-agent",     "accept",       "content-type",
                                   "expect", "content-length", "authorization"};
    return own.contains(name.toString().toLower());
}

// What an entry sends that its writer may not have meant, by what libcurl
// does with the line it is sent as: with neither a colon nor a ";" at its
// end it is not sent, nor with nothing before its colon; "{Name:}" sends
// nothing and only removes libcurl's own header of that name ("{Name;}"
// sends it empty); a header that frames the body, which libcurl does itself
// from the body it sends, makes the server wait for bytes that never come.
void headerWarning(const QString& header, const Path& where, QStringList& warnings)
{
    const QString line = rest_api_detail::headerLine(header);
    const int colon = line.indexOf(QLatin1Char(':'));
    const QStringRef name = line.leftRef(colon);
    const bool valued = colon >= 0 && !line.midRef(colon + 1).trimmed().isEmpty();
    const auto is = [&](const char* framing) {
        return name.compare(QLatin1String(framing), Qt::CaseInsensitive) == 0;
    };
    QString why;
    if (colon < 0) {
        if (line.indexOf(QLatin1Char(';')) != line.size() - 1)
            why = QStringLiteral("has no colon: it is not sent");
    } else if (colon == 0) {
        why = QStringLiteral("has no name before its colon: it is not sent");
    } else if (!valued && !libcurlsOwn(name)) {
        why = "has an empty value, which libcurl takes as \"leave out your own " + name +
              "\": it is not sent; for an empty header write \"{" + name + ";}\"";
    } else if (valued && (is("content-length") || is("transfer-encoding"))) {
        why =
            "frames the body, which libcurl does itself from the body it sends: a request "
            "whose body does not match waits 60 s for bytes that never come; leave it out";
    }
    if (!rest_api_detail::isSendableLine(line.toUtf8()))
        why = QLatin1String(line.contains(QChar(0)) ? "holds U+0000" : "is 300 KiB or longer") +
              ": it is never sent, and no request with it: each ends as out of memory, which a "
              "write cycle repeats 16 times before it gives up on the data items after it";
    if (!why.isEmpty())
        warnings << where.text() + ": \"{" + rest_api_detail::redactHeader(header) + "}\" " + why;
}

void headerWarnings(const QString& text, const Path& where, QStringList& warnings)
{
    for (const QString& header : rest_api_detail::extractHeaders(text))
        headerWarning(header, where, warnings);
}

// An address with a query or a fragment, when an endpoint is appended to it.
void addressWarning(const RunnerConfig& config, const Path& where, QStringList& warnings)
{
    const auto hasEndpoint = [](const DataItem& d) {
        return !d.item.settings.value(QStringLiteral("endpoint")).isEmpty();
    };
    if (std::none_of(config.batch.items.begin(), config.batch.items.end(), hasEndpoint)) return;
    const QString address = config.batch.device.address.trimmed();
    const QUrl url(address);
    const QString shown = "\"" + rest_api_detail::maskedAddress(address) + "\" ";
    if (url.hasFragment())
        warnings << where.text() + shown +
                        "has a fragment: libcurl sends nothing from its \"#\" on, so no "
                        "endpoint reaches the server; leave it out";
    else if (url.hasQuery())
        warnings << where.text() + shown +
                        "has a query: each endpoint is appended after it, as "
                        "\"?<query>/<endpoint>\"; put the query at the end of each endpoint";
}

// Whether an address's authority holds user information ("user@", "u:p@").
bool hasUserInformation(const QString& address)
{
    const rest_api_detail::AuthoritySpan authority = rest_api_detail::authorityOf(address);
    return address.midRef(authority.start, authority.end - authority.start).contains('@');
}

// Whether `address` names this machine: what goes there crosses no network.
bool isLoopback(const QString& address)
{
    const QString host = QUrl(address).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == "::1")
        return true;
    // As the resolver reads a number: "127.1" is 127.0.0.1.
    in_addr ip{};
    return inet_aton(host.toLatin1().constData(), &ip) != 0 && (ntohl(ip.s_addr) >> 24) == 127;
}

// Credentials that go over plain http to another machine; the file, and an
// --address, that others may read while they hold credentials.
void credentialWarnings(const RunnerConfig& config, const Options& options, const QString& prefix,
                        QStringList& warnings)
{
    const DeviceInstancePlugin& device = config.batch.device;
    const QString address = device.address.trimmed();
    const auto settingOf = [&](const char* key) {
        return device.settings.value(QLatin1String(key));
    };
    // Each credential header's name once, in the order they come.
    QStringList headers;
    QSet<QString> named;
    const auto take = [&](const QString& text) {
        for (const QString& h : rest_api_detail::extractHeaders(text)) {
            if (!isCredentialHeader(h)) continue;
            const QString name = nameOf(h);
            if (!named.contains(name)) headers << name;
            named.insert(name);
        }
    };
    take(settingOf("default_headers"));
    for (const DataItem& item : config.batch.items)
        take(item.item.settings.value(QStringLiteral("header")));
    QStringList sent;
    if (!settingOf("username").isEmpty() || hasUserInformation(address))
        sent << QStringLiteral("Basic Auth");
    if (!headers.isEmpty())
        sent << QStringLiteral("the header") + (headers.size() > 1 ? "s " : " ") +
                    headers.join(", ");

    if (!sent.isEmpty() &&
        QUrl(address).scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
        !isLoopback(address))
        warnings << prefix + "device.address: \"" + rest_api_detail::maskedAddress(address) +
                        "\" is plain http to another machine, and its requests carry " +
                        sent.join(" and ") + ": anyone on the way can read them; use https";

    const QString username = settingOf("username");
    if (username.contains(QLatin1Char(':')))
        warnings << prefix + "device.settings.username: \"" + username +
                        "\" holds a \":\": Basic Auth sends \"user:password\", so the server takes "
                        "the user name to end at its first \":\"";

    const bool holdsCredentials = !settingOf("password").isEmpty() || !headers.isEmpty() ||
                                  rest_api_detail::passwordOf(address).length > 0;
    struct stat status = {};
    // A file of the user's own, which the user can keep private (a package's
    // example is not).
    if (holdsCredentials && options.config != QLatin1String("-") &&
        ::stat(QFile::encodeName(options.config).constData(), &status) == 0 &&
        status.st_uid == ::geteuid() && (status.st_mode & 077) != 0)
        warnings << prefix +
                        QStringLiteral(
                            "holds credentials, and group or others may read it (mode %1): "
                            "chmod 600 ")
                            .arg(status.st_mode & 0777, 4, 8, QLatin1Char('0')) +
                        options.config;

    if (hasUserInformation(options.address))
        warnings << QStringLiteral(
            "warning: --address holds user information, which every local user can read on the "
            "command line: put it in the file, readable by you alone (chmod 600)");
}

// An endpoint whose ".." segments, written or encoded, take the request out
// of the address's path (libcurl resolves them), or whose "#" cuts it.
void endpointWarning(const QString& endpoint, const Path& where, QStringList& warnings)
{
    static const QRegularExpression dots(QStringLiteral("(^|/)(\\.|%2e){2}(/|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    int end = 0;
    while (end < endpoint.size() && endpoint[end] != QLatin1Char('?') &&
           endpoint[end] != QLatin1Char('#'))
        ++end;
    const QStringRef path = endpoint.leftRef(end);
    const bool dotted = (path.contains(QLatin1Char('.')) || path.contains(QLatin1Char('%'))) &&
                        dots.match(path).hasMatch();
    const bool fragment = endpoint.contains(QLatin1Char('#'));
    if (!dotted && !fragment) return;  // the usual case, at once
    const QString shown = "\"" + rest_api_detail::maskedAddress(endpoint.trimmed()) + "\" ";
    if (dotted)
        warnings << where.text() + shown +
                        "has a \"..\" segment: libcurl takes it and the segment before it out, "
                        "so the request can leave the device address's path";
    if (fragment)
        warnings << where.text() + shown + "has a \"#\": libcurl sends nothing from it on";
}

// An Accept or Content-Type entry on a JSON body goes out beside the
// plugin's own "Accept: application/json" and "Content-Type:
// application/json" lines, not in their place.
void besideTheJsonHeaders(const QStringList& headers, const Path& where, QStringList& warnings)
{
    for (const QString& header : headers) {
        const QString line = rest_api_detail::headerLine(header);
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0 || line.midRef(colon + 1).trimmed().isEmpty()) continue;
        const QString name = line.left(colon);
        for (const char* own : {"Accept", "Content-Type"})
            if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
                warnings << where.text() + ": \"{" + rest_api_detail::redactHeader(header) +
                                "}\" goes out beside the plugin's own \"" + own +
                                ": application/json\", as the body is JSON: the server may take "
                                "either";
    }
}

// The first "Authorization" header of those sent: libcurl then sends it and
// drops the Basic Auth of the device's username and password.
void authorizationOverBasicAuth(const QStringList& headers, const Path& where, bool basicAuth,
                                QStringList& warnings)
{
    if (!basicAuth) return;
    for (const QString& header : headers)
        if (header.contains(QLatin1Char(':')) &&
            nameOf(header).compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0) {
            warnings << where.text() + ": \"{" + rest_api_detail::redactHeader(header) +
                            "}\" is sent in place of Basic Auth: the device's username and "
                            "password are not sent";
            return;
        }
}

// Under URL encode the plugin sends a form's pieces that hold a "=" and
// drops the others: each dropped piece, or a body left empty, is told.
void droppedFormPieces(const QString& body, const Path& where, QStringList& warnings)
{
    if (body.trimmed().isEmpty()) return;
    bool anySent = false;
    QStringList dropped;
    for (const QString& piece : body.split(QLatin1Char('&'))) {
        if (piece.contains(QLatin1Char('=')))
            anySent = true;
        else if (!piece.isEmpty())
            dropped << piece;
    }
    if (!anySent) {
        warnings << where.text() + ": under URL encode a text with no \"=\" sends an empty body";
        return;
    }
    for (const QString& piece : dropped)
        warnings << where.text() + ": \"" + piece + "\" has no \"=\" and is not sent";
}

}  // namespace

QStringList shownWarnings(const QStringList& warnings)
{
    const int shownOfAKind = 3;
    static const QRegularExpression index(QStringLiteral("items\\[\\d+\\]"));
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    QStringList kinds;
    QHash<QString, int> count;
    for (const QString& warning : warnings) {
        QString kind;
        if (index.match(warning).hasMatch())
            kind =
                QString(warning).replace(index, QStringLiteral("items[]")).replace(quoted, "\"\"");
        kinds << kind;
        if (!kind.isEmpty()) ++count[kind];
    }
    QStringList shown;
    QHash<QString, int> told;
    for (int i = 0; i < warnings.size(); ++i) {
        const QString& kind = kinds[i];
        if (kind.isEmpty()) {
            shown << warnings[i];
            continue;
        }
        const int n = ++told[kind];
        if (n <= shownOfAKind) shown << warnings[i];
        if (n == shownOfAKind && count[kind] > shownOfAKind) {
            const int more = count[kind] - shownOfAKind;
            shown << warnings[i].left(warnings[i].indexOf(QLatin1String("items["))) +
                         QStringLiteral("... and %1 more data item%2 with the same warning")
                             .arg(more)
                             .arg(more == 1 ? "" : "s");
        }
    }
    return shown;
}

QStringList configWarnings(const RunnerConfig& config, const Options& options, const QString& file)
{
    const bool read = options.read;
    QStringList warnings;
    const QString prefix = "warning: " + file + ": ";
    credentialWarnings(config, options, prefix, warnings);
    const QString defaults = config.batch.device.settings.value(QStringLiteral("default_headers"));
    const Path defaultsPath(prefix, "device.settings.default_headers");
    addressWarning(config, Path(prefix, "device.address: "), warnings);
    const auto timeout = config.batch.device.settings.constFind(QStringLiteral("timeout"));
    if (timeout != config.batch.device.settings.constEnd() && timeout->toInt() < 1)
        warnings << prefix + "device.settings.timeout: \"" + *timeout +
                        "\" is below 1: the plugin takes 10 s";
    headerWarnings(defaults, defaultsPath, warnings);
    // libcurl sends Basic Auth only where a user name is given.
    const bool basicAuth =
        !config.batch.device.settings.value(QStringLiteral("username")).isEmpty();
    authorizationOverBasicAuth(rest_api_detail::extractHeaders(defaults), defaultsPath, basicAuth,
                               warnings);
    const int open = unclosedBrace(defaults);
    // An unclosed last entry is dropped for every item whose header does not
    // close it (an item's header that does is told below).
    const auto leftOpen = [](const DataItem& item) {
        return !item.item.settings.value(QStringLiteral("header")).contains(QLatin1Char('}'));
    };
    if (open >= 0 && std::any_of(config.batch.items.begin(), config.batch.items.end(), leftOpen))
        warnings << defaultsPath.text() + ": \"" +
                        rest_api_detail::redactHeaderText(defaults.mid(open)) +
                        "\" has no closing \"}\": it is not sent";
    bool jsonDefaultsTold = false;  // the device's entries are told once
    static const QRegularExpression wholeUrl(QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9+.-]*://"));
    for (int i = 0; i < config.batch.items.size(); ++i) {
        const ItemInstancePlugin& item = config.batch.items[i].item;
        const Path where(prefix, i);
        const QString header = item.settings.value(QStringLiteral("header"));
        const QString endpoint = item.settings.value(QStringLiteral("endpoint"));
        if (endpoint.contains(QLatin1String("://")) && wholeUrl.match(endpoint).hasMatch()) {
            const QString url = rest_api_detail::maskedAddress(endpoint.trimmed());
            warnings << where.text() + ".settings.endpoint: \"" + url +
                            "\" is a whole URL, but an endpoint is appended to the device's "
                            "address: it is sent as \"/" +
                            url + "\"; put the URL in the device's address";
        } else {
            endpointWarning(endpoint, where.at(".settings.endpoint: "), warnings);
        }
        // Only a header that is sent as one of its own: see the unclosed "{"
        // below. With every "{" of the defaults closed, each of the item's is.
        QStringList ownSent = rest_api_detail::extractHeaders(header);
        QStringList sentList;
        QSet<QString> sent;  // asked once per entry: many entries cost in proportion
        if (open >= 0) {
            sentList = rest_api_detail::extractHeaders(defaults + header);
            sent = QSet<QString>(sentList.begin(), sentList.end());
            ownSent.erase(std::remove_if(ownSent.begin(), ownSent.end(),
                                         [&](const QString& h) { return !sent.contains(h); }),
                          ownSent.end());
        }
        authorizationOverBasicAuth(ownSent, where.at(".settings.header"), basicAuth, warnings);
        for (const QString& h : ownSent) headerWarning(h, where.at(".settings.header"), warnings);
        if (open >= 0) {
            // The item's headers end up inside the device's unclosed one.
            const QStringList own = rest_api_detail::extractHeaders(header);
            QStringList swallowed;
            for (const QString& h : own)
                if (!sent.contains(h)) swallowed << nameOf(h);
            const auto into = std::find_if(sentList.begin(), sentList.end(), [](const QString& h) {
                return h.contains(QLatin1Char('{'));
            });
            if (!swallowed.isEmpty() && into != sentList.end())
                warnings << where.text() +
                                ".settings.header: the device's default_headers leave a "
                                "\"{\" unclosed, so this item's headers (" +
                                swallowed.join(", ") + ") are sent inside one header named \"" +
                                nameOf(*into) + "\", not as headers of their own";
        }
        if (const int unclosed = unclosedBrace(header); unclosed >= 0)
            warnings << where.text() + ".settings.header: \"" +
                            rest_api_detail::redactHeaderText(header.mid(unclosed)) +
                            "\" has no closing \"}\": it is not sent";
        const QString bodySetting = item.settings.value(QStringLiteral("body"));
        const QString body = bodySetting.isEmpty() && !read
                                 ? config.batch.items[i].values.value(QStringLiteral("value"))
                                 : bodySetting;
        if (rest_api_detail::isJsonBody(body)) {
            if (!jsonDefaultsTold)
                besideTheJsonHeaders(rest_api_detail::extractHeaders(defaults), defaultsPath,
                                     warnings);
            jsonDefaultsTold = true;
            besideTheJsonHeaders(ownSent, where.at(".settings.header"), warnings);
        }
        if (item.settings.value(QStringLiteral("encoding")) == QLatin1String("1")) {
            if (!bodySetting.isEmpty())
                droppedFormPieces(bodySetting, where.at(".settings.body"), warnings);
            else if (!read)
                droppedFormPieces(config.batch.items[i].values.value(QStringLiteral("value")),
                                  where.at(".value"), warnings);
        }
        if (!read) continue;
        const QString type = item.settings.value(QStringLiteral("type"));
        if ((type.isEmpty() || type == QLatin1String("0")) &&
            item.settings.value(QStringLiteral("body")).isEmpty())
            warnings << where.text() + ": this read sends POST without a body, as \"type\" is " +
                            (type.isEmpty() ? "not given" : "\"0\"") +
                            "; for GET write \"type\": \"1\"";
        if (!config.batch.items[i].values.value(QStringLiteral("value")).isEmpty())
            warnings << where.text() +
                            ".value: a read does not send the value; it sends the \"body\" "
                            "setting";
    }
    return warnings;
}
