// One request/response exchange for one data item, and its log lines.
#include "headers.h"
#include "last_call.h"
#include "numbers.h"
#include "reply.h"
#include "rest_api.h"

#include <curl/curl.h>

namespace {

using rest_api_detail::Decimal;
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
struct HeaderList {
    void* curl;
    curl_slist* list = nullptr;
    ~HeaderList()
    {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(list);
    }
};

QByteArray bodyBytes(const QString& body, int encoding)
{
    thread_local rest_api_detail::LastCall<std::pair<QString, int>, QByteArray> last;
    return last.get({body, encoding}, [](const std::pair<QString, int>& text) {
        const bool form = text.second == 1 ||
                          (text.second == 2 && REST_API::isUrlEncodedForm(text.first));
        return rest_api_detail::encodeRequestBody(
            form ? REST_API::decodeUrlEncodedForm(text.first) : text.first);
    });
}

QByteArray urlBytes(const QString& url)
{
    thread_local rest_api_detail::LastCall<QString, QByteArray> last;
    return last.get(url, [](const QString& text) { return text.toUtf8(); });
}

}  // namespace

int REST_API::writeReadToServer(DeviceInstancePlugin* device, ItemInstancePlugin* item,
                                QString body, QString headers, bool json, QString* result,
                                void* curl, QString* response)
{
    const int type = settingNumber(item->settings[QStringLiteral("type")]);
    const QString url = generateEndpointAddress(device, item);
    const QString shownBody = rest_api_detail::withoutLineFeeds(body);
    writeLogDebug(QStringLiteral("Writing/Reading REST API ") + url + QStringLiteral(". Item: ") +
                  item->name + QStringLiteral(". Type: ") + Decimal(type) +
                  QStringLiteral(" Post: ") + shownBody);

    int exchangeResult = 0;
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, urlBytes(url).constData());
        // Back to a bodiless request, so that nothing of an earlier request's
        // body on this handle goes out with this one.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, methodWord(type));
        std::string buffer;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite_CallbackFunc_StdString);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);

        const long timeout = settingNumber(device->settings[QStringLiteral("timeout")]);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout < 1 ? 10L : timeout);
        const QString username = device->settings[QStringLiteral("username")];
        if (!username.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, username.toLocal8Bit().constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD,
                             device->settings[QStringLiteral("password")].toLocal8Bit().constData());
        }

        const QByteArray bytes =
            bodyBytes(body, settingNumber(item->settings[QStringLiteral("encoding")]));
        if (!body.isEmpty() && body != QLatin1String(" ")) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes.constData());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bytes.size()));
        }

        HeaderList headerList{curl};
        CURLcode code = CURLE_OUT_OF_MEMORY;  // a header line that could not be added
        long status = 0;
        if (addHeaders(curl, headerList.list, headers, json)) {
            code = curl_easy_perform(curl);
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        }
        exchangeResult = static_cast<int>(status);

        *response = rest_api_detail::responseText(buffer);
        writeLogDebug(QStringLiteral("REST API response: (") + Decimal(status) +
                      QStringLiteral(") ") + *response + QStringLiteral(" POST: ") + shownBody +
                      QStringLiteral(" Headers: ") + rest_api_detail::redactHeaderText(headers) +
                      QStringLiteral(" URL: ") + url);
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
