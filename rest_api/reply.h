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

// The reply body decoded from UTF-8, without line feeds.
inline QString responseText(const std::string& body)
{
    return withoutLineFeeds(QString::fromStdString(body));
}

}  // namespace rest_api_detail
