// An HTTP/1.1 server on 127.0.0.1 for the tests: it records every request as
// it came off the wire and answers as the test tells it to, over plain TCP
// or TLS.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_server {

struct Request {
    int connection = 0;  // the connection it came on, counting from 1
    std::string head;    // the request line and header lines as they came, up to the blank line
    std::string method, target;
    std::vector<std::pair<std::string, std::string>> headers;  // in wire order
    bool hasBody = false;  // the request carried a Content-Length or a body
    std::string body;

    // The value of the first header of that name (any case), or "".
    std::string header(const std::string& name) const;
    bool has(const std::string& name) const;
    std::vector<std::string> headerLines() const;  // "Name: value", in order
};

struct Reply {
    enum class Kind {
        Normal,         // status, headers and body
        Stall,          // read the request, never answer
        CloseMidReply,  // announce the body, send half of it, close
        Close,          // close the connection at once
        Script,         // `script` writes every byte of the answer, then the connection closes
    };
    // Sends bytes to the client; false once the client has gone.
    using Send = std::function<bool(const std::string&)>;
    Reply(int replyStatus = 200, std::string replyBody = "ok")
        : status(replyStatus), body(std::move(replyBody))
    {
    }
    int status;
    std::string body;
    std::vector<std::string> pieces;  // if set: the body, sent piece by piece
    std::vector<std::pair<std::string, std::string>> headers;
    Kind kind = Kind::Normal;
    std::function<void(const Send&)> script;
};

struct TlsFiles {
    std::string certificate;  // PEM chain
    std::string key;          // PEM key
};

class HttpServer {
public:
    explicit HttpServer(const TlsFiles* tls = nullptr);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (or https), without a trailing slash.
    std::string url() const;

    // The reply for a path (the target without its query).
    void route(const std::string& path, Reply reply);
    // Decides every reply; routes are not consulted then.
    void handle(std::function<Reply(const Request&)> handler);

    std::vector<Request> requests() const;
    int connections() const { return connections_.load(); }
    // TLS handshakes that completed, in full or resuming a session.
    int fullHandshakes() const { return fullHandshakes_.load(); }
    int resumedHandshakes() const { return resumed_.load(); }
    void clear();

private:
    void acceptLoop();
    void serve(int fd, int connection);
    template <typename Stream>
    void exchange(Stream& stream, int connection);
    Reply replyFor(const Request& request);

    struct Tls;
    std::unique_ptr<Tls> tls_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> fullHandshakes_{0}, resumed_{0};
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    std::map<std::string, Reply> routes_;
    std::function<Reply(const Request&)> handler_;
    std::vector<Request> requests_;
    std::vector<int> openFds_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace test_server
