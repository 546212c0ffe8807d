// The dry run's sink against what any local user may send it: it keeps only
// the plugin's requests, and no connection holds it up or makes it spin.
#include "loopback_sink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// A client connection to the sink.
class Client {
public:
    explicit Client(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool send(const std::string& bytes) const
    {
        return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                                 static_cast<ssize_t>(bytes.size());
    }
    // What the sink sends until it closes, or what came within `ms`.
    std::string reply(int ms = 5000) const
    {
        std::string got;
        pollfd ready{fd_, POLLIN, 0};
        while (poll(&ready, 1, ms) > 0) {
            char buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // Whether the sink closed the connection within `ms`.
    bool closedWithin(int ms) const
    {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, ms) <= 0) return false;
        char byte;
        return recv(fd_, &byte, 1, 0) <= 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

std::string request(const LoopbackSink& sink, const std::string& body = "v=1")
{
    const QByteArray token = sink.token();
    return "POST /in HTTP/1.1\r\nHost: x\r\n" + token.mid(1, token.size() - 2).toStdString() +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string answered = "HTTP/1.1 200 OK\r\n";

}  // namespace

TEST(LoopbackSink, KeepsTheTokensRequestsWithoutTheTokensLine)
{
    LoopbackSink sink;
    ASSERT_TRUE(sink.ok());
    Client plugin(sink.port());
    ASSERT_TRUE(plugin.send(request(sink)));
    EXPECT_EQ(plugin.reply().rfind(answered, 0), 0u);
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.requests()[0], "POST /in HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nv=1");
    EXPECT_EQ(sink.refused(), 0);
    EXPECT_NE(LoopbackSink().token(), sink.token());  // drawn for each sink
}

TEST(LoopbackSink, RefusesWhatOtherLocalUsersSend)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a request without the token", "POST /in HTTP/1.1\r\nContent-Length: 1\r\n\r\nx"},
        {"the token in the body only",
         "POST /in HTTP/1.1\r\nContent-Length: 60\r\n\r\n" + std::string(60, 'x')},
        // Read in 32 bits, the size wrapped and the search never ended.
        {"a chunk size beyond 32 bits",
         "POST /in HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFF4\r\nab\r\n"},
        {"a chunk larger than the limit",
         "POST /in HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1000001\r\nab"},
        {"a negative chunk size", "POST /in HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\n"},
        {"a length beyond any request", "POST /in HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackSink sink;
        Client other(sink.port());
        ASSERT_TRUE(other.send(c.bytes));
        EXPECT_TRUE(other.closedWithin(5000));
        // The plugin's next request is served, and the only one shown.
        Client plugin(sink.port());
        ASSERT_TRUE(plugin.send(request(sink)));
        EXPECT_EQ(plugin.reply().rfind(answered, 0), 0u);
        EXPECT_EQ(sink.requests().size(), 1);
        EXPECT_EQ(sink.refused(), 1);
    }
}

TEST(LoopbackSink, AStalledConnectionHoldsUpNoOther)
{
    LoopbackSink sink;
    Client silent(sink.port());
    Client half(sink.port());
    ASSERT_TRUE(half.send("POST /in HTTP/1.1\r\nContent-Length: 10\r\n\r\nab"));
    const auto start = std::chrono::steady_clock::now();
    Client plugin(sink.port());
    ASSERT_TRUE(plugin.send(request(sink)));
    EXPECT_EQ(plugin.reply().rfind(answered, 0), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(sink.requests().size(), 1);
    // Both are closed once they have sent nothing for the read timeout; the
    // one that sent half a request counts as refused.
    EXPECT_TRUE(half.closedWithin(15000));
    EXPECT_TRUE(silent.closedWithin(5000));
    EXPECT_EQ(sink.refused(), 1);
}
