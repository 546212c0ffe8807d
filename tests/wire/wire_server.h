// A server on 127.0.0.1 that answers each request with raw bytes: whatever
// a broken or hostile HTTP server may put on the wire. One connection at a
// time, as the plugin's cycles make them.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace wire {

struct WireReply {
    std::string bytes;     // sent as they are
    bool endless = false;  // then blocks of filler until the client hangs up
    bool reset = false;    // end with a reset instead of an orderly close
};

// The request as it came: head, blank line and the body its Content-Length names.
using Answer = std::function<WireReply(const std::string& request)>;

class WireServer {
public:
    explicit WireServer(Answer answer);
    ~WireServer();
    WireServer(const WireServer&) = delete;
    WireServer& operator=(const WireServer&) = delete;

    // "http://127.0.0.1:PORT/"
    std::string url() const;

private:
    void loop();
    void serve(int fd);

    Answer answer_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace wire
