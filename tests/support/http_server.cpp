/*
 * Runs a small HTTP/1.1 server for tests, plain or over TLS. One thread accepts connections and
 * starts a further thread for each, which reads requests, records them and sends the reply that a
 * handler or the route table picks. Requests, routes, the handler, open sockets and the thread
 * list are shared under mutex_, while stopping_ tells the loops to end. The constructor starts the
 * server, and the destructor wakes and joins every thread.
 */
#include "http_server.h"

#include "loopback_listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace test_server {

namespace {

std::string lower(std::string text)
{
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be; hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// One connection's bytes, plain or through TLS.
class Stream {
public:
    // A null ctx means a plain connection. Otherwise the handshake runs here, on the connection's
    // own thread, so a slow client does not hold up accepting. After a failed handshake ok() is
    // false and the stream must not be used.
    Stream(int fd, SSL_CTX* ctx) : fd_(fd)
    {
        if (!ctx) return;
        ssl_ = SSL_new(ctx);
        SSL_set_fd(ssl_, fd);
        if (SSL_accept(ssl_) != 1) ok_ = false;
    }
    ~Stream()
    {
        if (ssl_) {
            // OpenSSL does not allow a shutdown after a failed handshake. The descriptor stays
            // open; serve closes it.
            if (ok_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    bool ok() const { return ok_; }
    bool resumed() const { return ssl_ && ok_ && SSL_session_reused(ssl_) == 1; }
    long receive(char* data, size_t size)
    {
        if (ssl_) return SSL_read(ssl_, data, static_cast<int>(size));
        return ::recv(fd_, data, size, 0);
    }
    bool send(const std::string& data)
    {
        size_t done = 0;
        // One write may take only part of the data: if 4 of 10 bytes go out, the next round sends
        // the other 6 from offset 4.
        while (done < data.size()) {
            long n = ssl_
                         ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                         : ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool ok_ = true;
};

}  // namespace

// Names match without regard to case, and the first match wins. A missing header and an empty one
// both give "", so use has() to tell them apart.
std::string Request::header(const std::string& name) const
{
    for (const auto& h : headers)
        if (lower(h.first) == lower(name)) return h.second;
    return "";
}

bool Request::has(const std::string& name) const
{
    for (const auto& h : headers)
        if (lower(h.first) == lower(name)) return true;
    return false;
}

std::vector<std::string> Request::headerLines() const
{
    std::vector<std::string> lines;
    for (const auto& h : headers) lines.push_back(h.first + ": " + h.second);
    return lines;
}

struct HttpServer::Tls {
    SSL_CTX* ctx = nullptr;
    // tls_ owns this object, so the context is also freed when the constructor throws over a
    // certificate.
    ~Tls() { SSL_CTX_free(ctx); }
};

HttpServer::HttpServer(const TlsFiles* tls)
{
    ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test
    if (tls) {
        tls_.reset(new Tls);
        tls_->ctx = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(tls_->ctx, tls->certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_->ctx, tls->key.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("cannot load the test certificate");
    }
    // The socket has to exist before the thread starts, as acceptLoop polls it at once.
    listenFd_ = listenOnLoopback(SOCK_STREAM, 128, port_);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer()
{
    // Set before anything is woken, so that each thread finds it true when its blocked call
    // returns.
    stopping_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    // A stalled exchange checks stopping_ under mutex_. As mutex_ was taken above after stopping_
    // was set, that exchange either waits already and is woken here, or sees the flag; no wake-up
    // is lost.
    stopped_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    // The acceptor ends first because it adds to threads_, which must not grow during the loop
    // below. mutex_ is not held here: serve needs it to finish, and joining under it would
    // deadlock.
    acceptor_.join();
    for (std::thread& t : threads_) t.join();
    ::close(listenFd_);
}

std::string HttpServer::url() const
{
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void HttpServer::route(const std::string& path, Reply reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(reply);
}

void HttpServer::handle(std::function<Reply(const Request&)> handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<Request> HttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void HttpServer::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    fullHandshakes_ = 0;
    resumed_ = 0;
}

void HttpServer::acceptLoop()
{
    for (;;) {
        pollfd p{listenFd_, POLLIN, 0};
        // poll returns 0 after 100 ms without a connection, which gives the loop a regular look at
        // stopping_.
        if (::poll(&p, 1, 100) <= 0) {
            if (stopping_) return;
            continue;
        }
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0 || stopping_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        // Each piece of an answer leaves at once, as a server's would that
        // writes a reply whole: no wait for the client's delayed ACK.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const int connection = ++connections_;
        std::lock_guard<std::mutex> lock(mutex_);
        // Listed before its thread starts, so the destructor can shut it down and serve finds it
        // to remove.
        openFds_.push_back(fd);
        threads_.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

Reply HttpServer::replyFor(const Request& request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the reply is sent, so a client that has its answer can count on the request
    // being in requests().
    requests_.push_back(request);
    // A handler takes precedence over all routes. It runs with mutex_ held, so it must not call
    // route, requests or clear on this server, which would deadlock.
    if (handler_) return handler_(request);
    // Routes ignore the query: "/a?x=1" looks up "/a". Without a "?", find gives npos and the
    // whole target is kept.
    const std::string path = request.target.substr(0, request.target.find('?'));
    auto found = routes_.find(path);
    return found == routes_.end() ? Reply() : found->second;
}

void HttpServer::serve(int fd, int connection)
{
    {
        // The inner block destroys the stream before the descriptor is closed, as its destructor
        // may still send the TLS shutdown.
        Stream stream(fd, tls_ ? tls_->ctx : nullptr);
        if (tls_ && stream.ok()) ++(stream.resumed() ? resumed_ : fullHandshakes_);
        exchange(stream, connection);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken off the list under the lock before closing, so the destructor cannot shut down a
    // number the system has since given to another file.
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    ::close(fd);
}

template <typename Stream>
void HttpServer::exchange(Stream& stream, int connection)
{
    // Bytes received but not yet used. A read may stop inside a request or run into the next one,
    // so the rest stays here for the next round.
    std::string input;
    char chunk[65536];
    while (stream.ok() && !stopping_) {
        // Head of the next request.
        size_t end;
        while ((end = input.find("\r\n\r\n")) == std::string::npos) {
            const long n = stream.receive(chunk, sizeof chunk);
            if (n <= 0) return;
            input.append(chunk, static_cast<size_t>(n));
        }
        Request request;
        request.connection = connection;
        {
            const std::string head = input.substr(0, end);
            request.head = head;
            input.erase(0, end + 4);
            size_t lineEnd = head.find("\r\n");
            const std::string first = head.substr(0, lineEnd);
            // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6
            // characters from offset 4.
            const size_t s1 = first.find(' '), s2 = first.rfind(' ');
            request.method = first.substr(0, s1);
            request.target = first.substr(s1 + 1, s2 - s1 - 1);
            while (lineEnd != std::string::npos) {
                const size_t start = lineEnd + 2;
                // On the last header line this is npos; the length below is then huge, substr
                // takes the rest and the loop ends.
                lineEnd = head.find("\r\n", start);
                const std::string line = head.substr(start, lineEnd - start);
                const size_t colon = line.find(':');
                std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers.emplace_back(line.substr(0, colon), value);
            }
        }
        if (lower(request.header("Expect")) == "100-continue")
            stream.send("HTTP/1.1 100 Continue\r\n\r\n");
        if (request.has("Content-Length")) {
            // Set even for a length of 0, which tells an empty body from none.
            request.hasBody = true;
            const size_t length = std::stoul(request.header("Content-Length"));
            while (input.size() < length) {
                const long n = stream.receive(chunk, sizeof chunk);
                if (n <= 0) return;
                input.append(chunk, static_cast<size_t>(n));
            }
            request.body = input.substr(0, length);
            input.erase(0, length);
        }

        const Reply reply = replyFor(request);
        if (reply.kind == Reply::Kind::Close) return;
        // The script sends raw bytes itself. Its send function returns false once the server stops
        // or the client is gone, so a script that loops should end on false.
        if (reply.kind == Reply::Kind::Script) {
            reply.script(
                [&](const std::string& bytes) { return !stopping_ && stream.send(bytes); });
            return;
        }
        if (reply.kind == Reply::Kind::Stall) {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waiting releases mutex_, so other connections go on being served while this one
            // stays open and silent.
            stopped_.wait(lock, [this] { return stopping_.load(); });
            return;
        }
        std::string body;
        for (const std::string& piece : reply.pieces) body += piece;
        // Pieces win over body; body is used only when there are none.
        if (reply.pieces.empty()) body = reply.body;
        char status[8];
        // Pads to three digits, so 99 goes out as "099".
        std::snprintf(status, sizeof status, "%03d", reply.status);
        std::string head = "HTTP/1.1 " + std::string(status) + " " + reason(reply.status) + "\r\n";
        for (const auto& h : reply.headers) head += h.first + ": " + h.second + "\r\n";
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        if (reply.kind == Reply::Kind::CloseMidReply) {
            // The head announces the whole length: of a 10-byte body only 5 bytes follow before
            // the connection closes, so the client sees a cut-off reply.
            stream.send(head + body.substr(0, body.size() / 2));
            return;
        }
        if (reply.pieces.empty()) {
            if (!stream.send(head + body)) return;
        } else {
            if (!stream.send(head)) return;
            for (const std::string& piece : reply.pieces) {
                // The pause makes it likely that the client reads the pieces separately.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!stream.send(piece)) return;
            }
        }
    }
}

}  // namespace test_server
