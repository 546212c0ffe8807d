// Warnings on a valid file: what it sends that its writer may not have meant.
#include "config_warnings.h"

#include "headers.h"
#include "redaction.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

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

// The headers of a text that have no colon: libcurl sends none of them.
void colonless(const QString& text, const QString& where, QStringList& warnings)
{
    for (const QString& header : rest_api_detail::extractHeaders(text))
        if (!header.contains(QLatin1Char(':')))
            warnings << where + ": \"{" + rest_api_detail::redactHeader(header) +
                            "}\" has no colon: it is not sent";
}

// The first "Authorization" header of those sent: libcurl then sends it and
// drops the Basic Auth of the device's username and password.
void authorizationOverBasicAuth(const QStringList& headers, const QString& where, bool basicAuth,
                                QStringList& warnings)
{
    if (!basicAuth) return;
    for (const QString& header : headers)
        if (header.contains(QLatin1Char(':')) &&
            nameOf(header).compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0) {
            warnings << where + ": \"{" + rest_api_detail::redactHeader(header) +
                            "}\" is sent in place of Basic Auth: the device's username and "
                            "password are not sent";
            return;
        }
}

// Under URL encode the plugin sends a form's pieces that hold a "=" and
// drops the others: each dropped piece, or a body left empty, is told.
void droppedFormPieces(const QString& body, const QString& where, QStringList& warnings)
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
        warnings << where + ": under URL encode a text with no \"=\" sends an empty body";
        return;
    }
    for (const QString& piece : dropped)
        warnings << where + ": \"" + piece + "\" has no \"=\" and is not sent";
}

}  // namespace

QStringList configWarnings(const RunnerConfig& config, const bool read, const QString& file)
{
    QStringList warnings;
    const QString prefix = "warning: " + file + ": ";
    const QString defaults = config.batch.device.settings.value(QStringLiteral("default_headers"));
    const QString defaultsPath = prefix + "device.settings.default_headers";
    colonless(defaults, defaultsPath, warnings);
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
        warnings << defaultsPath + ": \"" + rest_api_detail::redactHeaderText(defaults.mid(open)) +
                        "\" has no closing \"}\": it is not sent";
    static const QRegularExpression wholeUrl(QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9+.-]*://"));
    for (int i = 0; i < config.batch.items.size(); ++i) {
        const ItemInstancePlugin& item = config.batch.items[i].item;
        const QString where = prefix + QStringLiteral("items[%1]").arg(i);
        const QString header = item.settings.value(QStringLiteral("header"));
        const QString endpoint = item.settings.value(QStringLiteral("endpoint"));
        if (wholeUrl.match(endpoint).hasMatch()) {
            const QString url = rest_api_detail::maskedAddress(endpoint.trimmed());
            warnings << where + ".settings.endpoint: \"" + url +
                            "\" is a whole URL, but an endpoint is appended to the device's "
                            "address: it is sent as \"/" +
                            url + "\"; put the URL in the device's address";
        }
        // Only a header that is sent as one of its own: see the unclosed "{" below.
        const QStringList sentList = rest_api_detail::extractHeaders(defaults + header);
        // Asked once per entry: a set, so that many entries cost in proportion.
        const QSet<QString> sent(sentList.begin(), sentList.end());
        QStringList ownSent = rest_api_detail::extractHeaders(header);
        ownSent.erase(std::remove_if(ownSent.begin(), ownSent.end(),
                                     [&](const QString& h) { return !sent.contains(h); }),
                      ownSent.end());
        authorizationOverBasicAuth(ownSent, where + ".settings.header", basicAuth, warnings);
        for (const QString& h : rest_api_detail::extractHeaders(header))
            if (!h.contains(QLatin1Char(':')) && sent.contains(h))
                warnings << where + ".settings.header: \"{" + rest_api_detail::redactHeader(h) +
                                "}\" has no colon: it is not sent";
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
                warnings << where +
                                ".settings.header: the device's default_headers leave a "
                                "\"{\" unclosed, so this item's headers (" +
                                swallowed.join(", ") + ") are sent inside one header named \"" +
                                nameOf(*into) + "\", not as headers of their own";
        }
        if (const int unclosed = unclosedBrace(header); unclosed >= 0)
            warnings << where + ".settings.header: \"" +
                            rest_api_detail::redactHeaderText(header.mid(unclosed)) +
                            "\" has no closing \"}\": it is not sent";
        if (item.settings.value(QStringLiteral("encoding")) == QLatin1String("1")) {
            const QString body = item.settings.value(QStringLiteral("body"));
            if (!body.isEmpty())
                droppedFormPieces(body, where + ".settings.body", warnings);
            else if (!read)
                droppedFormPieces(config.batch.items[i].values.value(QStringLiteral("value")),
                                  where + ".value", warnings);
        }
        if (!read) continue;
        const QString type = item.settings.value(QStringLiteral("type"));
        if ((type.isEmpty() || type == QLatin1String("0")) &&
            item.settings.value(QStringLiteral("body")).isEmpty())
            warnings << where + ": this read sends POST without a body, as \"type\" is " +
                            (type.isEmpty() ? "not given" : "\"0\"") +
                            "; for GET write \"type\": \"1\"";
        if (!config.batch.items[i].values.value(QStringLiteral("value")).isEmpty())
            warnings << where +
                            ".value: a read does not send the value; it sends the \"body\" "
                            "setting";
    }
    return warnings;
}
