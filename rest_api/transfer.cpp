// Opening a transfer handle with the options every request shares, owning a
// cycle's handle, and collecting the reply body.
#include "cycle_memo.h"
#include "rest_api.h"
#include "transfer_handle.h"
#include "transfer_limits.h"

#include <curl/curl.h>

#include <QDebug>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using rest_api_detail::replyLimit;

namespace {

bool isReadableFile(const char* path)
{
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return false;
    struct stat status = {};
    const bool file = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return file;
}

}  // namespace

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
    // A server that accepts and then stops answering, or one that drips its
    // reply, must not block the host's thread for long.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, rest_api_detail::stallLimitSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, rest_api_detail::transferTimeLimitSeconds);
    // A reply that declares a size over the limit fails before its body.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(replyLimit));
    // libcurl keeps the parsed CA store with the handle only when no CA
    // directory is set, and Debian's names one beside its bundle: every HTTPS
    // request then parsed the whole bundle again. Where the bundle can be
    // read it is the whole trust store, parsed once per handle.
    char* bundle = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &bundle) == CURLE_OK && isReadableFile(bundle))
        curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    // One request per connection gains nothing from HTTP/2, and libcurl's
    // HTTP/2 connections end without the TLS close that lets a session resume.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
}

size_t CurlWrite_CallbackFunc_StdString(void* contents, size_t size, size_t nmemb,
                                        std::string* buffer)
{
    const size_t count = size * nmemb;
    // Any other answer than `count` makes libcurl end the transfer with its
    // write error; the buffer keeps what it had.
    if (count > replyLimit - buffer->size()) return 0;
    try {
        buffer->append(static_cast<const char*>(contents), count);
    } catch (...) {
        return 0;
    }
    return count;
}

namespace rest_api_detail {

CycleMemo* lentMemo(void* curl)
{
    char* memo = nullptr;
    if (curl) curl_easy_getinfo(curl, CURLINFO_PRIVATE, &memo);
    return reinterpret_cast<CycleMemo*>(memo);
}

void lendMemo(void* curl, CycleMemo* memo)
{
    if (curl) curl_easy_setopt(curl, CURLOPT_PRIVATE, memo);
}

TransferHandle::TransferHandle(REST_API& plugin, CycleMemo& memo) : plugin_(plugin), memo_(memo)
{
    open();
}

TransferHandle::~TransferHandle() { curl_easy_cleanup(curl_); }

void TransferHandle::open()
{
    plugin_.initCurl(curl_);
    lendMemo(curl_, &memo_);
}

void TransferHandle::renew()
{
    curl_easy_reset(curl_);
    curl_easy_cleanup(curl_);
    curl_ = nullptr;
    open();
}

}  // namespace rest_api_detail
