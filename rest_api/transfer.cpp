// Opening a transfer handle with the options every request shares, and
// collecting the reply body.
#include "rest_api.h"

#include <curl/curl.h>

#include <QDebug>

#include <new>

void REST_API::initCurl(void*& curl)
{
    curl = curl_easy_init();
    if (!curl) {
        QMessageLogger().warning() << "CURL FAILED: " << curl;
        return;
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYSTATUS, 0L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, debugLog ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Virel Connect REST API Connector");
    // The base address is a host setting: never let it reach files or other
    // protocols, also not through a redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A server that accepts and then stops answering must not block the
    // host's thread forever; a slow transfer that keeps moving is not cut.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
}

size_t CurlWrite_CallbackFunc_StdString(void* contents, size_t size, size_t nmemb,
                                        std::string* buffer)
{
    const size_t count = size * nmemb;
    try {
        buffer->append(static_cast<const char*>(contents), count);
    } catch (const std::bad_alloc&) {
        return 0;  // libcurl ends the transfer with its write error
    } catch (const std::length_error&) {
        return 0;
    }
    return count;
}
