// One request/response exchange for one data item, and its log lines.
#include "address.h"
#include "cycle_memo.h"
#include "headers.h"
#include "log_text.h"
#include "numbers.h"
#include "redaction.h"
#include "reply.h"
#include "rest_api.h"
#include "settings.h"

#include <curl/curl.h>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

using rest_api_detail::Decimal;
using rest_api_detail::ItemSetting;
using rest_api_detail::settingNumber;

const char* methodWord(int type)
{
    switch (type) {
    case 1: return "GET";
    case 2: return "PUT";
    case 3: return "DELETE";
    default: return "POST";
    }
}

// Owns a request's header list: the handle lets go of it before it is freed.
class HeaderList {
public:
    explicit HeaderList(void* curl) : curl_(curl) {}
    ~HeaderList()
    {
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(list);
    }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    curl_slist* list = nullptr;

private:
    void* curl_;
};

QByteArray encodedBody(const std::pair<QString, int>& text)
{
    const QString& body = text.first;
    const bool form = text.second == 1 || (text.second == 2 && REST_API::isUrlEncodedForm(body));
    return rest_api_detail::encodeRequestBody(form ? REST_API::decodeUrlEncodedForm(body) : body);
}

QString requestLine(const std::tuple<QString, QString, int, QString>& pieces)
{
    const auto& [shownUrl, name, type, shownBody] = pieces;
    return rest_api_detail::logText(QStringLiteral("Writing/Reading REST API ") + shownUrl +
                                    QStringLiteral(". Item: ") + name + QStringLiteral(". Type: ") +
                                    Decimal(type) + QStringLiteral(" Post: ") + shownBody);
}

QString replyLineEnd(const std::tuple<QString, QString, QString>& pieces)
{
    const auto& [shownBody, shownHeaders, shownUrl] = pieces;
    return rest_api_detail::logText(QStringLiteral(" POST: ") + shownBody +
                                    QStringLiteral(" Headers: ") + shownHeaders +
                                    QStringLiteral(" URL: ") + shownUrl);
}

QString replyLine(const std::tuple<long, QString, QString>& pieces)
{
    const auto& [status, shownResponse, end] = pieces;
    return QStringLiteral("REST API response: (") + Decimal(status) + QStringLiteral(") ") +
           shownResponse + end;
}

// The result text of a transfer that got a reply.
QString resultText(const std::pair<int, QString>& pieces)
{
    return QStringLiteral("Code: ") + Decimal(pieces.first) + QLatin1Char(' ') + pieces.second;
}

QString resultLine(const QString& shownResult) { return QLatin1String("Result: ") + shownResult; }

// libcurl 8.6 and later: a request head, reply status line or header line
// too large, which libcurl 7.88 reports as out of memory. Its number, as
// libcurl 7.88's headers do not name it.
const int curleTooLarge = 100;

// A transfer's code as libcurl 7.88 gives it, whichever libcurl runs: the
// records of a device must not change with the release of the machine.
CURLcode sameOnEveryLibcurl(void* curl, CURLcode code, long status)
{
    if (static_cast<int>(code) == curleTooLarge) code = CURLE_OUT_OF_MEMORY;
    if (code == CURLE_OUT_OF_MEMORY) {
        // Out of memory once the request went out is what libcurl 7.88 makes
        // of a reply it cannot take in (a reply or header line over 100 KB):
        // the request reached the server, so it must not be repeated.
        long sent = 0;
        if (status <= 0) curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
        if (status > 0 || sent > 0) return CURLE_RECV_ERROR;
    } else if (code == CURLE_FILESIZE_EXCEEDED) {
        // libcurl 8.4 and later end a reply that declared no size at the size
        // limit themselves; libcurl 7.88 leaves that to the write callback.
        curl_off_t received = 0;
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
        if (received > 0) return CURLE_WRITE_ERROR;
    }
    return code;
}

}  // namespace

namespace rest_api_detail {

TransferSettings transferSettings(DeviceInstancePlugin* device)
{
    TransferSettings settings;
    settings.connectTimeout = connectTimeoutSeconds(setting(device, DeviceSetting::Timeout));
    const QString username = setting(device, DeviceSetting::Username);
    settings.basicAuth = !username.isEmpty();
    if (settings.basicAuth) {
        settings.username = username.toLocal8Bit();
        settings.password = setting(device, DeviceSetting::Password).toLocal8Bit();
    }
    return settings;
}

}  // namespace rest_api_detail

// The texts by value: the signature is the host's.
int REST_API::writeReadToServer(DeviceInstancePlugin* device, ItemInstancePlugin* item,
                                // NOLINTNEXTLINE(performance-unnecessary-value-param)
                                QString body, QString headers, bool json, QString* result,
                                void* curl, QString* response)
{
    rest_api_detail::CycleMemo* lent = rest_api_detail::lentMemo(curl);
    std::optional<rest_api_detail::CycleMemo> own;
    rest_api_detail::CycleMemo& memo = lent ? *lent : own.emplace();
    const rest_api_detail::ItemSettings& itemSettings = rest_api_detail::itemSettings(memo, item);
    const int type = settingNumber(itemSettings(ItemSetting::Type));
    const rest_api_detail::Address& address = rest_api_detail::endpointAddress(memo, device, item);
    const QString& shownBody = memo.shownBody.get(body, rest_api_detail::withoutLineFeeds);
    writeLogDebug(memo.requestLine.get({address.shown, item->name, type, shownBody}, requestLine));

    int exchangeResult = 0;
    QString shownResult;
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, address.bytes.constData());
        // Back to a bodiless request, so that nothing of an earlier request's
        // body on this handle goes out with this one.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, methodWord(type));
        std::string buffer;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite_CallbackFunc_StdString);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);

        const rest_api_detail::TransferSettings& settings =
            memo.transfer.get(device, rest_api_detail::transferSettings);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.connectTimeout);
        if (settings.basicAuth) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, settings.username.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.password.constData());
        }

        const QByteArray& bytes =
            memo.body.get({body, settingNumber(itemSettings(ItemSetting::Encoding))}, encodedBody);
        if (!body.isEmpty() && body != QLatin1String(" ")) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes.constData());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bytes.size()));
        }

        HeaderList headerList(curl);
        // The headers are attached first: one that cannot go out ends the
        // exchange as a failed append, whatever the URL holds.
        const bool attached =
            rest_api_detail::appendHeaders(*this, curl, headerList.list, headers, json, memo);
        CURLcode code = CURLE_OUT_OF_MEMORY;  // a header line that could not be added
        long status = 0;
        if (attached && address.holdsNul) {
            // libcurl takes the URL as a C string: it would go to what stands
            // before the U+0000, another host or path than the log shows.
            code = CURLE_URL_MALFORMAT;
        } else if (attached) {
            code = curl_easy_perform(curl);
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            // libcurl 7 takes a sign after "HTTP/2 ", and reads digits beyond an
            // int as -1: no status it could read, which a negative exchange
            // result would misreport as a libcurl error.
            status = std::max(status, 0L);
            code = sameOnEveryLibcurl(curl, code, status);
        }
        exchangeResult = static_cast<int>(status);

        *response = rest_api_detail::responseText(std::move(buffer));
        // Read once for the reply line, the result line and the cycle's.
        memo.shownResponse = rest_api_detail::logText(*response);
        const QString& shownHeaders =
            memo.shownHeaders.get(headers, rest_api_detail::redactHeaderText);
        writeLogDebug(memo.replyLine.get(
            {status, memo.shownResponse,
             memo.replyLineEnd.get({shownBody, shownHeaders, address.shown}, replyLineEnd)},
            replyLine));
        if (code != CURLE_OK) {
            const QString error = QString::fromUtf8(curl_easy_strerror(code));
            writeLogError(QStringLiteral("Curl error REST API: ") + error +
                          QStringLiteral(". curl res: ") + Decimal(code));
            *result = shownResult = error;
            exchangeResult = -static_cast<int>(code);
        } else {
            *result = memo.resultText.get({exchangeResult, *response}, resultText);
            // Nothing escaped (the usual case): the shown reply is the reply.
            shownResult = memo.shownResponse.constData() == response->constData()
                              ? *result
                              : resultText({exchangeResult, memo.shownResponse});
        }
    } else {
        shownResult = rest_api_detail::logText(*result);
    }

    writeLogDebug(memo.resultLine.get(shownResult, resultLine));
    return exchangeResult;
}
