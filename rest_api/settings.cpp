// The settings a user configures per item and per device, and init, which
// declares them to the host.
#include "rest_api.h"

#include <curl/curl.h>

#include <initializer_list>

namespace {

struct Choice {
    const char* label;
    const char* value;
};

struct Setting {
    const char* key;
    DatabaseColumnStructure::DataType type;
    const char* defaultValue;
    const char* description;
    std::initializer_list<Choice> choices;
};

const char headerSample[] =
    "e.g. {Accept-Language: en-US}{X-Request-ID: 123e4567-e89b-12d3-a456-426614174000}";

const Setting itemSettings[] = {
    {"endpoint", DatabaseColumnStructure::Text, "", "e.g. /data/ingest/24/", {}},
    {"header", DatabaseColumnStructure::Text, "", headerSample, {}},
    {"body", DatabaseColumnStructure::Text, "",
     "e.g. {\"message\": \"Hello from Virel Connect\", \"identifier\": \"virel_connect_1234\"}",
     {}},
    {"encoding", DatabaseColumnStructure::Number, "2", "Select encoding of the body",
     {{"Auto", "2"}, {"None", "0"}, {"URL encode", "1"}}},
    {"type", DatabaseColumnStructure::Number, "0", "",
     {{"POST", "0"}, {"GET", "1"}, {"PUT", "2"}, {"DELETE", "3"}}},
};

const Setting deviceSettings[] = {
    {"timeout", DatabaseColumnStructure::Number, "10", "Connection timeout in seconds", {}},
    {"default_headers", DatabaseColumnStructure::Text, "", headerSample, {}},
    {"username", DatabaseColumnStructure::Text, "", "Username if Basic Auth is used", {}},
    {"password", DatabaseColumnStructure::Text, "", "Password if Basic Auth is used", {}},
};

template <size_t N>
QList<DatabaseColumnStructure> declare(const Setting (&table)[N])
{
    QList<DatabaseColumnStructure> list;
    for (const Setting& setting : table) {
        DatabaseColumnStructure column(QString::fromUtf8(setting.key), setting.type, 0,
                                       QString::fromUtf8(setting.defaultValue),
                                       QString::fromUtf8(setting.description));
        for (const Choice& choice : setting.choices) {
            column.insertSelectionValues(QString::fromUtf8(choice.label),
                                         QString::fromUtf8(choice.value));
        }
        list.append(column);
    }
    return list;
}

}  // namespace

bool REST_API::init()
{
    const QList<DatabaseColumnStructure> none;
    pluginInterface.initPlugin(QStringLiteral("rest_api"), 14, none, declare(itemSettings),
                               declare(deviceSettings), none, false, false, true, 180);
    debugLog = Logger::level == 0;
    curl_global_init(CURL_GLOBAL_ALL);
    return true;
}
