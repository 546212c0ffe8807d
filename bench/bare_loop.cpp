/*
 * Sends n requests one after another through a single easy handle and counts the good replies.
 * Options that stay the same are set once before the loop; the URL, method, body, reply buffer and
 * header list are set again for each request. The handle lives across the whole loop, so its TLS
 * sessions can be resumed even though its connections are not reused.
 */
#include "bare_loop.h"

#include "bench_batch.h"

#include <curl/curl.h>

#include <unistd.h>

namespace {

size_t sink(void* data, size_t size, size_t count, std::string* buffer)
{
    // Returning any other count than was passed in makes libcurl abort the transfer with a write
    // error.
    buffer->append(static_cast<const char*>(data), size * count);
    return size * count;
}

}  // namespace

// The same requests with the same options, written straight against libcurl.
int bareLoop(const std::string& address, int n, bool read, CaStore store, HttpVersion version)
{
    int answered = 0;
    const std::string url = address + "data/ingest/24/";
    // libcurl keeps only a pointer to the body, so this array must outlive every transfer.
    const QByteArray body = bench_batch::jsonBody().toUtf8();
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYSTATUS, 0L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Virel Connect REST API Connector");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 600L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(16 * 1024 * 1024));
    char* bundle = nullptr;
    // A null CAPATH drops the certificate directory; if the bundle is unreadable, the directory
    // stays as a fallback.
    if (store == CaStore::AsThePlugin &&
        curl_easy_getinfo(curl, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle &&
        ::access(bundle, R_OK) == 0)
        curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    if (version == HttpVersion::AsThePlugin)
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    for (int i = 0; i < n; ++i) {
        std::string buffer;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        // This changes only the method word; for writes, POSTFIELDS below turns the HTTPGET set
        // above into a request with a body.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, read ? "GET" : "POST");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
        if (!read) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        curl_slist* list = nullptr;
        if (!read) {
            list = curl_slist_append(list, "Accept: application/json");
            list = curl_slist_append(list, "Content-Type: application/json");
        }
        list = curl_slist_append(list, "charsets: utf-8");
        list = curl_slist_append(list, "X-Site: north-plant");
        list = curl_slist_append(list, "X-Request-Source: virel");
        list = curl_slist_append(list, "X-Item: tank_level");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // A 204 without a body is not counted, nor is a refused connection, which leaves status at
        // 0.
        if (status / 100 == 2 && !buffer.empty()) ++answered;
        // The handle must let go of the list before it is freed, since libcurl does not copy it.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(list);
    }
    curl_easy_cleanup(curl);
    return answered;
}
