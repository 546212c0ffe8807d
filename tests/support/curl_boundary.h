// The libcurl boundary of a test binary: functions of libcurl's names that
// forward to the real library, so that a test can see which options the
// plugin set and inject what no server can cause.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace curl_boundary {

enum class Call { EasyInit, SlistAppend, Perform, GlobalInit };

// One curl_easy_perform as the plugin called it, with the options then set.
struct Perform {
    void* handle;
    std::chrono::steady_clock::time_point at;
    std::map<CURLoption, long> longs;  // long and curl_off_t options
    std::map<CURLoption, std::string> texts;
    bool injected;  // the transfer was not made: the fault was returned
};

struct Counts {
    int easyInit = 0, easyCleanup = 0, easyReset = 0, perform = 0, slistAppend = 0,
        slistFreeAll = 0, globalInit = 0, globalCleanup = 0;
};

// Forget faults, counts and records.
void reset();

// Make the listed calls of a kind fail (counting from 1 since reset):
// curl_easy_init returns null, curl_slist_append returns null, and
// curl_easy_perform and curl_global_init return `code` without doing anything.
void failCalls(Call call, std::vector<int> numbers, CURLcode code = CURLE_OUT_OF_MEMORY);
// Make every call of a kind from now on fail.
void failAlways(Call call, CURLcode code = CURLE_OUT_OF_MEMORY);
// Make the listed curl_easy_perform calls (counting as failCalls does) make
// their transfer and then return `code` in place of libcurl's result, as
// another libcurl release reports the same transfer with another code.
void answerAfterTransfer(std::vector<int> numbers, CURLcode code);

// Passes at most `seconds` on as CURLOPT_TIMEOUT (the plugin's own value is
// still what performs() shows), so that a test sees the limit end a transfer
// without waiting for it. 0: pass the plugin's value.
void capTimeout(long seconds);

// Makes curl_easy_getinfo's CURLINFO_RESPONSE_CODE answer `status` after
// every transfer made to a URL that ends in `urlEnd` (as libcurl hands over
// an HTTP/2 `:status` of 099 as 99, which no HTTP/1.1 reply can give).
// 0: the real status.
void reportStatus(long status, const std::string& urlEnd);

// A CA file that every transfer trusts (empty: libcurl's default).
void trustCa(const std::string& path);

// Makes curl_easy_getinfo's CURLINFO_CAINFO, libcurl's own default CA
// bundle, answer `path` until reset() (a bundle that is missing, say; "":
// libcurl names none).
void nameDefaultBundle(const std::string& path);

Counts counts();
std::vector<Perform> performs();
// Handles opened and not yet closed.
int openHandles();
// Lists appended to and not yet freed.
int openLists();

}  // namespace curl_boundary
