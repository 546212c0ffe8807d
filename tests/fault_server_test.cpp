// Servers that misbehave, and settings and values no one should send: the
// cycle returns, and every data item ends with exactly its own outcome.
#include "cycle_fixture.h"

TEST_F(CycleTest, ServerThatClosesMidReply)
{
    test_server::Reply half{200, "0123456789abcdef"};
    half.kind = test_server::Reply::Kind::CloseMidReply;
    server.route("/half", half);
    LogList list = batch({"half", "ok"}, "v");
    EXPECT_TRUE(plugin->writeData(&list));
    EXPECT_EQ(list.items[0].values["value"], "v");
    EXPECT_EQ(list.device.lastError, curl_easy_strerror(CURLE_PARTIAL_FILE));
    EXPECT_EQ(list.items[1].values["value"], "ok");
}

TEST_F(CycleTest, LargeReplyIsStoredWhole)
{
    std::string big(10 * 1024 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 1000) big[i] = '\n';
    server.route("/big", {200, big});
    LogList list = batch({"big"}, "v");
    EXPECT_TRUE(plugin->readData(&list));
    EXPECT_EQ(list.items[0].values["value"].size(), 10 * 1024 * 1024 - 10486);
    EXPECT_FALSE(list.items[0].values["value"].contains('\n'));
}

TEST_F(CycleTest, InvalidUtf8ReplyIsDecodedWithReplacements)
{
    server.route("/bytes", {200, std::string("ok\xff\xfe"
                                             "end")});
    LogList list = batch({"bytes"}, "v");
    EXPECT_TRUE(plugin->writeData(&list));
    EXPECT_EQ(list.items[0].values["value"], QString::fromUtf8("ok\xff\xfe"
                                                               "end"));
    EXPECT_TRUE(list.items[0].values["value"].endsWith("end"));
}

// Every third connection is dropped without an answer: those data items get
// libcurl's text in the device, the others their own reply, none another's.
TEST_F(CycleTest, FlakyServerOverALargeBatch)
{
    server.handle([](const test_server::Request& r) {
        test_server::Reply reply{200, "reply for " + r.target};
        if (r.connection % 3 == 0) reply.kind = test_server::Reply::Kind::Close;
        return reply;
    });
    QStringList endpoints;
    for (int i = 0; i < 300; ++i) endpoints << "/item/" + QString::number(i);
    LogList list = batch(endpoints, "sent");
    EXPECT_TRUE(plugin->writeData(&list));

    std::map<std::string, int> connectionOf;
    for (const test_server::Request& r : server.requests()) connectionOf[r.target] = r.connection;
    ASSERT_EQ(connectionOf.size(), 300u);
    int dropped = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string target = "/item/" + std::to_string(i);
        const QString value = list.items[i].values["value"];
        if (connectionOf[target] % 3 == 0) {
            ++dropped;
            EXPECT_EQ(value, "sent") << i;
        } else {
            EXPECT_EQ(value, q("reply for " + target)) << i;
        }
        EXPECT_EQ(list.items[i].item.lastError, "");
    }
    EXPECT_EQ(dropped, 100);
    EXPECT_EQ(list.device.lastError, curl_easy_strerror(CURLE_GOT_NOTHING));
}

TEST_F(CycleTest, HostileSettingsAndValues)
{
    const QString megabyte(1024 * 1024, QLatin1Char('b'));
    const QString control = QString::fromUtf8("a\x01\x02\x1b[31m\x7f\tz");
    LogList list = batch({"ok", "ok", "ok", "o\x01k"}, "v");
    list.items[0].values["value"] = megabyte;  // a 1 MB body
    // Just below the longest header line that is sent.
    list.items[1].item.settings["header"] = "{X-Big: " + QString(299 * 1024, 'h') + "}";
    const QString broken = QString::fromUtf8("\xff\xfe\xc3(") + control;  // replacement characters
    list.items[2].values["value"] = broken;
    list.items[3].item.settings["header"] = "{X-Ctl: " + control + "}";
    list.device.settings["timeout"] = control;
    list.device.settings["username"] = control;
    EXPECT_TRUE(plugin->writeData(&list));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].body.size(), 1024u * 1024u);
    EXPECT_EQ(requests[1].header("X-Big").size(), 299u * 1024u);
    EXPECT_EQ(requests[2].body, s(broken));
    EXPECT_EQ(requests[3].target, "/o%01k");
    EXPECT_EQ(requests[3].header("X-Ctl"), s(control));
    for (const DataItem& d : list.items) {
        EXPECT_EQ(d.values.value("value"), "ok");
        EXPECT_EQ(d.item.lastError, "");
    }
    EXPECT_EQ(list.device.lastError, "");
}

// libcurl refuses to build a request head over 1 MB before anything is sent
// (7.88 says it is out of memory, 8.6 and later that it is too large); the
// write cycle treats that as any out-of-memory result, and records that it
// gave up.
TEST_F(CycleTest, HeaderTextOverLibcurlsLimit)
{
    LogList list = batch({"ok", "ok", "ok"}, "v");
    const QString entry = "{X-Big: " + QString(280 * 1024, 'h') + "}";
    list.items[1].item.settings["header"] = entry + entry + entry + entry;
    EXPECT_TRUE(plugin->writeData(&list));
    EXPECT_EQ(list.items[0].values["value"], "ok");
    EXPECT_EQ(list.items[1].values["value"], "v");
    EXPECT_EQ(list.items[2].values["value"], "v");  // given up before it
    EXPECT_EQ(logTexts().filter("Writing 1 out of 3").size(), 16);
    EXPECT_EQ(logTexts(virel_stand_in::Level::Error).filter("curl res: 27").size(), 16);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(list.device.lastError, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
}
