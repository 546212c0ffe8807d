// Building a request's header list from its header text.
#include "cycle_memo.h"
#include "headers.h"
#include "rest_api.h"

#include <curl/curl.h>

#include <optional>

namespace {

bool append(curl_slist*& list, curl_slist*& last, const char* line)
{
    // Appending at the last entry keeps each append O(1): libcurl walks the
    // list from the entry it is given.
    curl_slist* entry = curl_slist_append(last, line);
    if (!entry) return false;  // the list so far stays with the caller
    if (!list) list = entry;
    last = last ? last->next : entry;
    return true;
}

}  // namespace

namespace rest_api_detail {

bool appendHeaders(REST_API& plugin, void* curl, curl_slist*& list, const QString& headerText,
                   bool json, CycleMemo& memo)
{
    curl_slist* last = nullptr;
    for (curl_slist* entry = list; entry; entry = entry->next) last = entry;
    if (json && !(append(list, last, "Accept: application/json") &&
                  append(list, last, "Content-Type: application/json")))
        return false;
    if (!append(list, last, "charsets: utf-8")) return false;
    for (const PreparedHeader& header : preparedHeaders(memo, headerText)) {
        // A request without one of its configured headers is a wrong request.
        if (!header.sendable || !append(list, last, header.line.constData())) return false;
        plugin.writeLogDebug(header.logLine);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    return true;
}

}  // namespace rest_api_detail

// The text by value: the signature is the host's.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool REST_API::addHeaders(void*& curl, curl_slist*& list, QString headerText, bool json)
{
    rest_api_detail::CycleMemo* lent = rest_api_detail::lentMemo(curl);
    std::optional<rest_api_detail::CycleMemo> own;
    return rest_api_detail::appendHeaders(*this, curl, list, headerText, json,
                                          lent ? *lent : own.emplace());
}
