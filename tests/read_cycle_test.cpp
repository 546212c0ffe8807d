// The read cycle: one exchange per data item, the reply as the new value,
// every other outcome in the item's error text.
#include "cycle_fixture.h"

TEST_F(CycleTest, ReadStoresReplyOrError)
{
    server.route("/ok", {200, "42\n"});
    server.route("/missing", {404, "nf"});
    server.route("/moved", {301, "m"});
    LogList list = batch({"ok", "missing", "moved"}, "old");
    for (DataItem& d : list.items) d.item.lastError = "earlier";
    EXPECT_TRUE(plugin->readData(&list));
    EXPECT_EQ(list.items[0].values["value"], "42");
    EXPECT_EQ(list.items[0].item.lastError, "earlier");
    EXPECT_EQ(list.items[1].values["value"], "old");
    EXPECT_EQ(list.items[1].item.lastError, "Code: 404 nf");
    EXPECT_EQ(list.items[2].item.lastError, "Code: 301 m");
    EXPECT_EQ(virel_stand_in::getMappingCalls(), 0);
    // No lines of the cycle's own.
    EXPECT_TRUE(logTexts().filter("Going to write").isEmpty());
    EXPECT_TRUE(logTexts().filter("API Backend response").isEmpty());
}

TEST_F(CycleTest, ReadKeepsOnlyA2xxReply)
{
    for (const int status : {200, 299, 300, 499, 500}) {
        SCOPED_TRACE(status);
        server.route("/s", {status, "r"});
        LogList list = batch({"s"}, "old");
        const bool fetched = status >= 200 && status <= 299;
        EXPECT_EQ(plugin->readData(&list), fetched);
        EXPECT_EQ(list.items[0].values["value"], fetched ? "r" : "old");
        EXPECT_EQ(list.items[0].item.lastError,
                  fetched ? "" : "Code: " + QString::number(status) + " r");
    }
}

TEST_F(CycleTest, ReadResultNeedsA2xxReply)
{
    server.route("/missing", {404, "nf"});
    server.route("/broken", {503, "down"});
    LogList list = batch({"missing", "broken"});
    EXPECT_FALSE(plugin->readData(&list));
}

TEST_F(CycleTest, ReadOfAnEmptyBatch)
{
    LogList list = makeBatch(address(), {});
    EXPECT_FALSE(plugin->readData(&list));
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_EQ(curl_boundary::counts().easyInit, 1);
    EXPECT_EQ(curl_boundary::counts().easyCleanup, 1);
}

TEST_F(CycleTest, ReadTriesAFailedServerForEveryDataItem)
{
    LogList list = batch({"same", "same"});
    list.device.address = deadAddress();
    EXPECT_FALSE(plugin->readData(&list));
    EXPECT_EQ(curl_boundary::counts().perform, 2);
    for (const DataItem& d : list.items)
        EXPECT_EQ(d.item.lastError, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(list.device.lastError, "");
}

TEST_F(CycleTest, ReadSendsOnlyTheBodySetting)
{
    LogList list = batch({"a", "b"}, "a value");
    list.items[1].item.settings["body"] = "q=1";
    list.items[1].item.settings["type"] = "1";
    EXPECT_TRUE(plugin->readData(&list));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_FALSE(requests[0].hasBody);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "q=1");
}

TEST_F(CycleTest, ReadDoesNotRepeatOutOfMemory)
{
    curl_boundary::failCalls(curl_boundary::Call::Perform, {1});
    LogList list = batch({"a", "b"});
    EXPECT_TRUE(plugin->readData(&list));
    EXPECT_EQ(list.items[0].item.lastError, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    EXPECT_EQ(list.items[1].values["value"], "ok");
    EXPECT_EQ(curl_boundary::counts().perform, 2);
    EXPECT_EQ(curl_boundary::counts().easyInit, 1);
}

TEST_F(CycleTest, ReadWithoutAHandle)
{
    curl_boundary::failAlways(curl_boundary::Call::EasyInit);
    LogList list = batch({"a", "a"});
    for (DataItem& d : list.items) d.item.lastError = "earlier";
    EXPECT_FALSE(plugin->readData(&list));
    for (const DataItem& d : list.items) EXPECT_EQ(d.item.lastError, "");
    EXPECT_TRUE(server.requests().empty());
}
