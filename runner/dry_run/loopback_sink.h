// A server on 127.0.0.1 that stands in for a device in a dry run: it keeps
// each request's raw bytes and answers 200 with an empty body.
//
// Any local user can connect to it. So it serves its connections side by
// side (one that stalls holds up no other), ends one that sends nothing for
// a while, one that would outgrow what the plugin can send, or a chunk size
// beyond it, and keeps only requests that carry the token the plugin sends
// with each (see token()), the token's line taken out.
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
    // The header entry the device's requests must carry, "{Name: value}",
    // with a value drawn for this sink alone.
    QByteArray token() const { return "{" + tokenLine_ + "}"; }
    // Every request of the plugin's received so far, in order, as it
    // arrived but for the token's line.
    QList<QByteArray> requests() const;
    // The requests that came without the token, or were cut off: not shown.
    int refused() const { return refused_; }

private:
    struct Connection;
    void serve();
    // False once the connection is done with: answered, or refused.
    bool take(Connection& connection);

    int listener_ = -1;
    int port_ = 0;
    QByteArray tokenLine_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> refused_{0};
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
    std::thread thread_;
};
