// Warnings on a valid file: what it sends that its writer may not have meant.
#include "config_warnings.h"

#include "headers.h"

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
    colonless(defaults, prefix + "device.settings.default_headers", warnings);
    const int open = unclosedBrace(defaults);
    for (int i = 0; i < config.batch.items.size(); ++i) {
        const ItemInstancePlugin& item = config.batch.items[i].item;
        const QString where = prefix + QStringLiteral("items[%1]").arg(i);
        const QString header = item.settings.value(QStringLiteral("header"));
        // Only a header that is sent as one of its own: see the unclosed "{" below.
        const QStringList sent = rest_api_detail::extractHeaders(defaults + header);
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
            const auto into = std::find_if(sent.begin(), sent.end(), [](const QString& h) {
                return h.contains(QLatin1Char('{'));
            });
            if (!swallowed.isEmpty() && into != sent.end())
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
