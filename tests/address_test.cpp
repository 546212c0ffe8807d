// Composing an item's URL from the device address and the endpoint.
#include "rest_api.h"

#include <gtest/gtest.h>

TEST(EndpointAddress, JoinsTrimsAndEncodes)
{
    const struct {
        const char* address;
        const char* endpoint;
        const char* url;
    } cases[] = {
        {"http://h/", "/data/ingest/24/", "http://h/data/ingest/24/"},
        {"http://h/", "data", "http://h/data"},
        {"http://h", "/data", "http://h/data"},
        {"http://h", "data", "http://h/data"},
        {"http://h//", "/data", "http://h//data"},  // only one slash is dropped
        {"http://h", "?q=1", "http://h/?q=1"},
        {"  http://h \t", "data\r\n", "http://h/data"},
        {"http://h/", "", "http://h/"},
        {" http://h/x y ", "", "http://h/x%20y"},
        {"http://h", "a b", "http://h/a%20b"},
        {"http://h", "grün", "http://h/gr%C3%BCn"},
        {"h/x y", "", "h/x y"},            // no scheme: unescaped
        {"", "/data", "/data"},            // bare path, kept as trimmed
        {"", "data x", "data x"},
        {"", "", ""},
        {"http://[::1", "x", "http://[::1/x"},  // not a valid URL: the joined text
    };
    for (const auto& c : cases) {
        DeviceInstancePlugin device;
        device.address = QString::fromUtf8(c.address);
        ItemInstancePlugin item;
        item.settings["endpoint"] = QString::fromUtf8(c.endpoint);
        EXPECT_EQ(REST_API::generateEndpointAddress(&device, &item).toStdString(), c.url)
            << "address '" << c.address << "', endpoint '" << c.endpoint << "'";
        EXPECT_EQ(REST_API::generateEndpointAddress(&device, &item).toStdString(), c.url);
    }
}

TEST(EndpointAddress, MissingEndpointIsAddedEmpty)
{
    DeviceInstancePlugin device;
    device.address = "http://h/";
    ItemInstancePlugin item;
    EXPECT_EQ(REST_API::generateEndpointAddress(&device, &item), "http://h/");
    EXPECT_EQ(item.settings.keys(), QStringList{"endpoint"});
    EXPECT_TRUE(device.settings.isEmpty());
}
