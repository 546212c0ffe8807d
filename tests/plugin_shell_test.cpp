// The plugin as the host's loader finds it: metadata, factory, casts, and the
// operations that do no transfer work.
#include "plugin_fixture.h"

#include <QJsonObject>
#include <QLibrary>

namespace {

using Factory = QObject* (*)();

Factory factory()
{
    QLibrary library(pluginPath());
    return reinterpret_cast<Factory>(library.resolve("qt_plugin_instance"));
}

}  // namespace

TEST(PluginMetadata, ReadableWithoutCreatingTheObject)
{
    QPluginLoader loader(pluginPath());
    const QJsonObject meta = loader.metaData();
    EXPECT_EQ(meta.value("IID").toString(), "com.brantmoor.Virel/1.0.7");
    EXPECT_EQ(meta.value("className").toString(), "REST_API");
    // Qt marks a plugin built without QT_NO_DEBUG (a Debug build) as a debug one.
#ifdef QT_NO_DEBUG
    EXPECT_FALSE(meta.value("debug").toBool());
#else
    EXPECT_TRUE(meta.value("debug").toBool());
#endif
    EXPECT_EQ(meta.value("version").toInt() >> 8, 0x050F);
    EXPECT_FALSE(meta.contains("MetaData"));
    EXPECT_FALSE(loader.isLoaded() && loader.instance() == nullptr);
}

TEST_F(PluginTest, FactoryKeepsOneObjectUntilItIsDeleted)
{
    Factory make = factory();
    ASSERT_NE(make, nullptr);
    QObject* first = make();
    EXPECT_EQ(make(), first);
    EXPECT_EQ(first, static_cast<QObject*>(api));

    REST_API::debugLog = true;
    delete first;
    virel_stand_in::clearDeclarations();
    QObject* fresh = make();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(qobject_cast<REST_API*>(fresh), nullptr);
    EXPECT_EQ(make(), fresh);
    EXPECT_TRUE(virel_stand_in::declarations().isEmpty());  // not initialised
    EXPECT_TRUE(REST_API::debugLog);                        // class-wide, kept from before
    REST_API::debugLog = false;
}

TEST_F(PluginTest, CastAnswersByExactName)
{
    QObject* object = loader.instance();
    const struct {
        const char* name;
        void* expected;
    } cases[] = {
        {"REST_API", api},
        {"VirelInterface", plugin},
        {"com.brantmoor.Virel/1.0.7", plugin},
        {"QObject", object},
        {"com.brantmoor.Virel/1.0.6", nullptr},
        {"com.brantmoor.Virel/1.0.70", nullptr},
        {"com.brantmoor.virel/1.0.7", nullptr},
        {"rest_api", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(object->qt_metacast(c.name), c.expected) << (c.name ? c.name : "null");
    EXPECT_NE(static_cast<void*>(plugin), static_cast<void*>(object));
}

TEST_F(PluginTest, EventAndLogCallbacksDoNothing)
{
    EXPECT_TRUE(plugin->getEventData(nullptr));
    EXPECT_TRUE(plugin->logCallback(nullptr));
    LogList list = makeBatch("http://127.0.0.1:1", {BatchItem{}});
    EXPECT_TRUE(plugin->getEventData(&list));
    EXPECT_TRUE(plugin->logCallback(&list));
    EXPECT_EQ(list.items[0].item.settings.size(), 1);  // no lookup added anything
    EXPECT_EQ(list.items[0].values.size(), 1);
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_EQ(curl_boundary::counts().easyInit, 0);
}

TEST_F(PluginTest, StopPluginLogsOnceAndReleasesLibcurl)
{
    for (int call = 1; call <= 2; ++call) {
        EXPECT_TRUE(plugin->stopPlugin());
        EXPECT_EQ(logTexts(virel_stand_in::Level::Info),
                  QStringList(QVector<QString>(call, QStringLiteral("Stopping plugin")).toList()));
        EXPECT_EQ(logTexts().size(), call);
        EXPECT_EQ(curl_boundary::counts().globalCleanup, call);
    }
}

TEST_F(PluginTest, ConstructionAloneLogsNothingAndCallsNoLibcurl)
{
    {
        REST_API object;
    }
    EXPECT_TRUE(logTexts().isEmpty());
    const curl_boundary::Counts c = curl_boundary::counts();
    EXPECT_EQ(c.globalInit + c.globalCleanup + c.easyInit + c.easyCleanup, 0);
}

TEST_F(PluginTest, LogForwardersPassTextsUnchanged)
{
    api->writeLogDebug(" d ");
    api->writeLogInfo("i");
    api->writeLogWarning("w\n");
    api->writeLogError("");
    const QList<virel_stand_in::LogLine> lines = virel_stand_in::logLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].level, virel_stand_in::Level::Debug);
    EXPECT_EQ(lines[0].text, " d ");
    EXPECT_EQ(lines[1].level, virel_stand_in::Level::Info);
    EXPECT_EQ(lines[2].level, virel_stand_in::Level::Warning);
    EXPECT_EQ(lines[2].text, "w\n");
    EXPECT_EQ(lines[3].level, virel_stand_in::Level::Error);
    EXPECT_EQ(lines[3].text, "");
}

// A host out of memory throws from its services: nothing of it reaches the
// host's caller. init says it could not declare; stopPlugin still releases
// libcurl.
TEST_F(PluginTest, HostOutOfMemoryStaysInsideInitAndStop)
{
    virel_stand_in::runOutOfMemoryAt(1);  // the declaration
    EXPECT_FALSE(plugin->init());
    EXPECT_EQ(logTexts(virel_stand_in::Level::Error),
              QStringList{"Declaring the settings ran out of memory"});
    EXPECT_EQ(curl_boundary::counts().globalInit, 1);

    virel_stand_in::runOutOfMemoryAt(1);  // the "Stopping plugin" line
    EXPECT_TRUE(plugin->stopPlugin());
    EXPECT_EQ(curl_boundary::counts().globalCleanup, 1);
}
