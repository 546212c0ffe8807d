// The REST API connector: the plugin interface the host drives and the
// plugin class that implements it.
#pragma once

#include "plugin_interface.h"
#include "virel_records.h"

#include <QByteArray>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QtPlugin>

#include <cstddef>
#include <string>

struct curl_slist;

class VirelInterface {
public:
    virtual ~VirelInterface() {}
    virtual bool init() = 0;
    virtual bool readData(LogList* list) = 0;
    virtual bool getEventData(LogList* list) = 0;
    virtual bool logCallback(LogList* list) = 0;
    virtual bool writeData(LogList* list) = 0;
    virtual bool stopPlugin() = 0;
};

#define VirelInterface_iid "com.brantmoor.Virel/1.0.7"
Q_DECLARE_INTERFACE(VirelInterface, VirelInterface_iid)

// libcurl's write callback: appends the reply body to the response buffer.
size_t CurlWrite_CallbackFunc_StdString(void* contents, size_t size, size_t nmemb,
                                        std::string* buffer);

namespace rest_api_detail {

// The bytes that go on the wire for a body text.
inline QByteArray encodeRequestBody(const QString& text) { return text.toUtf8(); }

}  // namespace rest_api_detail

class REST_API : public QObject, public VirelInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VirelInterface_iid)
    Q_INTERFACES(VirelInterface)

public:
    bool init() override;
    bool readData(LogList* list) override;
    bool getEventData(LogList* list) override;
    bool logCallback(LogList* list) override;
    bool writeData(LogList* list) override;
    bool stopPlugin() override;

    void writeLogDebug(QString text);
    void writeLogInfo(QString text);
    void writeLogWarning(QString text);
    void writeLogError(QString text);

    void initCurl(void*& curl);
    static QString generateEndpointAddress(DeviceInstancePlugin* device, ItemInstancePlugin* item);

    static bool isJson(const QString& text);
    static bool isUrlEncodedForm(const QString& text);
    static QString decodeUrlEncodedForm(const QString& text);

    // Appends the header lines and sets them on the handle; false when libcurl
    // could not append a line for want of memory (the handle is left as it was).
    bool addHeaders(void*& curl, curl_slist*& list, QString headerText, bool json);

    int writeReadToServer(DeviceInstancePlugin* device, ItemInstancePlugin* item, QString body,
                          QString headers, bool json, QString* result, void* curl,
                          QString* response);

    PluginInterface pluginInterface;

    static bool debugLog;
    static QRegularExpression urlDecodedRegex;
};
