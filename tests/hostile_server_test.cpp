// Servers that attack or break: a reply too large or endless, one that
// trickles, a final 1xx or a status below 100, a header line too long to
// take in. Each case ends
// with its failure in the records and the log, one request on the wire, and
// the rest of the batch still served.
#include "cycle_fixture.h"

namespace {

using test_server::Reply;

const size_t mebibyte = 1024 * 1024;
const size_t gibibyte = 1024 * mebibyte;

Reply scripted(std::function<void(const Reply::Send&)> script)
{
    Reply reply;
    reply.kind = Reply::Kind::Script;
    reply.script = std::move(script);
    return reply;
}

// Sends `head`, then blocks of `x` until `total` bytes went or the client hung up.
Reply streamed(const std::string& head, size_t total, bool chunked = false)
{
    return scripted([=](const Reply::Send& send) {
        if (!send(head)) return;
        const std::string block(64 * 1024, 'x');
        const std::string chunk = chunked ? "10000\r\n" + block + "\r\n" : block;
        for (size_t sent = 0; sent < total; sent += block.size())
            if (!send(chunk)) return;
        if (chunked) send("0\r\n\r\n");
    });
}

struct Case {
    const char* name;
    Reply reply;
    CURLcode code;          // the transfer's error, or CURLE_OK for a status
    const char* itemError;  // for CURLE_OK: the result text the item gets
    long capTimeout = 0;    // seconds libcurl is given in place of the plugin's 600
    long status = 0;        // the status libcurl reports in place of the server's
};

std::vector<Case> cases()
{
    std::vector<Case> c;
    c.push_back(
        {"declared 1 GiB",
         streamed("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(gibibyte) + "\r\n\r\n",
                  gibibyte),
         CURLE_FILESIZE_EXCEEDED, nullptr});
    c.push_back({"declared one byte over 16 MiB",
                 {200, std::string(16 * mebibyte + 1, 'x')},
                 CURLE_FILESIZE_EXCEEDED,
                 nullptr});
    c.push_back({"chunked 1 GiB",
                 streamed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", gibibyte, true),
                 CURLE_WRITE_ERROR, nullptr});
    c.push_back({"endless", streamed("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", SIZE_MAX),
                 CURLE_WRITE_ERROR, nullptr});
    c.push_back({"undeclared one byte over 16 MiB",
                 streamed("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                              std::string(16 * mebibyte - 64 * 1024 + 1, 'x'),
                          64 * 1024),
                 CURLE_WRITE_ERROR, nullptr});
    c.push_back({"trickling", scripted([](const Reply::Send& send) {
                     if (!send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")) return;
                     while (send("xx")) std::this_thread::sleep_for(std::chrono::milliseconds(500));
                 }),
                 CURLE_OPERATION_TIMEDOUT, nullptr, 2});
    c.push_back({"final 101 without an upgrade", scripted([](const Reply::Send& send) {
                     send("HTTP/1.1 101 Switching Protocols\r\nContent-Length: 4\r\n\r\nbody");
                 }),
                 CURLE_OK, "Code: 101 body"});
    c.push_back({"final status below 100", {200, "body"}, CURLE_OK, "Code: 99 body", 0, 99});
    c.push_back({"header line over 100 KB", scripted([](const Reply::Send& send) {
                     send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(200 * 1024, 'h') +
                          "\r\nContent-Length: 2\r\n\r\nok");
                 }),
                 CURLE_RECV_ERROR, nullptr});
    c.push_back({"reply line over 100 KB", scripted([](const Reply::Send& send) {
                     send("HTTP/1.1 200 " + std::string(200 * 1024, 'r') +
                          "\r\nContent-Length: 2\r\n\r\nok");
                 }),
                 CURLE_RECV_ERROR, nullptr});
    return c;
}

class HostileServerTest : public CycleTest {
protected:
    void SetUp() override
    {
        CycleTest::SetUp();
        server.route("/fine", {200, "fine"});
    }

    // The hostile endpoint twice (the second is passed over by a write once
    // it failed), then a good one.
    LogList hostileBatch(const Case& c)
    {
        server.route("/hostile", c.reply);
        curl_boundary::capTimeout(c.capTimeout);
        curl_boundary::reportStatus(c.status, "/hostile");
        return batch({"hostile", "hostile", "fine"}, "v");
    }

    int hostileRequests() const
    {
        int n = 0;
        for (const auto& r : server.requests()) n += r.target == "/hostile";
        return n;
    }
};

}  // namespace

TEST_F(HostileServerTest, WriteCycle)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        server.clear();
        virel_stand_in::clearLog();
        LogList list = hostileBatch(c);
        EXPECT_TRUE(plugin->writeData(&list));
        EXPECT_EQ(list.items[0].values["value"], "v");
        EXPECT_EQ(list.items[2].values["value"], "fine");
        if (c.code == CURLE_OK) {
            // A status is an answer: both hostile data items were sent.
            EXPECT_EQ(list.items[0].item.lastError, c.itemError);
            EXPECT_EQ(list.device.lastError, "");
            EXPECT_EQ(hostileRequests(), 2);
        } else {
            EXPECT_EQ(list.device.lastError, curl_easy_strerror(c.code));
            EXPECT_EQ(list.items[0].item.lastError, "");
            EXPECT_EQ(hostileRequests(), 1);  // never repeated, the second passed over
            EXPECT_EQ(logTexts(virel_stand_in::Level::Error),
                      QStringList{"Curl error REST API: " + QString(curl_easy_strerror(c.code)) +
                                  ". curl res: " + QString::number(c.code)});
            EXPECT_EQ(logTexts().filter("Invalid/unconnected server for item item1").size(), 1);
        }
        EXPECT_EQ(curl_boundary::openHandles(), 0);
    }
}

TEST_F(HostileServerTest, ReadCycle)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        LogList list = hostileBatch(c);
        list.items.removeAt(1);
        EXPECT_TRUE(plugin->readData(&list));
        EXPECT_EQ(list.items[0].values["value"], "v");
        EXPECT_EQ(list.items[0].item.lastError,
                  c.code == CURLE_OK ? QString(c.itemError) : curl_easy_strerror(c.code));
        EXPECT_EQ(list.items[1].values["value"], "fine");
    }
}

// libcurl 7 reads these status lines as a negative status, digits beyond a
// long as -1 (libcurl 8 reads them as 200): a reply without a status, never
// mistaken for a libcurl error.
TEST_F(HostileServerTest, NegativeStatusIsNoStatus)
{
    if (curl_version_info(CURLVERSION_NOW)->version_num >= 0x080000)
        GTEST_SKIP() << "libcurl 8 reads a status of 200 from these lines";
    for (const char* statusLine : {"HTTP/2 -5", "HTTP/2 9999999999999999999999"}) {
        SCOPED_TRACE(statusLine);
        server.clear();
        virel_stand_in::clearLog();
        Case c{statusLine, scripted([statusLine](const Reply::Send& send) {
                   send(std::string(statusLine) + "\r\nContent-Length: 4\r\n\r\nbody");
               }),
               CURLE_OK, nullptr};
        LogList list = hostileBatch(c);
        EXPECT_TRUE(plugin->writeData(&list));
        EXPECT_EQ(list.device.lastError, "Code: 0 body");
        EXPECT_EQ(list.items[0].item.lastError, "");
        EXPECT_EQ(hostileRequests(), 1);  // the second passed over, as after a failed transfer
        EXPECT_EQ(logTexts(virel_stand_in::Level::Error), QStringList{});
        EXPECT_EQ(logTexts().filter("REST API response: (0) body").size(), 1);

        list = hostileBatch(c);
        EXPECT_TRUE(plugin->readData(&list));
        EXPECT_EQ(list.items[0].item.lastError, "Code: 0 body");
        EXPECT_EQ(list.items[0].values["value"], "v");
    }
}

// The limits are on every handle, whoever opened it.
TEST_F(HostileServerTest, LimitsOnTheHandle)
{
    LogList list = batch({"fine"}, "v");
    plugin->writeData(&list);
    const auto performs = curl_boundary::performs();
    ASSERT_EQ(performs.size(), 1u);
    EXPECT_EQ(performs[0].longs.at(CURLOPT_TIMEOUT), 600);
    EXPECT_EQ(performs[0].longs.at(CURLOPT_MAXFILESIZE_LARGE), 16 * 1024 * 1024);
    EXPECT_EQ(performs[0].longs.at(CURLOPT_LOW_SPEED_LIMIT), 1);
    EXPECT_EQ(performs[0].longs.at(CURLOPT_LOW_SPEED_TIME), 60);
}

// Up to the limit a reply is stored whole, the reply line showing its status.
TEST_F(HostileServerTest, ReplyOfExactlyTheLimitIsStored)
{
    server.route("/full", {200, std::string(16 * mebibyte, 'f')});
    server.route("/undeclared",
                 streamed("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 16 * mebibyte));
    LogList list = batch({"full", "undeclared"}, "v");
    EXPECT_TRUE(plugin->readData(&list));
    EXPECT_EQ(list.items[0].values["value"].size(), 16 * 1024 * 1024);
    EXPECT_EQ(list.items[1].values["value"].size(), 16 * 1024 * 1024);
    EXPECT_EQ(list.items[1].item.lastError, "");
}

// libcurl 7.88 says "out of memory" for a reply line or header line it
// cannot take in, although the server has the request: it is a receive
// error, reported once with the status that was read (none for the reply
// line), and the request is not sent again.
TEST_F(HostileServerTest, LongReplyLineIsAReceiveError)
{
    for (const Case& c : cases()) {
        if (c.code != CURLE_RECV_ERROR) continue;
        SCOPED_TRACE(c.name);
        server.clear();
        virel_stand_in::clearLog();
        curl_boundary::reset();
        LogList list = hostileBatch(c);
        list.items.removeLast();
        list.items.removeLast();
        EXPECT_FALSE(plugin->writeData(&list));
        EXPECT_EQ(
            logTexts().filter(QRegularExpression("^REST API response: \\((200|0)\\) ")).size(), 1);
        EXPECT_EQ(hostileRequests(), 1);
        EXPECT_EQ(
            logTexts().filter("Result: " + QString(curl_easy_strerror(CURLE_RECV_ERROR))).size(),
            1);
        EXPECT_EQ(curl_boundary::counts().easyInit, 1);  // no renewal
    }
}
