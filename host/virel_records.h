// The records that the Virel Connect host shares with its plugins.
//
// The host binds to these by layout: field order, types and widths must stay
// exactly as they are. Scalars the host leaves unset start at zero here, so
// that copying a fresh record never reads an indeterminate value.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>

using SettingsMap = QMap<QString, QString>;

struct DatabaseColumnStructure {
    // Codes of the setting data types this plugin declares.
    enum DataType { Number = 0, Text = 2 };

    struct SelectionValue {
        QString text1;  // label
        QString text2;  // value text
    };

    // Defined by the host library.
    DatabaseColumnStructure(QString key, DataType type, int number, QString defaultValue,
                            QString description);
    void insertSelectionValues(QString label, QString value);

    QList<SelectionValue> selectionValues;
    QString text1;   // key
    qint32 number1;  // data type code
    QString text2;   // default value
    QString text3;   // description
    qint32 number2;  // the int argument
    unsigned char plainBlock[104];
};

struct FileInstancePlugin {
    qint32 number1 = 0;
    QString text1;
    QString text2;
    qint32 number2 = 0;
    QString text3;
    SettingsMap map1;
};

struct Mapping {
    qint32 number1, number2, number3, number4, number5, number6, number7, number8, number9,
        number10;
    QString lastError;
    QString text1;
    SettingsMap map1;
    bool flag1 = false, flag2 = false, flag3 = false, flag4 = false, flag5 = false;
    qint32 number11 = 0;
    quint64 word64 = 0;
};

struct ItemInstancePlugin {
    qint32 number1 = 0;
    QString text1;
    QString name;
    QString unit;
    QString text2;
    bool flag1 = false;
    qint32 number2 = 0;
    float real1 = 0.0f;
    bool flag2 = false;
    QString text3;
    qint32 number3 = 0;
    bool flag3 = false;
    float real2 = 0.0f;
    qint32 number4 = 0;
    float real3 = 0.0f;
    QString text4;
    qint32 number5 = 0;
    QVector<QString> textVector;
    qint32 number6 = 0;
    qint32 number7 = 0;
    qint32 number8 = 0;
    qint32 number9 = 0;
    qint32 number10 = 0;
    qint32 number11 = 0;
    QString lastError;
    SettingsMap settings;
    QList<Mapping> mappings;
};

struct DeviceInstancePlugin {
    qint32 number1 = 0;
    QString text1;
    QString text2;
    QString text3;
    qint32 number2 = 0;
    bool flag1 = false;
    qint32 number3 = 0;
    qint32 number4 = 0;
    QString address;
    qint32 number5 = 0;
    QString lastError;
    bool flag2 = false;
    bool flag3 = false;
    SettingsMap settings;
    QList<ItemInstancePlugin> items;
    QList<FileInstancePlugin> files;
};

struct PluginInstancePlugin {
    qint32 number1 = 0;
    QString text1, text2, text3, text4, text5;
    qint32 number2 = 0;
    bool flag1 = false;
    QList<DatabaseColumnStructure> columnList1, columnList2, columnList3, columnList4, columnList5,
        columnList6, columnList7, columnList8;
    QList<DeviceInstancePlugin> devices;
    QList<ItemInstancePlugin> items;
    QList<FileInstancePlugin> files;
    quint64 word64 = 0;
};

struct DataItem {
    SettingsMap values;
    QDateTime timestamp;
    ItemInstancePlugin item{};
    PluginInstancePlugin pluginInstance;
    ItemInstancePlugin linkedItem{};
    DeviceInstancePlugin linkedDevice{};
    qint32 number1 = -1;
    qint16 number2 = 0;
    qint32 number3 = 0;
    quint64 word64 = 0;
};

struct LogList {
    DeviceInstancePlugin device;
    PluginInstancePlugin pluginInstance;
    QList<DataItem> items;
};
