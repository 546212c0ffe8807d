// A server on 127.0.0.1 that stands in for a device in a dry run: it keeps
// each request's raw bytes and answers 200 with an empty body.
#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

class LoopbackSink {
public:
    LoopbackSink();  // listening once constructed, or not ok()
    ~LoopbackSink();
    LoopbackSink(const LoopbackSink&) = delete;
    LoopbackSink& operator=(const LoopbackSink&) = delete;

    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }
    // Every request received so far, in order, as it arrived.
    QList<QByteArray> requests() const;

private:
    void serve();
    void take(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
    std::thread thread_;
};
