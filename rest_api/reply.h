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

// The reply body decoded from UTF-8, without line feeds. The bytes are let go
// as soon as they are decoded: a large reply is not held twice for longer.
inline QString responseText(std::string&& body)
{
    QString text = QString::fromStdString(body);
    std::string().swap(body);
    return withoutLineFeeds(std::move(text));
}

}  // namespace rest_api_detail
