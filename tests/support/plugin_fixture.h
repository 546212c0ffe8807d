// Loads librest_api.so through Qt's plugin loader, as the host does, and
// gives each test the plugin with a clean host and libcurl boundary.
#pragma once

#include "curl_boundary.h"
#include "http_server.h"
#include "rest_api.h"
#include "virel_stand_in.h"

#include <gtest/gtest.h>

#include <QPluginLoader>
#include <QString>
#include <QStringList>

// Where the build put the plugin.
QString pluginPath();

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The plugin object as the host sees it, and as its class.
    VirelInterface* plugin = nullptr;
    REST_API* api = nullptr;

    // The texts of the log lines since SetUp, optionally of one level only.
    static QStringList logTexts();
    static QStringList logTexts(virel_stand_in::Level level);

    QPluginLoader loader{pluginPath()};
};

// A batch builder for the cycles' tests.
struct BatchItem {
    QString name = QStringLiteral("item");
    QString endpoint;
    QString value;
    QMap<QString, QString> settings;  // further item settings
};

LogList makeBatch(const QString& address, const QList<BatchItem>& items,
                  const QMap<QString, QString>& deviceSettings = {});

// A loopback port that nothing listens on.
int refusedPort();

QString q(const std::string& text);
std::string s(const QString& text);

// Readable texts in test failures.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QStringList& texts, std::ostream* out);
