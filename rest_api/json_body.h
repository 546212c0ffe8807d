// Whether a body text is sent as JSON: free of the plugin's class, so that
// the runner judges a body by the same rule.
#pragma once

#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

namespace rest_api_detail {

inline bool isJsonBody(const QString& text)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError;
}

}  // namespace rest_api_detail
