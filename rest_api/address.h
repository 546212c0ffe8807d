// Endpoint addresses as requests use them.
#pragma once

#include <QString>

namespace rest_api_detail {

// The URL of a device's base address joined with an item's endpoint path.
QString composeAddress(const QString& address, const QString& endpoint);

}  // namespace rest_api_detail
