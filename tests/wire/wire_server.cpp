#include "wire_server.h"

#include "loopback_listener.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace wire {

namespace {

// A request that never completes must not hold the server for ever.
const int receiveTimeoutSeconds = 5;

bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Reads one request: its head and as much body as its Content-Length says.
std::string receiveRequest(int fd)
{
    std::string input;
    char buffer[16384];
    size_t wanted = std::string::npos;
    while (input.size() < wanted) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        input.append(buffer, static_cast<size_t>(got));
        if (wanted != std::string::npos) continue;
        const size_t end = input.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        size_t length = 0;
        const size_t at = input.find("Content-Length: ");
        if (at != std::string::npos && at < end)
            length = std::strtoul(input.c_str() + at + 16, nullptr, 10);
        wanted = end + 4 + length;
    }
    return input;
}

}  // namespace

WireServer::WireServer(Answer answer) : answer_(std::move(answer))
{
    listenFd_ = listenOnLoopback(SOCK_STREAM, 16, port_);
    thread_ = std::thread([this] { loop(); });
}

WireServer::~WireServer()
{
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);  // wakes the accept
    thread_.join();
    ::close(listenFd_);
}

std::string WireServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void WireServer::loop()
{
    while (!stopping_) {
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        serve(fd);
        ::close(fd);
    }
}

void WireServer::serve(int fd)
{
    timeval timeout{receiveTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const WireReply reply = answer_(receiveRequest(fd));
    bool open = sendAll(fd, reply.bytes.data(), reply.bytes.size());
    if (reply.endless) {
        const std::string filler(64 * 1024, 'x');
        while (open && !stopping_) open = sendAll(fd, filler.data(), filler.size());
    }
    if (reply.reset) {
        linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
        ::shutdown(fd, SHUT_WR);
        // Until the client has read all and closed, so that it never sees a
        // reset for bytes it did not read.
        char buffer[4096];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }
}

}  // namespace wire
