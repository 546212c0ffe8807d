// The settings a user configures, as the rest of the plugin reads them. The
// keys are the settings table's own (settings.cpp), so a key is written once.
#pragma once

#include "virel_records.h"

#include <QString>

#include <array>

namespace rest_api_detail {

// In the order of the item and device settings tables.
enum class ItemSetting { Endpoint, Header, Body, Encoding, Type };
enum class DeviceSetting { Timeout, DefaultHeaders, Username, Password };

const QString& settingKey(ItemSetting setting);
const QString& settingKey(DeviceSetting setting);

// The key of a data item's value in its `values`.
const QString& valueKey();

// The host's inserting lookup: a key the map lacks is added with an empty
// text, as the host expects to find it afterwards. A key it has is read
// without a write, so that a map the host shares is not copied to be read.
inline QString insertingLookup(QMap<QString, QString>& map, const QString& key)
{
    const QMap<QString, QString>& shared = map;
    const auto found = shared.constFind(key);
    return found != shared.constEnd() ? *found : map[key];
}

inline QString setting(ItemInstancePlugin* item, ItemSetting key)
{
    return insertingLookup(item->settings, settingKey(key));
}

// An item's settings, read in one walk over its map: five lookups one at a
// time cost some twenty key comparisons. A setting the map lacks is left to
// the inserting lookup, made where the setting is used, as before.
class ItemSettings {
public:
    explicit ItemSettings(ItemInstancePlugin* item = nullptr);
    // `item`'s settings: these, where `item` shares their map, as a host's
    // copies of one record do (the same map holds the same settings), else
    // read anew.
    ItemSettings of(ItemInstancePlugin* item) const;

    QString operator()(ItemSetting key) const
    {
        const auto index = static_cast<size_t>(key);
        return (found_ >> index & 1U) != 0 ? values_[index] : setting(item_, key);
    }

private:
    ItemInstancePlugin* item_;
    SettingsMap map_;  // the map read, held to know it again
    std::array<QString, 5> values_;
    unsigned found_ = 0;  // a bit per ItemSetting
};
inline QString setting(DeviceInstancePlugin* device, DeviceSetting key)
{
    return insertingLookup(device->settings, settingKey(key));
}
// A data item's value, and the one it gets.
inline QString value(DataItem& dataItem) { return insertingLookup(dataItem.values, valueKey()); }
inline void setValue(DataItem& dataItem, const QString& text)
{
    dataItem.values[valueKey()] = text;
}

}  // namespace rest_api_detail
