// Header lines of a request, and their form in log lines.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class REST_API;
struct curl_slist;

namespace rest_api_detail {

// The headers written between braces in a header text, in order.
QStringList extractHeaders(const QString& headerText);

// A header as it is sent: a CR or LF inside it becomes a blank, so that it
// stays one header line, and the blanks (spaces, tabs) at its ends and
// before its first ":" are removed, so that it is one well-formed line.
QString headerLine(const QString& header);

// A header as it may appear in the log: the value of a credential header
// (Authorization, Cookie, tokens, secrets, passwords, API keys), and of any
// header that held a line break, is replaced; no CR or LF remains.
QString redactHeader(const QString& header);

// A whole header text as it may appear in the log, each header redacted and
// every CR and LF a blank.
QString redactHeaderText(const QString& headerText);

// Whether libcurl sends the line whole: not one holding U+0000 (a C string
// is cut there), nor one that libcurl 8 leaves out for its length.
bool isSendableLine(const QByteArray& line);

// A header text's headers, ready for the header list and the log.
struct PreparedHeader {
    QString entry;    // as written between its braces
    QByteArray line;  // as sent
    QString logLine;  // "Adding header: " and the redacted header
    // False for a line libcurl cannot send whole: one holding U+0000 (cut
    // there as a C string), or one libcurl 8 leaves out for its length.
    bool sendable = true;
};
// An entry that `before` holds in the same place is taken from it: a
// batch's header texts mostly begin with the device's same defaults.
QVector<PreparedHeader> prepareHeaders(const QString& headerText,
                                       const QVector<PreparedHeader>& before = {});

struct CycleMemo;
// REST_API::addHeaders, with the memo of the exchange's cycle at hand.
bool appendHeaders(REST_API& plugin, void* curl, curl_slist*& list, const QString& headerText,
                   bool json, CycleMemo& memo);

}  // namespace rest_api_detail
