// The settings a user configures per item and per device, and init, which
// declares them to the host.
#include "settings.h"

#include "no_throw.h"
#include "rest_api.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>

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
    {"body",
     DatabaseColumnStructure::Text,
     "",
     "e.g. {\"message\": \"Hello from Virel Connect\", \"identifier\": \"virel_connect_1234\"}",
     {}},
    {"encoding",
     DatabaseColumnStructure::Number,
     "2",
     "Select encoding of the body",
     {{"Auto", "2"}, {"None", "0"}, {"URL encode", "1"}}},
    {"type",
     DatabaseColumnStructure::Number,
     "0",
     "",
     {{"POST", "0"}, {"GET", "1"}, {"PUT", "2"}, {"DELETE", "3"}}},
};

const Setting deviceSettings[] = {
    {"timeout", DatabaseColumnStructure::Number, "10", "Connection timeout in seconds", {}},
    {"default_headers", DatabaseColumnStructure::Text, "", headerSample, {}},
    {"username", DatabaseColumnStructure::Text, "", "Username if Basic Auth is used", {}},
    {"password", DatabaseColumnStructure::Text, "", "Password if Basic Auth is used", {}},
};

// The keys as texts of their own (not literals in the library's memory): the
// host's maps keep the keys that lookups add, also after the library is
// unloaded.
template <size_t N>
std::array<QString, N> keysOf(const Setting (&table)[N])
{
    std::array<QString, N> keys;
    for (size_t i = 0; i < N; ++i) keys[i] = QString::fromUtf8(table[i].key);
    return keys;
}

const auto itemKeys = keysOf(itemSettings);
const auto deviceKeys = keysOf(deviceSettings);
const QString dataItemValueKey = QString::fromUtf8("value");

// The item settings in the order of their keys, as a map holds them.
const auto itemKeyOrder = [] {
    std::array<size_t, std::size(itemSettings)> order{};
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [](size_t a, size_t b) { return itemKeys[a] < itemKeys[b]; });
    return order;
}();
static_assert(std::size(itemSettings) ==
                  static_cast<size_t>(rest_api_detail::ItemSetting::Type) + 1,
              "one item setting per ItemSetting");
static_assert(std::size(deviceSettings) ==
                  static_cast<size_t>(rest_api_detail::DeviceSetting::Password) + 1,
              "one device setting per DeviceSetting");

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

// What the host expects in the declaration besides the settings; their
// meaning is the host's own.
const unsigned int declarationNumber = 14;
const bool declarationFlag1 = false;
const bool declarationFlag2 = false;
const bool declarationFlag3 = true;
const unsigned int declarationNumber2 = 180;

}  // namespace

namespace rest_api_detail {

const QString& settingKey(ItemSetting setting) { return itemKeys[static_cast<size_t>(setting)]; }
const QString& settingKey(DeviceSetting setting)
{
    return deviceKeys[static_cast<size_t>(setting)];
}
const QString& valueKey() { return dataItemValueKey; }

ItemSettings ItemSettings::of(ItemInstancePlugin* item) const
{
    ItemSettings settings = map_.isSharedWith(item->settings) ? *this : ItemSettings(item);
    settings.item_ = item;  // one object returned: no copy on the way out
    return settings;
}

ItemSettings::ItemSettings(ItemInstancePlugin* item) : item_(item)
{
    if (!item) return;
    map_ = item->settings;
    // Both go in the order of the keys: each step takes one comparison.
    const SettingsMap& map = item->settings;
    size_t next = 0;
    for (auto entry = map.constBegin(); entry != map.constEnd() && next < itemKeyOrder.size();) {
        const int order = entry.key().compare(itemKeys[itemKeyOrder[next]]);
        if (order > 0) {
            ++next;  // the map lacks this one
            continue;
        }
        if (order == 0) {
            values_[itemKeyOrder[next]] = entry.value();
            found_ |= 1U << itemKeyOrder[next];
            ++next;
        }
        ++entry;
    }
}

}  // namespace rest_api_detail

bool REST_API::init()
{
    bool declared = true;
    try {
        const QList<DatabaseColumnStructure> none;
        pluginInterface.initPlugin(QString::fromLatin1("rest_api"), declarationNumber, none,
                                   declare(itemSettings), declare(deviceSettings), none,
                                   declarationFlag1, declarationFlag2, declarationFlag3,
                                   declarationNumber2);
    } catch (...) {
        rest_api_detail::passForeignExceptions();
        declared = false;
        rest_api_detail::reportQuietly([this] {
            writeLogError(QString::fromLatin1("Declaring the settings ran out of memory"));
        });
    }
    debugLog = Logger::level == 0;
    curl_global_init(CURL_GLOBAL_ALL);
    return declared;
}
