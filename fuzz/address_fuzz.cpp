// URL composition: the same records always give the same text, and a URL
// written out by Qt holds only ASCII without blanks. The log's mask: the
// password it hides is the one libcurl's own parser reads from the address.
#include "fuzz_support.h"
#include "redaction.h"
#include "rest_api.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The password CURLOPT_URL reads from `address`, or false when it cannot
// parse it.
bool libcurlPassword(const QString& address, QString& password)
{
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.toUtf8().constData(),
                             CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    char* text = nullptr;
    password.clear();
    if (curl_url_get(url.get(), CURLUPART_PASSWORD, &text, 0) == CURLUE_OK) {
        password = QString::fromUtf8(text);
        curl_free(text);
    }
    return true;
}

void checkMask(const QString& address)
{
    const QString masked = rest_api_detail::maskedAddress(address);
    FUZZ_CHECK(masked == rest_api_detail::maskedAddress(address));
    QString password;
    if (address.contains(QChar(0)) || !libcurlPassword(address, password)) return;
    const rest_api_detail::PasswordSpan span = rest_api_detail::passwordOf(address);
    FUZZ_CHECK(span.length == password.size());
    if (password.isEmpty()) return;
    // Exactly libcurl's password, between the user's ":" and the host's "@".
    FUZZ_CHECK(address.mid(span.start, span.length) == password);
    FUZZ_CHECK(address.at(span.start - 1) == QLatin1Char(':'));
    FUZZ_CHECK(address.at(span.start + span.length) == QLatin1Char('@'));
    FUZZ_CHECK(masked.startsWith(address.left(span.start) + QStringLiteral("[redacted]@")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzzText(data, size);
    const int cut = input.indexOf(QLatin1Char('\t'));
    DeviceInstancePlugin device;
    device.address = cut < 0 ? input : input.left(cut);
    ItemInstancePlugin item;
    item.settings["endpoint"] = cut < 0 ? QString() : input.mid(cut + 1);

    const QString url = REST_API::generateEndpointAddress(&device, &item);
    FUZZ_CHECK(url == REST_API::generateEndpointAddress(&device, &item));
    FUZZ_CHECK(item.settings.size() == 1);
    const QString address = device.address.trimmed();
    const QString endpoint = item.settings["endpoint"].trimmed();
    if (url.size() > address.size() + endpoint.size() + 1) {
        // Longer than the joined text: it was encoded.
        for (QChar c : url) FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() < 0x7f);
    }
    checkMask(device.address);
    checkMask(url);
    return 0;
}
