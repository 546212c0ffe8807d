// The JSON verdict: only objects and arrays are JSON, white space around
// them does not matter.
#include "fuzz_support.h"
#include "rest_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    const bool json = REST_API::isJson(text);
    if (json) {
        const QString trimmed = text.trimmed();
        FUZZ_CHECK(trimmed.startsWith('{') || trimmed.startsWith('['));
        FUZZ_CHECK(REST_API::isJson(QStringLiteral(" \n") + text + QStringLiteral("\r\t")));
    }
    return 0;
}
