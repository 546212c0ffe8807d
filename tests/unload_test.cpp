// A host that reloads its plugins: after write and read cycles the library
// unloads for real (nothing of a cycle keeps it mapped), the records the
// cycles wrote stay readable without it, and it loads again cleanly.
#include "http_server.h"
#include "rest_api.h"
#include "virel_stand_in.h"

#include <gtest/gtest.h>

#include <QPluginLoader>

#include <dlfcn.h>

namespace {

const char pluginPath[] = REST_API_PLUGIN_PATH;

bool libraryIsMapped()
{
    void* handle = dlopen(pluginPath, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

LogList batch(const test_server::HttpServer& server)
{
    LogList list;
    list.device.address = QString::fromStdString(server.url()) + "/";
    list.device.settings["default_headers"] = "{X-Site: north}{Authorization: Bearer t}";
    for (const char* endpoint : {"ok", "ok", "missing"}) {
        DataItem d;
        d.item.name = endpoint;
        d.item.settings["endpoint"] = endpoint;  // every other setting is added by the lookups
        d.values["value"] = "{\"v\": 1}";
        list.items.append(d);
    }
    return list;
}

}  // namespace

TEST(PluginUnload, UnloadsAfterCyclesAndLoadsAgain)
{
    virel_stand_in::setEcho(false);
    test_server::HttpServer server;
    server.route("/ok", {200, "stored"});
    server.route("/missing", {404, "no"});
    EXPECT_FALSE(libraryIsMapped());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        LogList kept = batch(server);
        {
            QPluginLoader loader(QString::fromUtf8(pluginPath));
            // Qt keeps a plugin loaded unless the hint is cleared.
            loader.setLoadHints(loader.loadHints() & ~QLibrary::PreventUnloadHint);
            ASSERT_TRUE(loader.load()) << loader.errorString().toStdString();
            auto* plugin = qobject_cast<VirelInterface*>(loader.instance());
            ASSERT_NE(plugin, nullptr);
            EXPECT_TRUE(plugin->init());
            {
                LogList freed = batch(server);
                EXPECT_TRUE(plugin->writeData(&freed));
                EXPECT_TRUE(plugin->readData(&freed));
            }
            EXPECT_TRUE(plugin->writeData(&kept));
            EXPECT_TRUE(plugin->stopPlugin());
            EXPECT_TRUE(libraryIsMapped());
            ASSERT_TRUE(loader.unload()) << loader.errorString().toStdString();
        }
        EXPECT_FALSE(libraryIsMapped());

        // What the cycle wrote, the keys it added included, is the host's own.
        EXPECT_EQ(kept.items[0].values["value"], "stored");
        EXPECT_EQ(kept.items[1].item.settings.keys(),
                  QStringList({"body", "encoding", "endpoint", "header", "type"}));
        EXPECT_EQ(kept.device.settings.keys(),
                  QStringList({"default_headers", "timeout", "username"}));
        virel_stand_in::clearLog();  // the log lines too are texts the plugin made
    }
}
