// The loopback sink that takes the device's place in a dry run.
#include "loopback_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// A client that stops sending mid-request is given up after this long.
const int readTimeoutMs = 10000;

bool readMore(int connection, QByteArray& bytes)
{
    pollfd ready{connection, POLLIN, 0};
    if (poll(&ready, 1, readTimeoutMs) <= 0) return false;
    char buffer[65536];
    const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    bytes.append(buffer, static_cast<int>(got));
    return true;
}

void sendAll(int connection, const QByteArray& bytes)
{
    for (int sent = 0; sent < bytes.size();) {
        const ssize_t n = send(connection, bytes.constData() + sent,
                               static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<int>(n);
    }
}

// The value of a header in a request head, or a null array. Read in place,
// line by line: a head of many thousand header lines is read in proportion.
QByteArray headerValue(const QByteArray& head, const QByteArray& name)
{
    const char* text = head.constData();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    for (int start = 0; start < head.size();) {
        int end = head.indexOf('\n', start);
        if (end < 0) end = head.size();
        const int colon = head.indexOf(':', start);
        if (colon > start && colon < end) {
            int from = start, to = colon;
            while (from < to && blank(text[from])) ++from;
            while (to > from && blank(text[to - 1])) --to;
            if (to - from == name.size() &&
                qstrnicmp(text + from, name.constData(), static_cast<uint>(to - from)) == 0)
                return head.mid(colon + 1, end - colon - 1).trimmed();
        }
        start = end + 1;
    }
    return {};
}

// Whether a chunked body from `from` on is complete.
bool chunkedComplete(const QByteArray& bytes, int from)
{
    for (;;) {
        const int lineEnd = bytes.indexOf("\r\n", from);
        if (lineEnd < 0) return false;
        bool ok = false;
        const qlonglong size =
            bytes.mid(from, lineEnd - from).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok) return true;  // not chunked after all: take what came
        if (size == 0) return bytes.indexOf("\r\n\r\n", lineEnd) >= 0;
        from = lineEnd + 2 + static_cast<int>(size) + 2;
        if (from > bytes.size()) return false;
    }
}

}  // namespace

LoopbackSink::LoopbackSink()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackSink::~LoopbackSink()
{
    if (listener_ < 0) return;
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);  // wakes accept()
    thread_.join();
    close(listener_);
}

QList<QByteArray> LoopbackSink::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void LoopbackSink::serve()
{
    while (!stopping_) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        take(connection);
        close(connection);
    }
}

// Reads one request whole (its body by Content-Length, or chunked), keeps
// it, and answers. An "Expect: 100-continue" is answered first, so that
// libcurl sends the body at once.
void LoopbackSink::take(int connection)
{
    QByteArray bytes;
    int headEnd;
    // Each search from where the last one stopped, so that a long head is
    // read once.
    int from = 0;
    while ((headEnd = bytes.indexOf("\r\n\r\n", from)) < 0) {
        from = std::max(0, bytes.size() - 3);
        if (!readMore(connection, bytes)) return;
    }
    const int bodyStart = headEnd + 4;
    const QByteArray head = bytes.left(headEnd);
    if (headerValue(head, "expect").toLower() == "100-continue")
        sendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    if (headerValue(head, "transfer-encoding").toLower().contains("chunked")) {
        while (!chunkedComplete(bytes, bodyStart))
            if (!readMore(connection, bytes)) break;
    } else {
        const qlonglong length = headerValue(head, "content-length").toLongLong();
        while (bytes.size() - bodyStart < length)
            if (!readMore(connection, bytes)) break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.append(bytes);
    }
    sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}
