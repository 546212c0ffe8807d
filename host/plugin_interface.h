// The host library's services as the plugin calls them. The plugin binds to
// libvirel.so.1 by these exact signatures (their mangled names).
#pragma once

#include "virel_records.h"

#include <QList>
#include <QString>

class PluginInterface {
public:
    PluginInterface();
    ~PluginInterface();

    // Declares the plugin and its settings to the host.
    bool initPlugin(QString name, unsigned int number, QList<DatabaseColumnStructure> list1,
                    QList<DatabaseColumnStructure> itemSettings,
                    QList<DatabaseColumnStructure> deviceSettings,
                    QList<DatabaseColumnStructure> list4, bool flag1, bool flag2, bool flag3,
                    unsigned int number2);

    // True when the host keeps a mapping for the data item; `mapping` then
    // designates the host's own record.
    bool getMapping(DataItem* dataItem, Mapping*& mapping);

    void logDebug(QString text);
    void logInfo(QString text);
    void logWarning(QString text);
    void logError(QString text);

#ifdef VIREL_STAND_IN_LARGER_PLUGIN_INTERFACE
    // A host whose record has fields this plugin does not know of: the test
    // of the runner's host check builds one.
    QString hostName = QStringLiteral("larger");
    qint64 hostCounters[4] = {1, 2, 3, 4};
#endif
};

class Logger {
public:
    static qint32 level;
};
