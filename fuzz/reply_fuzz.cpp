// The reply as it is stored: no line feed, nothing else lost from valid UTF-8.
#include "fuzz_support.h"
#include "reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const QString text = rest_api_detail::responseText(std::string(body));
    FUZZ_CHECK(!text.contains(QLatin1Char('\n')));
    const QString decoded = QString::fromUtf8(body.data(), static_cast<int>(body.size()));
    if (decoded.toUtf8() == QByteArray(body.data(), static_cast<int>(body.size())))
        FUZZ_CHECK(text == QString(decoded).remove(QLatin1Char('\n')));
    return 0;
}
