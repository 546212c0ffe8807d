// One exchange at a time against the test's server, on one transfer handle.
#pragma once

#include "plugin_fixture.h"

struct Outcome {
    int code = 0;
    QString result;
    QString response;
};

class ExchangeTest : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        api->initCurl(curl);
        device.address = q(server.url()) + "/";
        item.name = "item";
    }
    void TearDown() override
    {
        curl_easy_cleanup(curl);
        PluginTest::TearDown();
    }

    // Each run uses the fixture's one handle, device and item, so a change a test makes to them
    // applies to the runs that follow. The JSON flag is worked out from the body itself.
    Outcome run(const QString& body, const QString& headers = QString())
    {
        Outcome o;
        o.code = api->writeReadToServer(&device, &item, body, headers, REST_API::isJson(body),
                                        &o.result, curl, &o.response);
        return o;
    }

    // Returns a copy of the newest request, or an empty Request if the server got none, so check
    // the count where that difference matters.
    test_server::Request last() const
    {
        const auto all = server.requests();
        return all.empty() ? test_server::Request() : all.back();
    }

    test_server::HttpServer server;
    void* curl = nullptr;
    DeviceInstancePlugin device{};
    ItemInstancePlugin item{};
};
