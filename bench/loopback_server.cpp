/*
 * Runs a keep-alive HTTP responder on one background thread, driven by a single epoll set that
 * holds the listening socket, the client sockets and an eventfd. Bytes from each client gather in
 * a buffer of its own until takeRequests finds whole requests, and each of those gets the same
 * fixed reply. The constructor starts the thread; the destructor wakes it through the eventfd and
 * joins it before closing the shared descriptors.
 */
#include "loopback_server.h"

#include "loopback_listener.h"

#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// The connection stays open after a reply, so the client finds its end by Content-Length, which
// must match the body: 2 for "ok".
const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// Complete requests at the front of `input`, removed; each wants one reply.
int takeRequests(std::string& input)
{
    int count = 0;
    for (;;) {
        const size_t end = input.find("\r\n\r\n");
        if (end == std::string::npos) return count;
        size_t length = 0;
        const size_t at = input.find("Content-Length: ");
        // A match past the blank line belongs to a body or a later request, so the length stays 0.
        if (at != std::string::npos && at < end)
            length = std::strtoul(input.c_str() + at + 16, nullptr, 10);
        // With end at 60 and a length of 5 the request takes 69 bytes; at 66 nothing is removed
        // and a later recv adds the rest.
        if (input.size() < end + 4 + length) return count;
        input.erase(0, end + 4 + length);
        ++count;
    }
}

}  // namespace

LoopbackServer::LoopbackServer()
{
    listenFd_ = listenOnLoopback(SOCK_STREAM | SOCK_NONBLOCK, 4096, port_);
    epollFd_ = ::epoll_create1(0);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listenFd_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event);
    event.data.fd = wakeFd_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
    thread_ = std::thread([this] { loop(); });
}

LoopbackServer::~LoopbackServer()
{
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(listenFd_);
    ::close(epollFd_);
    ::close(wakeFd_);
}

void pinThread(pthread_t thread, int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<size_t>(cpu), &set);
    pthread_setaffinity_np(thread, sizeof set, &set);
}

void LoopbackServer::pinTo(int cpu) { pinThread(thread_.native_handle(), cpu); }

std::string LoopbackServer::url() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void LoopbackServer::loop()
{
    std::map<int, std::string> inputs;
    epoll_event events[256];
    char buffer[65536];
    for (;;) {
        const int n = ::epoll_wait(epollFd_, events, 256, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wakeFd_) {
                for (auto& entry : inputs) ::close(entry.first);
                return;
            }
            if (fd == listenFd_) {
                int client;
                while ((client = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                    ++connections_;
                    epoll_event event{};
                    event.events = EPOLLIN;
                    event.data.fd = client;
                    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, client, &event);
                    // Registers the client at once, so that shutdown also closes one that never
                    // sent a byte.
                    inputs[client];
                }
                continue;
            }
            std::string& input = inputs[fd];
            bool open = true;
            for (;;) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got > 0) {
                    input.append(buffer, static_cast<size_t>(got));
                    continue;
                }
                if (got == 0) open = false;
                break;
            }
            for (int r = takeRequests(input); r > 0; --r)
                (void)!::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
            // Replies go out first, since a client may have shut down only its sending side.
            if (!open) {
                ::close(fd);
                inputs.erase(fd);
            }
        }
    }
}
