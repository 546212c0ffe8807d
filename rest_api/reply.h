// The reply body as the plugin stores and logs it.
#pragma once

#include <QString>

#include <string>

namespace rest_api_detail {

// The body decoded from UTF-8, every line feed removed (carriage returns stay).
inline QString responseText(const std::string& body)
{
    QString text = QString::fromStdString(body);
    text.remove(QLatin1Char('\n'));
    return text;
}

}  // namespace rest_api_detail
