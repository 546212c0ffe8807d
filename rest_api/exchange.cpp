// One request/response exchange for one data item, and its log lines.
#include "address.h"
#include "cycle_memo.h"
#include "headers.h"
#include "numbers.h"
#include "redaction.h"
#include "reply.h"
#include "rest_api.h"
#include "settings.h"

#include <curl/curl.h>

namespace {

using rest_api_detail::Decimal;
using rest_api_detail::DeviceSetting;
using rest_api_detail::ItemSetting;
using rest_api_detail::setting;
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

QByteArray bodyBytes(rest_api_detail::CycleMemo* memo, const QString& body, int encoding)
{
    return memo ? memo->body.get({body, encoding}, encodedBody) : encodedBody({body, encoding});
}

QByteArray urlBytes(rest_api_detail::CycleMemo* memo, const QString& url)
{
    const auto utf8 = [](const QString& text) { return text.toUtf8(); };
    return memo ? memo->urlBytes.get(url, utf8) : utf8(url);
}

QString shownHeaderText(rest_api_detail::CycleMemo* memo, const QString& headers)
{
    return memo ? memo->shownHeaders.get(headers, rest_api_detail::redactHeaderText)
                : rest_api_detail::redactHeaderText(headers);
}

}  // namespace

int REST_API::writeReadToServer(DeviceInstancePlugin* device, ItemInstancePlugin* item,
                                QString body, QString headers, bool json, QString* result,
                                void* curl, QString* response)
{
    rest_api_detail::CycleMemo* memo = rest_api_detail::lentMemo(curl);
    const int type = settingNumber(setting(item, ItemSetting::Type));
    const QString url = rest_api_detail::endpointAddress(memo, device, item);
    const QString shownUrl = rest_api_detail::maskedAddress(url);
    const QString shownBody = rest_api_detail::withoutLineFeeds(body);
    writeLogDebug(QStringLiteral("Writing/Reading REST API ") + shownUrl +
                  QStringLiteral(". Item: ") + item->name + QStringLiteral(". Type: ") +
                  Decimal(type) + QStringLiteral(" Post: ") + shownBody);

    int exchangeResult = 0;
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, urlBytes(memo, url).constData());
        // Back to a bodiless request, so that nothing of an earlier request's
        // body on this handle goes out with this one.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, methodWord(type));
        std::string buffer;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite_CallbackFunc_StdString);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);

        const long timeout = settingNumber(setting(device, DeviceSetting::Timeout));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout < 1 ? 10L : timeout);
        const QString username = setting(device, DeviceSetting::Username);
        if (!username.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, username.toLocal8Bit().constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD,
                             setting(device, DeviceSetting::Password).toLocal8Bit().constData());
        }

        const QByteArray bytes =
            bodyBytes(memo, body, settingNumber(setting(item, ItemSetting::Encoding)));
        if (!body.isEmpty() && body != QLatin1String(" ")) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes.constData());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bytes.size()));
        }

        HeaderList headerList(curl);
        CURLcode code = CURLE_OUT_OF_MEMORY;  // a header line that could not be added
        long status = 0;
        if (addHeaders(curl, headerList.list, headers, json)) {
            code = curl_easy_perform(curl);
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        }
        // Out of memory once the server has answered is what libcurl 7.88
        // makes of a reply it cannot take in (a header line over 100 KB):
        // the request reached the server, so it must not be repeated.
        if (code == CURLE_OUT_OF_MEMORY && status > 0) code = CURLE_RECV_ERROR;
        exchangeResult = static_cast<int>(status);

        *response = rest_api_detail::responseText(std::move(buffer));
        writeLogDebug(QStringLiteral("REST API response: (") + Decimal(status) +
                      QStringLiteral(") ") + *response + QStringLiteral(" POST: ") + shownBody +
                      QStringLiteral(" Headers: ") + shownHeaderText(memo, headers) +
                      QStringLiteral(" URL: ") + shownUrl);
        if (code != CURLE_OK) {
            const QString error = QString::fromUtf8(curl_easy_strerror(code));
            writeLogError(QStringLiteral("Curl error REST API: ") + error +
                          QStringLiteral(". curl res: ") + Decimal(code));
            *result = error;
            exchangeResult = -static_cast<int>(code);
        } else {
            *result = QStringLiteral("Code: ") + Decimal(exchangeResult) +
                      QLatin1Char(' ') + *response;
        }
    }

    writeLogDebug(QStringLiteral("Result: ") + *result);
    return exchangeResult;
}
