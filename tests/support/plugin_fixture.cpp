#include "plugin_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

QString pluginPath() { return QStringLiteral(REST_API_PLUGIN_PATH); }

QString q(const std::string& text) { return QString::fromStdString(text); }
std::string s(const QString& text) { return text.toStdString(); }

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the global
// namespace with the Qt types.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << s(text) << '"'; }

void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "{";
    for (const QString& text : texts) *out << "\n  \"" << s(text) << '"';
    *out << " }";
}

void PluginTest::SetUp()
{
    ASSERT_TRUE(loader.load()) << s(loader.errorString());
    QObject* object = loader.instance();
    ASSERT_NE(object, nullptr);
    plugin = qobject_cast<VirelInterface*>(object);
    api = qobject_cast<REST_API*>(object);
    ASSERT_NE(plugin, nullptr);
    virel_stand_in::setEcho(false);
    virel_stand_in::clearMappings();
    virel_stand_in::clearDeclarations();
    virel_stand_in::runOutOfMemoryAt(0);
    ASSERT_TRUE(plugin->init());
    // Cleared after init(), so that logTexts() leaves out the lines init() itself logged.
    virel_stand_in::clearLog();
    curl_boundary::reset();
}

void PluginTest::TearDown()
{
    if (HasFailure()) {
        // A failed test shows at most the first 200 lines.
        for (const virel_stand_in::LogLine& line : virel_stand_in::logLines().mid(0, 200))
            std::fprintf(stderr, "  log [%s] %s\n", virel_stand_in::levelName(line.level),
                         line.text.toUtf8().constData());
    }
    virel_stand_in::runOutOfMemoryAt(0);
    curl_boundary::reset();
}

QStringList PluginTest::logTexts()
{
    QStringList texts;
    for (const virel_stand_in::LogLine& line : virel_stand_in::logLines()) texts << line.text;
    return texts;
}

QStringList PluginTest::logTexts(virel_stand_in::Level level)
{
    QStringList texts;
    for (const virel_stand_in::LogLine& line : virel_stand_in::logLines())
        if (line.level == level) texts << line.text;
    return texts;
}

LogList makeBatch(const QString& address, const QList<BatchItem>& items,
                  const QMap<QString, QString>& deviceSettings)
{
    LogList list;
    list.device.address = address;
    list.device.settings = deviceSettings;
    for (const BatchItem& b : items) {
        DataItem dataItem;
        dataItem.item.name = b.name;
        dataItem.item.settings = b.settings;
        // Set after the settings are copied, so `endpoint` wins over an "endpoint" key in them.
        dataItem.item.settings[QStringLiteral("endpoint")] = b.endpoint;
        dataItem.values[QStringLiteral("value")] = b.value;
        list.items.append(dataItem);
    }
    return list;
}

// Binding to port 0 lets the kernel pick a free port, which getsockname() reads back. The socket
// never listens and is closed before the return, so a connection there is refused until something
// else takes the port.
int refusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}
