// Texts as the plugin stores and logs them: without line feeds.
#pragma once

#include <QString>

#include <string>

namespace rest_api_detail {

// Carriage returns stay; only line feeds go.
inline QString withoutLineFeeds(QString text)
{
    text.remove(QLatin1Char('\n'));
    return text;
}

// The reply body decoded from UTF-8, without line feeds. The bytes are taken
// over and go when this returns: a large reply is held twice only while it
// is decoded (the line feeds go in place).
inline QString responseText(std::string&& body)
{
    const std::string bytes = std::move(body);
    QString text = QString::fromStdString(bytes);
    if (bytes.find('\n') == std::string::npos) return text;
    return withoutLineFeeds(std::move(text));
}

}  // namespace rest_api_detail
