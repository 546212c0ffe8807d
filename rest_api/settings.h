// The settings a user configures, as the rest of the plugin reads them. The
// keys are the settings table's own (settings.cpp), so a key is written once.
#pragma once

#include "virel_records.h"

#include <QString>

namespace rest_api_detail {

// In the order of the item and device settings tables.
enum class ItemSetting { Endpoint, Header, Body, Encoding, Type };
enum class DeviceSetting { Timeout, DefaultHeaders, Username, Password };

const QString& settingKey(ItemSetting setting);
const QString& settingKey(DeviceSetting setting);

// The key of a data item's value in its `values`.
const QString& valueKey();

// A record's setting by the host's inserting lookup: a key the record lacks
// is added with an empty text, as the host expects to find it afterwards.
inline QString& setting(ItemInstancePlugin* item, ItemSetting key)
{
    return item->settings[settingKey(key)];
}
inline QString& setting(DeviceInstancePlugin* device, DeviceSetting key)
{
    return device->settings[settingKey(key)];
}
inline QString& value(DataItem& dataItem) { return dataItem.values[valueKey()]; }

}  // namespace rest_api_detail
