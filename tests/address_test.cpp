// Composing an item's URL from the device address and the endpoint.
#include "address.h"
#include "redaction.h"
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
        {"h/x y", "", "h/x y"},  // no scheme: unescaped
        {"", "/data", "/data"},  // bare path, kept as trimmed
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

TEST(EndpointAddress, PasswordMaskedForTheLog)
{
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"http://bob:PW@host/x", "http://bob:[redacted]@host/x"},
        {"https://bob:PW@host:8443", "https://bob:[redacted]@host:8443"},
        {"http://a:b:c@d@host/", "http://a:[redacted]@host/"},  // the last "@" ends it
        {"bob:PW@host/x", "bob:[redacted]@host/x"},             // no scheme, as libcurl reads it
        {"http://u:p@host?q=a:b@c", "http://u:[redacted]@host?q=a:b@c"},
        {"http://bob@host/x", "http://bob@host/x"},            // no password
        {"http://bob:@host/x", "http://bob:@host/x"},          // an empty one
        {"http://host:8080/a:b@c", "http://host:8080/a:b@c"},  // "@" in the path
        {"http://host/#a:b@c", "http://host/#a:b@c"},
        {"http://bob:PW@host#f", "http://bob:[redacted]@host#f"},
        {"/a:b@c", "/a:b@c"},
        {"", ""},
        // Where libcurl's own parser finds a password, whatever "://" says.
        {"http:/bob:PW@host/x", "http:/bob:[redacted]@host/x"},
        {"http:///bob:PW@host/x", "http:///bob:[redacted]@host/x"},
        {"bob:PW@host/x?u=http://a:b@c/", "bob:[redacted]@host/x?u=http://a:b@c/"},
        {"http://:PW@host/", "http://:[redacted]@host/"},
        {"http://b%40b:P%3AW@host/", "http://b%40b:[redacted]@host/"},
        // Credential-named query parameters, up to the fragment.
        {"http://h/x?access_token=T&page=2", "http://h/x?access_token=[redacted]&page=2"},
        {"http://h/?page=1&Api_Key=K", "http://h/?page=1&Api_Key=[redacted]"},
        {"http://h/?sig=1&x-signature=S&flag&token",
         "http://h/?sig=1&x-signature=[redacted]&flag&token"},
        {"http://h/?password=a=b&keyboard=1", "http://h/?password=[redacted]&keyboard=1"},
        {"http://h/?key=#token=F", "http://h/?key=[redacted]#token=F"},
        {"http://u:p@h/?secret=S", "http://u:[redacted]@h/?secret=[redacted]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rest_api_detail::maskedAddress(QString::fromUtf8(c.address)).toStdString(),
                  c.shown)
            << c.address;
}
