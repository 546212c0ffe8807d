// Header extraction, assembly and redaction: each header is what stood
// between braces, the list holds the fixed lines and each header once, and a
// credential header's value never reaches its log form.
#include "fuzz_support.h"
#include "headers.h"
#include "rest_api.h"

#include <curl/curl.h>

#include <QRegularExpression>

namespace {

int length(const curl_slist* list)
{
    int n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    const QStringList headers = rest_api_detail::extractHeaders(text);
    // The extraction is the regular expression's, match for match.
    static const QRegularExpression pattern(QStringLiteral("\\{([^\\}]+)\\}"));
    QStringList matched;
    for (auto it = pattern.globalMatch(text); it.hasNext();) matched << it.next().captured(1);
    FUZZ_CHECK(headers == matched);
    for (const QString& header : headers) {
        FUZZ_CHECK(!header.isEmpty() && !header.contains('}'));
        FUZZ_CHECK(text.contains('{' + header + '}'));
        const QString shown = rest_api_detail::redactHeader(header);
        if (shown != header) {
            const int colon = header.indexOf(':');
            FUZZ_CHECK(colon >= 0);
            FUZZ_CHECK(shown == header.left(colon + 1) + QStringLiteral(" [redacted]"));
        }
    }
    // The log form of the whole text redacts exactly the same headers.
    QStringList shownHeaders;
    for (const QString& header : headers) shownHeaders << rest_api_detail::redactHeader(header);
    FUZZ_CHECK(rest_api_detail::extractHeaders(rest_api_detail::redactHeaderText(text)) ==
               shownHeaders);

    static REST_API plugin;
    static void* curl = curl_easy_init();
    const bool json = size > 0 && data[0] & 1;
    curl_slist* list = nullptr;
    FUZZ_CHECK(plugin.addHeaders(curl, list, text, json));
    FUZZ_CHECK(length(list) == (json ? 3 : 1) + headers.size());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    return 0;
}
