// libcurl words some error texts differently from release to release
// ("Couldn't connect to server" in 7.88, "Could not connect to server" in
// 8.x). Tests write 7.88's texts; this puts them in the running libcurl's.
#pragma once

#include <curl/curl.h>

#include <QString>

inline QString inRunningLibcurlsWords(QString text)
{
    const struct {
        CURLcode code;
        const char* words788;
    } texts[] = {{CURLE_COULDNT_CONNECT, "Couldn't connect to server"},
                 {CURLE_COULDNT_RESOLVE_HOST, "Couldn't resolve host name"},
                 {CURLE_COULDNT_RESOLVE_PROXY, "Couldn't resolve proxy name"}};
    for (const auto& t : texts)
        text.replace(QLatin1String(t.words788), QString::fromUtf8(curl_easy_strerror(t.code)));
    return text;
}
