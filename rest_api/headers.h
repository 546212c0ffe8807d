// Header lines of a request, and their form in log lines.
#pragma once

#include <QString>
#include <QStringList>

namespace rest_api_detail {

// The headers written between braces in a header text, in order.
QStringList extractHeaders(const QString& headerText);

// A header as it may appear in the log: the value of a credential header
// (Authorization, Cookie, tokens, secrets, passwords, API keys) is replaced.
QString redactHeader(const QString& header);

// A whole header text as it may appear in the log, each header redacted.
QString redactHeaderText(const QString& headerText);

}  // namespace rest_api_detail
