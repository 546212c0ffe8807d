// The loopback sink that takes the device's place in a dry run.
#include "loopback_sink.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A client that sends nothing for this long is given up, mid-request too.
const std::chrono::milliseconds readTimeout(10000);
// Connections served at once; one more is closed at once.
const size_t connectionLimit = 64;
// No request of the plugin's is larger: its bodies come from a configuration
// of at most 64 MiB, and libcurl sends no head over 1 MB (libcurl 8) or a
// few MB of header entries (7.88).
const qint64 requestLimit = qint64{80} * 1024 * 1024;
// libcurl sends a chunked body in chunks of its upload buffer, far smaller.
const qint64 chunkLimit = qint64{16} * 1024 * 1024;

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

enum class Body { Complete, Incomplete, Refused };

// Whether a chunked body is complete, from the size line at `from` on,
// which moves past each chunk that came whole: what came is read once.
// Sizes are read in 64 bits; one beyond the chunk limit, or beyond what the
// request may hold, refuses the request.
Body chunkedBody(const QByteArray& bytes, qint64& from)
{
    for (;;) {
        const int lineEnd = bytes.indexOf("\r\n", static_cast<int>(from));
        if (lineEnd < 0) return Body::Incomplete;
        bool ok = false;
        const QByteArray digits =
            bytes.mid(static_cast<int>(from), lineEnd - static_cast<int>(from)).split(';').first();
        const qint64 size = digits.trimmed().toLongLong(&ok, 16);
        if (!ok) return Body::Complete;  // not chunked after all: take what came
        if (size < 0 || size > chunkLimit || lineEnd + size > requestLimit) return Body::Refused;
        if (size == 0)
            return bytes.indexOf("\r\n\r\n", lineEnd) >= 0 ? Body::Complete : Body::Incomplete;
        const qint64 next = lineEnd + 2 + size + 2;
        if (next > bytes.size()) return Body::Incomplete;
        from = next;
    }
}

QByteArray drawnToken()
{
    QByteArray value;
    for (int i = 0; i < 4; ++i)
        value +=
            QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    return "X-Rest-Api-Runner-Dry-Run: " + value;
}

}  // namespace

struct LoopbackSink::Connection {
    int fd = -1;
    QByteArray bytes;
    int searched = 0;  // where the search for the head's end goes on
    int headEnd = -1;  // where the head ends, once it came
    // The body's framing, read from the head once: chunked from the size
    // line at `chunkAt` on, or `length` bytes.
    bool chunked = false;
    qint64 length = 0, chunkAt = 0;
    Clock::time_point lastRead = Clock::now();
};

LoopbackSink::LoopbackSink() : tokenLine_(drawnToken())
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
    shutdown(listener_, SHUT_RDWR);  // wakes poll()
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
    std::vector<Connection> open;
    std::vector<pollfd> ready;
    while (!stopping_) {
        ready.assign(1, pollfd{listener_, POLLIN, 0});
        for (const Connection& c : open) ready.push_back({c.fd, POLLIN, 0});
        if (poll(ready.data(), ready.size(), 200) < 0) continue;
        if (stopping_) break;
        if (ready[0].revents & POLLIN) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && open.size() < connectionLimit) {
                Connection c;
                c.fd = fd;
                open.push_back(std::move(c));
            } else if (fd >= 0) {
                close(fd);
                ++refused_;
            }
        }
        const Clock::time_point now = Clock::now();
        // Only the connections polled: one accepted just now comes next time.
        for (size_t i = ready.size() - 1; i > 0; --i) {
            Connection& c = open[i - 1];
            bool more = true;
            if (ready[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[65536];
                const ssize_t got = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0) {
                    c.bytes.append(buffer, static_cast<int>(got));
                    c.lastRead = now;
                    more = take(c);
                } else {
                    more = false;
                    if (!c.bytes.isEmpty()) ++refused_;  // cut off
                }
            } else if (now - c.lastRead > readTimeout) {
                more = false;
                if (!c.bytes.isEmpty()) ++refused_;
            }
            if (!more) {
                close(c.fd);
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i - 1));
            }
        }
    }
    for (const Connection& c : open) close(c.fd);
}

// Takes in what came: false once the request is whole and answered, or
// refused. An "Expect: 100-continue" is answered first, so that libcurl
// sends the body at once.
bool LoopbackSink::take(Connection& c)
{
    const auto refuse = [this] {
        ++refused_;
        return false;
    };
    if (c.bytes.size() > requestLimit) return refuse();
    if (c.headEnd < 0) {
        c.headEnd = c.bytes.indexOf("\r\n\r\n", c.searched);
        if (c.headEnd < 0) {
            c.searched = std::max(0, c.bytes.size() - 3);
            return true;
        }
        const QByteArray head = c.bytes.left(c.headEnd);
        if (headerValue(head, "expect").toLower() == "100-continue")
            sendAll(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");
        c.chunked = headerValue(head, "transfer-encoding").toLower().contains("chunked");
        c.length = headerValue(head, "content-length").toLongLong();
        c.chunkAt = c.headEnd + 4;
        if (!c.chunked && c.length > requestLimit) return refuse();
    }
    if (c.chunked) {
        const Body body = chunkedBody(c.bytes, c.chunkAt);
        if (body == Body::Incomplete) return true;
        if (body == Body::Refused) return refuse();
    } else if (c.bytes.size() - (c.headEnd + 4) < c.length) {
        return true;
    }
    // The plugin's requests carry the token as a line of their own.
    const int token = c.bytes.indexOf("\r\n" + tokenLine_ + "\r\n");
    if (token < 0 || token >= c.headEnd) return refuse();
    c.bytes.remove(token, tokenLine_.size() + 2);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.append(c.bytes);
    }
    sendAll(c.fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return false;
}
