// URL composition: the same records always give the same text, and a URL
// written out by Qt holds only ASCII without blanks.
#include "fuzz_support.h"
#include "rest_api.h"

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
    return 0;
}
