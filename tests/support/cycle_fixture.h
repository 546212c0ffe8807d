// Whole batches through the plugin against the test's server.
#pragma once

#include "plugin_fixture.h"

class CycleTest : public PluginTest {
protected:
    QString address() const { return q(server.url()) + "/"; }

    // A batch of data items named "item0", "item1", ... for the endpoints.
    LogList batch(const QStringList& endpoints, const QString& value = QString())
    {
        QList<BatchItem> items;
        for (int i = 0; i < endpoints.size(); ++i) {
            BatchItem b;
            b.name = "item" + QString::number(i);
            b.endpoint = endpoints[i];
            b.value = value;
            items << b;
        }
        return makeBatch(address(), items);
    }

    static QString deadAddress();

    test_server::HttpServer server;
};
