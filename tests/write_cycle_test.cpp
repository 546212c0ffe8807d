// The write cycle over a batch: announcements, outcomes stored where they
// belong, dead servers passed over, and the repeat after out of memory.
#include "cycle_fixture.h"

// Connections here are expected to be refused. The closing slash lets an endpoint be appended
// directly, and tests that check the URL read it back from the list's address instead of calling
// this again.
QString CycleTest::deadAddress()
{
    return "http://127.0.0.1:" + QString::number(refusedPort()) + "/";
}

TEST_F(CycleTest, WriteAnnouncesEveryDataItem)
{
    LogList list = batch({"a", "b", "c"}, "v=1");
    EXPECT_TRUE(plugin->writeData(&list));
    const QStringList lines = logTexts();
    EXPECT_EQ(lines[0], "Going to write 3 items to " + address());
    // The digit in the pattern keeps out the "Writing/Reading REST API" lines, which also start
    // with "Writing".
    EXPECT_EQ(lines.filter(QRegularExpression("^Writing \\d")),
              QStringList({"Writing 0 out of 3", "Writing 1 out of 3", "Writing 2 out of 3"}));
    EXPECT_EQ(lines.filter("API Backend response: ok").size(), 3);
    EXPECT_EQ(curl_boundary::counts().easyInit, 1);  // one handle for the batch
}

// An empty batch is reported as false, yet it is announced, and the handle made for it is
// released. No request is performed, so the address is never contacted.
TEST_F(CycleTest, WriteOfAnEmptyBatch)
{
    LogList list = makeBatch("http://example.invalid/", {});
    EXPECT_FALSE(plugin->writeData(&list));
    EXPECT_EQ(logTexts(), QStringList("Going to write 0 items to http://example.invalid/"));
    const curl_boundary::Counts c = curl_boundary::counts();
    EXPECT_EQ(c.easyInit, 1);
    EXPECT_EQ(c.easyCleanup, 1);
    EXPECT_EQ(c.perform, 0);
}

TEST_F(CycleTest, WriteStoresEachOutcomeWhereItBelongs)
{
    // The rows fix where each status goes and the edges between the ranges. 2xx replaces the value
    // and leaves old errors alone; 300 to 499 goes to the mapping's error; from 500 on it goes to
    // the item's error. So 499 with a mapping gives "Code: 499 created" there and the item keeps
    // "old", while 500 does the reverse. A 404 without a mapping leaves no trace in the record.
    // For unmapped rows the last column is not compared.
    const struct {
        int status;
        bool mapped;
        const char* value;  // the data item's value afterwards
        const char* itemError;
        const char* mappingError;
    } cases[] = {
        {201, true, "created", "old", "old"},
        {299, true, "created", "old", "old"},
        {300, true, "sent", "old", "Code: 300 created"},
        {499, true, "sent", "old", "Code: 499 created"},
        {500, true, "sent", "Code: 500 created", "old"},
        {200, false, "created", "old", ""},
        {404, true, "sent", "old", "Code: 404 created"},
        {404, false, "sent", "old", ""},
        {401, true, "sent", "old", "Code: 401 created"},
        {302, true, "sent", "old", "Code: 302 created"},
        {503, true, "sent", "Code: 503 created", "old"},
        {500, false, "sent", "Code: 500 created", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Without this, an unmapped row would find the "item0" mapping left by the row before it.
        virel_stand_in::clearMappings();
        virel_stand_in::clearLog();
        if (c.mapped) virel_stand_in::addMapping("item0")->lastError = "old";
        server.route("/in", {c.status, "created\n"});
        LogList list = batch({"in"}, "sent");
        list.items[0].item.lastError = "old";
        list.device.lastError = "device old";
        EXPECT_TRUE(plugin->writeData(&list));
        EXPECT_EQ(list.items[0].values["value"], c.value);
        EXPECT_EQ(list.items[0].item.lastError, c.itemError);
        if (c.mapped) {
            // Adding the same name again is how the test reaches the record made above, with the
            // error the cycle left in it.
            EXPECT_EQ(virel_stand_in::addMapping("item0")->lastError, c.mappingError);
        }
        // An answered request leaves the device's error alone, even on a 500, and a good cycle
        // does not clear an old one.
        EXPECT_EQ(list.device.lastError, "device old");
        // The mapping is looked up once for the item, also for a 2xx, which stores nothing in it.
        EXPECT_EQ(virel_stand_in::getMappingCalls(), 1);
        // Integer division picks out the 2xx range: 299 / 100 is 2, 300 / 100 is 3. Other statuses
        // log no backend response.
        EXPECT_EQ(logTexts().filter("API Backend response: ").size(), c.status / 100 == 2 ? 1 : 0);
    }
}

// The host says that the item has a mapping but supplies no record. The 404 then has nowhere to
// go: it must be dropped, not moved to the item's error, and the cycle still succeeds.
TEST_F(CycleTest, HostClaimingAMappingWithoutOneStoresNothing)
{
    virel_stand_in::setClaimMappingsWithoutRecord(true);
    server.route("/in", {404, "nf"});
    LogList list = batch({"in"}, "sent");
    EXPECT_TRUE(plugin->writeData(&list));
    EXPECT_EQ(list.items[0].values["value"], "sent");
    EXPECT_EQ(list.items[0].item.lastError, "");
}

TEST_F(CycleTest, WritePassesOverAUrlThatFailed)
{
    // The first two items share a URL, the third has another on the same dead server. Failures are
    // remembered by whole URL, not by host, so item1 is passed over but "other" gets its own
    // attempt: two performs for three items.
    LogList list = batch({"in", "in", "other"}, "sent");
    list.device.address = deadAddress();
    const QString url = list.device.address + "in";
    EXPECT_FALSE(plugin->writeData(&list));
    EXPECT_EQ(list.device.lastError, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(curl_boundary::counts().perform, 2);  // "other" is still tried
    const QStringList lines = logTexts();
    const int skip = lines.indexOf("Invalid/unconnected server for item item1. Server: " + url);
    // indexOf gives -1 for a missing line, and the checks below read the line before this one, so
    // the position must be above 0.
    ASSERT_GT(skip, 0);
    EXPECT_EQ(lines[skip - 1], "Writing 1 out of 3");
    EXPECT_EQ(lines[skip + 1], "Writing 2 out of 3");
    // Passed over before its body was formed.
    EXPECT_FALSE(list.items[1].item.settings.contains("body"));
    EXPECT_EQ(list.items[1].values["value"], "sent");
}

TEST_F(CycleTest, WriteMasksAPasswordInTheAddressInItsOwnLines)
{
    LogList list = batch({"in", "in"}, "sent");
    list.device.address = deadAddress().replace("http://", "http://bob:s3cret@");
    // replace() changes the string it is called on, so a copy is taken to keep the real address in
    // the batch. Only the password is hidden; the user name stays visible.
    const QString shown = QString(list.device.address).replace("s3cret", "[redacted]");
    EXPECT_FALSE(plugin->writeData(&list));
    const QStringList lines = logTexts();
    EXPECT_EQ(lines[0], "Going to write 2 items to " + shown);
    EXPECT_TRUE(
        lines.contains("Invalid/unconnected server for item item1. Server: " + shown + "in"));
    // Looks at the whole log, so that the password cannot slip through in a line this test does
    // not spell out.
    for (const QString& line : lines) EXPECT_FALSE(line.contains("s3cret")) << s(line);
}

// A reply's control characters are the server's: the record keeps them, the
// log shows them escaped.
TEST_F(CycleTest, WriteStoresTheReplyAsItCameAndLogsItEscaped)
{
    // The zero byte is appended as a char, because a string literal holding it would be cut there
    // on conversion to std::string.
    const std::string reply = std::string("ok\r[error] Forged\x1b[2J") + '\0' + "end";
    server.route("/in", {200, reply});
    LogList list = batch({"in"}, "sent");
    EXPECT_TRUE(plugin->writeData(&list));
    // std::string compares by length, so the text after the zero byte is checked too. The carriage
    // return stays in the value; only line feeds are taken out of replies.
    EXPECT_EQ(list.items[0].values["value"].toStdString(), reply);
    EXPECT_TRUE(logTexts().contains("API Backend response: ok\\x0d[error] Forged\\x1b[2J\\x00end"));
}

// An address that libcurl would read cut at a U+0000 fails unsent, and the
// cycle passes over it as over any failed URL.
TEST_F(CycleTest, WritePassesOverAUrlHoldingNul)
{
    LogList list = batch({"in", "in"}, "sent");
    // The address does not end in a slash, so one is put before the endpoint and the whole URL
    // ends in "a", U+0000, "/in".
    list.device.address = address().mid(int(strlen("http://"))) + "a" + QChar(0);
    EXPECT_FALSE(plugin->writeData(&list));
    // The URL is refused before libcurl performs anything, yet the device gets libcurl's own text
    // for a malformed URL. Cut at the U+0000, it would have reached the live server as "/a", hence
    // the check below that no request arrived.
    EXPECT_EQ(curl_boundary::counts().perform, 0);
    EXPECT_EQ(list.device.lastError, curl_easy_strerror(CURLE_URL_MALFORMAT));
    EXPECT_TRUE(logTexts().contains("Invalid/unconnected server for item item1. Server: " +
                                    address().mid(int(strlen("http://"))) + "a\\x00/in"));
    EXPECT_TRUE(server.requests().empty());
}

// Failed URLs are remembered by the URL they compose to: "in" and "/in"
// on the same address are one server, tried once.
TEST_F(CycleTest, EndpointsOfOneUrlAreOneFailedServer)
{
    LogList list = batch({"in", "/in"}, "sent");
    list.device.address = deadAddress();
    EXPECT_FALSE(plugin->writeData(&list));
    EXPECT_EQ(curl_boundary::counts().perform, 1);
    // The line for item1 shows the composed URL with a single slash, although its endpoint was
    // written "/in".
    EXPECT_EQ(logTexts()
                  .filter("Invalid/unconnected server for item item1. Server: " +
                          list.device.address + "in")
                  .size(),
              1);
}

TEST_F(CycleTest, DeadUrlIsAttemptedOncePerCycle)
{
    QStringList endpoints;
    for (int i = 0; i < 1000; ++i) endpoints << "same";
    LogList list = batch(endpoints, "v");
    list.device.address = deadAddress();
    EXPECT_FALSE(plugin->writeData(&list));
    EXPECT_EQ(curl_boundary::counts().perform, 1);
    // The first of the 1000 items is attempted, and the other 999 are each logged as passed over.
    EXPECT_EQ(logTexts().filter("Invalid/unconnected server for item ").size(), 999);
    // The next cycle tries again.
    curl_boundary::reset();
    // The counters start from zero again, so one perform here shows that the failed URL was
    // forgotten between cycles, and that it is again tried only once.
    plugin->writeData(&list);
    EXPECT_EQ(curl_boundary::counts().perform, 1);
}

TEST_F(CycleTest, WriteBodyIsTheBodySettingElseTheValue)
{
    LogList list = batch({"a", "b", "c"}, "the value");
    list.items[1].item.settings["body"] = "the body";
    // A blank is not the same as empty: it counts as a body setting, so the value is not used, and
    // the request goes out with no body at all.
    list.items[2].item.settings["body"] = " ";
    server.route("/a", {200, "reply\n of a"});
    EXPECT_TRUE(plugin->writeData(&list));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, "the value");
    EXPECT_EQ(requests[1].body, "the body");
    EXPECT_FALSE(requests[2].hasBody);

    // The reply became the value, and so the next body.
    EXPECT_EQ(list.items[0].values["value"], "reply of a");
    // Drops the first cycle's requests, so that index 0 below is the first request of the second
    // cycle.
    server.clear();
    plugin->writeData(&list);
    // The first cycle added a "body" setting to this item. That setting must be empty, not a copy
    // of the value sent, or "the value" would go out again here instead of the reply.
    EXPECT_EQ(server.requests()[0].body, "reply of a");
    EXPECT_EQ(server.requests()[1].body, "the body");
}

// Out of memory before anything was sent, or libcurl 8.6's "too large" for a
// request head, where libcurl 7.88 said out of memory.
TEST_F(CycleTest, WriteRepeatsAfterOutOfMemoryOnANewHandle)
{
    // The second code is a bare number because libcurl headers older than 8.6 have no name for it.
    for (const int code : {static_cast<int>(CURLE_OUT_OF_MEMORY), 100}) {
        SCOPED_TRACE(code);
        // Calls are counted from 1, so the counters must start over for each code, or the failure
        // set for call 1 would not hit the second round's first perform.
        curl_boundary::reset();
        virel_stand_in::clearLog();
        server.clear();
        curl_boundary::failCalls(curl_boundary::Call::Perform, {1}, static_cast<CURLcode>(code));
        LogList list = batch({"in"}, "sent");
        EXPECT_TRUE(plugin->writeData(&list));
        EXPECT_EQ(list.items[0].values["value"], "ok");
        // The repeat announces the item again, so the same line is expected twice.
        EXPECT_EQ(logTexts().filter("Writing 0 out of 1"),
                  QStringList({"Writing 0 out of 1", "Writing 0 out of 1"}));
        const auto performs = curl_boundary::performs();
        ASSERT_EQ(performs.size(), 2u);
        // The repeat has to wait at least 200 ms after the failed attempt.
        EXPECT_GE(performs[1].at - performs[0].at, std::chrono::milliseconds(200));
        EXPECT_EQ(curl_boundary::counts().easyInit, 2);
        EXPECT_EQ(curl_boundary::counts().easyReset, 1);
        // Both handles, the failed one and its replacement, must have been released by the end.
        EXPECT_EQ(curl_boundary::openHandles(), 0);
        // The new handle carries the common options and the headers again.
        EXPECT_EQ(performs[1].longs.at(CURLOPT_FORBID_REUSE), 1);
        // The injected failure took the place of the first perform, so the server sees the request
        // once.
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].header("charsets"), "utf-8");
    }
}

// Sixteen means the first attempt and 15 repeats, all spent on item 0. Giving up ends the whole
// cycle: the second item is not announced, and none of the default settings are added to it.
TEST_F(CycleTest, WriteGivesUpAtTheSixteenthOutOfMemory)
{
    curl_boundary::failAlways(curl_boundary::Call::Perform);
    LogList list = batch({"a", "b"}, "sent");
    EXPECT_FALSE(plugin->writeData(&list));
    EXPECT_EQ(curl_boundary::counts().perform, 16);
    EXPECT_EQ(logTexts().filter("Writing 0 out of 2").size(), 16);
    EXPECT_TRUE(logTexts().filter("Writing 1 out of 2").isEmpty());
    EXPECT_EQ(list.items[1].item.settings.keys(), QStringList{"endpoint"});  // untouched
    // Giving up is recorded: the device holds the 16th result text.
    EXPECT_EQ(list.device.lastError, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    EXPECT_EQ(curl_boundary::openHandles(), 0);
}

// The count is reset only by an answered request, not by other failures.
TEST_F(CycleTest, OutOfMemoryCountSurvivesOtherFailures)
{
    // Call 1 runs out of memory on the dead URL, and call 2 really tries it and is refused. Calls
    // 3 to 17 fail on the live one, which makes 1 + 15 = 16, so the cycle gives up at call 17. Had
    // the refusal reset the count, call 17 would be only the 15th, and call 18 would have reached
    // the server.
    std::vector<int> failing{1};
    for (int call = 3; call <= 17; ++call) failing.push_back(call);
    curl_boundary::failCalls(curl_boundary::Call::Perform, failing);
    LogList list = batch({deadAddress() + "dead", address() + "live", address() + "after"}, "sent");
    list.device.address.clear();  // each endpoint is a whole URL
    EXPECT_FALSE(plugin->writeData(&list));
    EXPECT_EQ(curl_boundary::counts().perform, 17);
    // The refused connection was a failure of this cycle too; the later out of memory text is the
    // one that remains.
    EXPECT_EQ(list.device.lastError, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    EXPECT_EQ(list.items[1].values["value"], "sent");
    EXPECT_TRUE(logTexts().filter("Writing 2 out of 3").isEmpty());
}

TEST_F(CycleTest, AnsweredRequestResetsTheOutOfMemoryCount)
{
    // Fifteen failures in a row are the most that an item survives. Calls 1 to 15 fail and 16
    // answers item 0; 17 to 31 fail and 32 answers item 1; 33 answers item 2. If the answer at
    // call 16 did not reset the count, call 17 would be the 16th failure and end the cycle.
    std::vector<int> failing;
    for (int call = 1; call <= 15; ++call) failing.push_back(call);
    for (int call = 17; call <= 31; ++call) failing.push_back(call);
    curl_boundary::failCalls(curl_boundary::Call::Perform, failing);
    LogList list = batch({"a", "b", "c"}, "sent");
    EXPECT_TRUE(plugin->writeData(&list));
    EXPECT_EQ(list.items[0].values["value"], "ok");
    EXPECT_EQ(list.items[1].values["value"], "ok");
    EXPECT_EQ(list.items[2].values["value"], "ok");
}

TEST_F(CycleTest, WriteWithoutAHandle)
{
    curl_boundary::failAlways(curl_boundary::Call::EasyInit);
    LogList list = batch({"a", "a", "b"}, "sent");
    list.device.lastError = "old";
    EXPECT_FALSE(plugin->writeData(&list));
    // The old error is replaced by an empty text, since without a handle libcurl has given no
    // error to store. The false result is then the sign of failure.
    EXPECT_EQ(list.device.lastError, "");
    EXPECT_EQ(curl_boundary::counts().perform, 0);
    // A URL that had no handle counts as failed like any other: the second "a" is passed over,
    // while "a" and "b" are each attempted, which gives the two lines of each kind below.
    EXPECT_EQ(logTexts().filter("Invalid/unconnected server for item item1").size(), 1);
    EXPECT_EQ(logTexts().filter("Writing/Reading REST API ").size(), 2);
    EXPECT_EQ(logTexts().filter("Result: ").size(), 2);
    EXPECT_TRUE(server.requests().empty());
}

// A setting or value the record has is read without a write, so that the
// maps the host shares among its copies of a record are not copied for each
// data item; a setting the record lacks is added, which takes a copy once.
TEST_F(CycleTest, SettingsTheRecordHasAreReadWithoutCopyingTheMap)
{
    QMap<QString, QString> complete{
        {"endpoint", "in"}, {"header", "{X-A: 1}"}, {"body", ""}, {"encoding", "2"}, {"type", "0"}};
    for (const bool lacking : {false, true}) {
        SCOPED_TRACE(lacking ? "a setting lacking" : "every setting there");
        QMap<QString, QString> settings = complete;
        if (lacking) settings.remove("encoding");
        // Both data items are copies of this one, and Qt's maps share their data until one copy is
        // written to. Non-const access such as operator[] on a shared map already takes a copy,
        // even where the value is only read.
        DataItem host;  // the host's own copy, which its batch's data items share
        host.item.settings = settings;
        host.values["value"] = "v";
        LogList list;
        list.device.address = address();
        list.device.settings = {
            {"timeout", "5"}, {"default_headers", ""}, {"username", ""}, {"password", ""}};
        // This copy shares its data with the device's settings, so any write to them during the
        // cycle breaks the sharing checked at the end.
        const QMap<QString, QString> hostDevice = list.device.settings;
        list.items << host << host;
        EXPECT_TRUE(plugin->readData(&list));
        for (const DataItem& d : list.items) {
            // With every setting present, both items must still share the host's map. With
            // "encoding" missing, each has its own map holding the added key, and the host's stays
            // as it was.
            EXPECT_EQ(d.item.settings.isSharedWith(host.item.settings), !lacking);
            EXPECT_EQ(d.item.settings.keys(), complete.keys());
        }
        EXPECT_TRUE(list.device.settings.isSharedWith(hostDevice));
    }
}

// A null batch is turned away before anything else happens: nothing is logged and no handle is
// made.
TEST_F(CycleTest, NullBatchIsRefused)
{
    EXPECT_FALSE(plugin->writeData(nullptr));
    EXPECT_FALSE(plugin->readData(nullptr));
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_EQ(curl_boundary::counts().easyInit, 0);
}

TEST_F(CycleTest, CycleWritesReachTheBatchNotASharedList)
{
    LogList list = batch({"a", "b"}, "sent");
    // The copy shares its data with the batch until one of them changes. The cycle must write
    // through the batch's list so that it detaches; writing into the shared data would change this
    // copy as well.
    const QList<DataItem> other = list.items;
    EXPECT_TRUE(plugin->writeData(&list));
    EXPECT_EQ(list.items[0].values["value"], "ok");
    EXPECT_EQ(other[0].values.value("value"), "sent");
    EXPECT_EQ(other[0].item.settings.keys(), QStringList{"endpoint"});

    // The cycle adds the settings it looks up and does not find, four to the item here and three
    // to the device. A "password" that the device lacks is not among them.
    EXPECT_EQ(list.items[0].item.settings.keys(),
              QStringList({"body", "encoding", "endpoint", "header", "type"}));
    EXPECT_EQ(list.device.settings.keys(), QStringList({"default_headers", "timeout", "username"}));
}

TEST_F(CycleTest, WriteSendsDefaultThenItemHeaders)
{
    LogList list = batch({"a"}, "{\"v\": 1}");
    list.device.settings["default_headers"] = "{X-Site: north}";
    list.items[0].item.settings["header"] = "{X-Item: 7}";
    EXPECT_TRUE(plugin->writeData(&list));
    const auto lines = server.requests()[0].headerLines();
    const auto site = std::find(lines.begin(), lines.end(), "X-Site: north");
    ASSERT_NE(site, lines.end());
    // Checking the very next line proves the order as well as the presence: the item's header
    // directly follows the default one.
    EXPECT_EQ(*(site + 1), "X-Item: 7");
    // No setting asks for this header; it is there because the body is JSON. Plain bodies get
    // none.
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/json");
}

// An item's settings are read among whatever else its map holds, before,
// between and after them, and a setting it lacks is added as it is used.
TEST_F(CycleTest, ItemSettingsAreReadAmongOtherKeys)
{
    using Settings = QMap<QString, QString>;
    struct Case {
        Settings settings;
        std::string method, target, body, header;
    };
    // Extra keys sit where a lookup in sorted order could stumble: "bodz", "endpointz" and
    // "headerz" sort after the wanted names, "a" before and "zzz" after them all. "Type" is a
    // different key from "type", so the third case is a DELETE from 3, not whatever 1 would give.
    // Without a type the request is a POST. Encoding 1 turns "a=1 b" into "a=1%20b", and 0 sends
    // it unchanged. The empty map falls back on defaults throughout and targets "/".
    const Case cases[] = {
        {Settings{{"a", "x"},
                  {"body", "B"},
                  {"bodz", "x"},
                  {"encoding", "0"},
                  {"endpoint", "e1"},
                  {"endpointz", "x"},
                  {"header", "{X-H: 1}"},
                  {"headerz", "x"},
                  {"type", "2"},
                  {"zzz", "x"}},
         "PUT", "/e1", "B", "1"},
        {Settings{{"endpoint", "e2"}, {"header2", "x"}, {"x", "y"}}, "POST", "/e2", "value", ""},
        {Settings{{"Type", "1"}, {"endpoint", "e3"}, {"type", "3"}}, "DELETE", "/e3", "value", ""},
        {Settings{{"body", "a=1 b"}, {"encoding", "1"}, {"endpoint", "e4"}}, "POST", "/e4",
         "a=1%20b", ""},
        {Settings{{"body", "a=1 b"}, {"encoding", "0"}, {"endpoint", "e5"}}, "POST", "/e5", "a=1 b",
         ""},
        {Settings{}, "POST", "/", "value", ""},
    };
    QList<BatchItem> items;
    for (const Case& c : cases) {
        BatchItem b;
        b.value = "value";
        b.settings = c.settings;
        items << b;
    }
    LogList list = makeBatch(address(), items);
    // Sets each map once more to exactly the case's keys, because the key check at the end allows
    // no others and the last case must start without even an endpoint.
    for (size_t i = 0; i < std::size(cases); ++i)
        list.items[static_cast<int>(i)].item.settings = cases[i].settings;
    EXPECT_TRUE(plugin->writeData(&list));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& request = requests[i];
        EXPECT_EQ(request.method, cases[i].method);
        EXPECT_EQ(request.target, cases[i].target);
        EXPECT_EQ(request.body, cases[i].body);
        EXPECT_EQ(request.header("X-H"), cases[i].header);
        QStringList keys = cases[i].settings.keys();
        // The expected keys are the case's own plus those of the five settings it lacked: none for
        // the first case, all five for the empty one. They are sorted because a QMap lists its
        // keys in ascending order.
        for (const char* key : {"body", "encoding", "endpoint", "header", "type"})
            if (!keys.contains(key)) keys << key;
        keys.sort();
        EXPECT_EQ(list.items[static_cast<int>(i)].item.settings.keys(), keys);
    }
}

// Every request of a cycle carries its own headers, none of another's, also
// where its header text shares its first entry with the one before, and
// after a list could not be built.
TEST_F(CycleTest, EachRequestCarriesItsOwnHeaders)
{
    struct Case {
        QString header, value;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> json{"Accept: application/json",
                                        "Content-Type: application/json", "charsets: utf-8"};
    // The first list is taken by value, so the shared JSON lines are extended in a copy and stay
    // the same for the next row.
    const auto with = [](std::vector<std::string> lines, std::vector<std::string> more) {
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    // Each row differs from the one before in a way that a reused list would get wrong: the same
    // header with a plain body must lose the JSON lines, a second header is added, the first one
    // goes, then all go, and at the end the first row's header comes back with a JSON body.
    const Case cases[] = {
        {"{X-A: 1}", "{\"j\": 1}", with(json, {"X-A: 1"})},
        {"{X-A: 1}", "plain", {"charsets: utf-8", "X-A: 1"}},
        {"{X-A: 1}{X-B: 2}", "plain", {"charsets: utf-8", "X-A: 1", "X-B: 2"}},
        {"{X-B: 2}", "plain", {"charsets: utf-8", "X-B: 2"}},
        {"", "plain", {"charsets: utf-8"}},
        {"{X-A: 1}", "{\"j\": 2}", with(json, {"X-A: 1"})},
    };
    // The second item's list fails at its first line (after the first
    // item's four): the item is tried again on a new handle, with a whole list.
    curl_boundary::failCalls(curl_boundary::Call::SlistAppend, {4 + 1});
    QList<BatchItem> items;
    for (const Case& c : cases) {
        BatchItem b;
        b.endpoint = "in";
        b.value = c.value;
        b.settings["header"] = c.header;
        items << b;
    }
    LogList list = makeBatch(address(), items);
    EXPECT_TRUE(plugin->writeData(&list));
    // The attempt whose list failed sent nothing, so there is one request for each row and the
    // indexes below line up with the cases.
    ASSERT_EQ(server.requests().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The prefixes spell out application/json because libcurl sends Accept and Content-Type
        // lines of its own with other values, which must not be collected here.
        std::vector<std::string> lines;
        // Those the plugin adds, not libcurl's own.
        for (const std::string& line : server.requests()[i].headerLines())
            if (line.rfind("X-", 0) == 0 || line.rfind("charsets:", 0) == 0 ||
                line.rfind("Accept: application/json", 0) == 0 ||
                line.rfind("Content-Type: application/json", 0) == 0)
                lines.push_back(line);
        EXPECT_EQ(lines, cases[i].lines);
    }
    // The rows' own headers come to 1 + 1 + 2 + 1 + 0 + 1 = 6. The failed attempt adds none, as it
    // broke off at "charsets", before it reached X-A.
    EXPECT_EQ(logTexts().filter("Adding header: ").size(), 6);
    EXPECT_EQ(curl_boundary::counts().easyInit, 2);
    // Lists are freed after every request, and so is anything left from the one that could not be
    // built.
    EXPECT_EQ(curl_boundary::openLists(), 0);
}
