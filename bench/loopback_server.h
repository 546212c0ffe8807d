// A single-threaded epoll HTTP server on 127.0.0.1 that answers every request
// at once with 200 and a short body, so that it is never the bottleneck.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include <pthread.h>

// Keeps a thread on one CPU.
void pinThread(pthread_t thread, int cpu);

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    std::string url() const;  // "http://127.0.0.1:PORT/"
    long connections() const { return connections_.load(); }
    void pinTo(int cpu);  // keeps the server's thread on one CPU

private:
    void loop();
    int listenFd_ = -1, epollFd_ = -1, wakeFd_ = -1, port_ = 0;
    std::atomic<long> connections_{0};
    std::thread thread_;
};
