/*
 * Keeps a Python HTTP server running as a child process for as long as the object lives: the
 * constructor starts the script on a port from refusedPort() and polls it with answers(), and the
 * destructor ends it.
 */
#include "httpbin.h"

#include "plugin_fixture.h"

#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool answers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

Httpbin::Httpbin() : port_(refusedPort())
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {REST_API_SOURCE_DIR "/scripts/compact_httpbin.py", "--host", "127.0.0.1",
                    "--port", QString::number(port_)});
    if (!process_.waitForStarted()) return;
    // 200 tries with 100 ms pauses give the server about 20 seconds to accept a connection; after
    // that ok_ stays false.
    for (int attempt = 0; attempt < 200 && process_.state() == QProcess::Running; ++attempt) {
        if (answers(port_)) {
            ok_ = true;
            return;
        }
        QThread::msleep(100);
    }
}

Httpbin::~Httpbin()
{
    process_.terminate();
    // A process that outlasts the 3 seconds is killed, and the last wait collects it.
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished();
}

QString Httpbin::url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }
