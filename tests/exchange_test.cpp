// One request/response exchange against a real server: what goes on the wire,
// what comes back, and the log lines.
#include "exchange_fixture.h"

TEST_F(ExchangeTest, MethodWordFollowsType)
{
    const struct {
        const char* type;
        const char* method;
        const char* shown;
    } cases[] = {{"0", "POST", "0"}, {"1", "GET", "1"},  {"2", "PUT", "2"}, {"3", "DELETE", "3"},
                 {"7", "POST", "7"}, {"x", "POST", "0"}, {"", "POST", "0"}, {"-1", "POST", "-1"}};
    for (const auto& c : cases) {
        item.settings["type"] = c.type;
        virel_stand_in::clearLog();
        EXPECT_EQ(run("").code, 200);
        EXPECT_EQ(last().method, c.method) << "type " << c.type;
        EXPECT_TRUE(logTexts()[0].contains(QString(". Type: ") + c.shown + " Post: "))
            << s(logTexts()[0]);
    }
}

TEST_F(ExchangeTest, SendsToTheComposedUrl)
{
    item.settings["endpoint"] = " /a b/grün?x=1 ";
    EXPECT_EQ(run("").code, 200);
    EXPECT_EQ(last().target, "/a%20b/gr%C3%BCn?x=1");
}

TEST_F(ExchangeTest, BodyRules)
{
    const struct {
        const char* name;
        const char* body;
        const char* encoding;
        const char* type;
        bool attached;
        const char* sent;
        const char* contentType;
    } cases[] = {
        {"empty text: no body", "", "0", "0", false, "", ""},
        {"one blank: no body", " ", "0", "0", false, "", ""},
        {"one blank, form encoding: no body", " ", "1", "2", false, "", ""},
        {"two blanks are a body", "  ", "0", "0", true, "  ", "application/x-www-form-urlencoded"},
        {"two blanks under Auto", "  ", "2", "0", true, "  ", "application/x-www-form-urlencoded"},
        {"a body on a GET", "a=1", "0", "1", true, "a=1", "application/x-www-form-urlencoded"},
        {"a body on a DELETE", "a=1", "0", "3", true, "a=1", "application/x-www-form-urlencoded"},
        {"Auto encodes a form", "size=big box&colour=grün", "2", "0", true,
         "size=big%20box&colour=gr%C3%BCn", "application/x-www-form-urlencoded"},
        {"None sends the form as written", "size=big box&colour=grün", "0", "0", true,
         "size=big box&colour=gr\xc3\xbcn", "application/x-www-form-urlencoded"},
        {"an empty encoding reads as None", "size=big box", "", "0", true, "size=big box",
         "application/x-www-form-urlencoded"},
        {"a value holding =", "a=b=c", "2", "0", true, "a=b%3Dc",
         "application/x-www-form-urlencoded"},
        {"base64 padding", "token=abc==", "1", "2", true, "token=abc%3D%3D",
         "application/x-www-form-urlencoded"},
        {"URL encode of JSON without =: empty", "{\"a\": 1}", "1", "0", true, "",
         "application/json"},
        {"Auto leaves JSON alone", "{\"a\": 1}", "2", "0", true, "{\"a\": 1}", "application/json"},
        {"a JSON array with a line feed", "[1,\n2]", "0", "2", true, "[1,\n2]", "application/json"},
        {"plain text under Auto", "plain\ntext", "2", "0", true, "plain\ntext",
         "application/x-www-form-urlencoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        item.settings["encoding"] = c.encoding;
        item.settings["type"] = c.type;
        EXPECT_EQ(run(QString::fromUtf8(c.body)).code, 200);
        const test_server::Request r = last();
        EXPECT_EQ(r.hasBody, c.attached);
        EXPECT_EQ(r.body, c.sent);
        EXPECT_EQ(r.header("Content-Type"), c.contentType);
    }
}

TEST_F(ExchangeTest, BodilessRequestAfterABodyOnTheSameHandleSendsNoBody)
{
    for (const char* type : {"0", "2", "1"}) {
        item.settings["type"] = type;
        EXPECT_EQ(run("first=body").code, 200);
        EXPECT_EQ(last().body, "first=body");
        EXPECT_EQ(run("").code, 200);
        const test_server::Request r = last();
        EXPECT_FALSE(r.hasBody) << type;
        EXPECT_FALSE(r.has("Content-Type")) << type;
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(ExchangeTest, HeaderLinesInOrder)
{
    const std::string ua = "User-Agent: Virel Connect REST API Connector";
    const struct {
        const char* body;
        const char* defaults;
        const char* itemHeaders;
        std::vector<std::string> lines;  // on the wire, Host and Content-Length left out
    } cases[] = {
        {"", "", "", {ua, "Accept: */*", "charsets: utf-8"}},
        {"{}",
         "",
         "",
         {ua, "Accept: application/json", "Content-Type: application/json", "charsets: utf-8"}},
        {"",
         "{A: 1}",
         "{B: 2}{A: 3}",
         {ua, "Accept: */*", "charsets: utf-8", "A: 1", "B: 2", "A: 3"}},
        {"[]",
         "{Accept: text/plain}",
         "",
         {ua, "Accept: application/json", "Content-Type: application/json", "charsets: utf-8",
          "Accept: text/plain"}},
        {"", "{A: 1", "{B: 2}", {ua, "Accept: */*", "charsets: utf-8", "A: 1{B: 2"}},
        {"", "x {A: 1} y", "{}", {ua, "Accept: */*", "charsets: utf-8", "A: 1"}},
        {"",
         "",
         "{User-Agent: mine/1.0}",
         {"Accept: */*", "charsets: utf-8", "User-Agent: mine/1.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.defaults) + " + " + c.itemHeaders);
        EXPECT_EQ(run(c.body, QString(c.defaults) + c.itemHeaders).code, 200);
        std::vector<std::string> lines;
        for (const std::string& line : last().headerLines())
            if (line.rfind("Host:", 0) != 0 && line.rfind("Content-Length:", 0) != 0)
                lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(ExchangeTest, HeaderTextSyntax)
{
    const struct {
        const char* text;
        QStringList logged;
    } cases[] = {
        {"{A: 1}{B: 2}", {"Adding header: A: 1", "Adding header: B: 2"}},
        {"{{A: 1}}", {"Adding header: {A: 1"}},
        {"x {A: 1} y", {"Adding header: A: 1"}},
        {"{ A: 1 }", {"Adding header: A: 1"}},
        {"{}", {}},
        {"no braces", {}},
        {"{Line\nBreak: x}", {"Adding header: Line Break: [redacted]"}},
        {"{A: 1}{B: 2", {"Adding header: A: 1"}},   // an unclosed brace adds nothing
        {"{NoColon}", {"Adding header: NoColon"}},  // sent as written; libcurl decides
        {"{Grüße: x}", {"Adding header: Grüße: x"}},
    };
    for (const auto& c : cases) {
        virel_stand_in::clearLog();
        run("", c.text);
        QStringList logged;
        for (const QString& line : logTexts())
            if (line.startsWith("Adding header: ")) logged << line;
        EXPECT_EQ(logged, c.logged) << c.text;
    }
}

// Blanks at an entry's ends or before its colon would make a line that
// continues the one before it, or a request servers must refuse: they are
// removed before the entry is appended, and the log shows it as appended.
// The reply line shows the header text as the settings hold it.
TEST_F(ExchangeTest, BlanksAroundAHeaderNameAreRemoved)
{
    const struct {
        const char* text;
        const char* wire;    // the entry's line as the server got it, "" for none
        const char* logged;  // the "Adding header: " line after the prefix
    } cases[] = {
        {"{ X-A: 1 }", "X-A: 1", "X-A: 1"},
        {"{X-A : 1}", "X-A: 1", "X-A: 1"},
        {"{ \t X-A \t: 1\t }", "X-A: 1", "X-A: 1"},
        {"{X-A:  1 }", "X-A:  1", "X-A:  1"},  // blanks right after the colon stay
        {"{ X-A: one two }", "X-A: one two", "X-A: one two"},
        {"{ X A: 1 }", "X A: 1", "X A: 1"},  // inside the name they stay
        {"{ X-A:\t1 }", "X-A:\t1", "X-A:\t1"},
        {"{ X-NoColon }", "", "X-NoColon"},  // libcurl sends no line without a colon
        {"{ Expect: }", "", "Expect:"},      // libcurl's way to send no Expect
        {"{ X-Auth-Token : t }", "X-Auth-Token: t", "X-Auth-Token: [redacted]"},
        {"{\nX-A : 1\r\n}", "X-A: 1", "X-A: [redacted]"},
        {"{ X-A: 1\n X-B: 2 }", "X-A: 1  X-B: 2", "X-A: [redacted]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        server.clear();
        virel_stand_in::clearLog();
        EXPECT_EQ(run("", c.text).code, 200);
        const std::string head = last().head + "\r\n";
        std::vector<std::string> userLines;
        size_t from = head.find("\r\n") + 2;
        for (size_t end; (end = head.find("\r\n", from)) != std::string::npos; from = end + 2) {
            const std::string line = head.substr(from, end - from);
            EXPECT_TRUE(line.empty() || (line[0] != ' ' && line[0] != '\t')) << line;
            if (line.rfind("X", 0) == 0 || line.rfind("Expect", 0) == 0) userLines.push_back(line);
        }
        EXPECT_EQ(userLines,
                  *c.wire ? std::vector<std::string>{c.wire} : std::vector<std::string>{});
        EXPECT_EQ(logTexts().filter("Adding header: "),
                  QStringList{QString("Adding header: ") + c.logged});
    }
    EXPECT_EQ(logTexts().filter(" Headers: { X-A: [redacted]} URL: ").size(), 1)
        << s(logTexts().join('|'));
}

TEST_F(ExchangeTest, BasicAuthOnlyWithAUserName)
{
    const struct {
        const char* user;
        const char* password;
        const char* authorization;
    } cases[] = {{"u", "p", "Basic dTpw"}, {"u", "", "Basic dTo="}, {"", "p", ""}};
    for (const auto& c : cases) {
        curl_easy_cleanup(curl);  // credentials stay on a handle: a fresh one per case
        api->initCurl(curl);
        device.settings.clear();
        device.settings["username"] = c.user;
        device.settings["password"] = c.password;
        EXPECT_EQ(run("").code, 200);
        EXPECT_EQ(last().header("Authorization"), c.authorization) << c.user;
        EXPECT_TRUE(device.settings.contains("password"));
    }
    device.settings.clear();
    device.settings["username"] = "";
    run("");
    EXPECT_FALSE(device.settings.contains("password"));  // looked up only with a user name
}

TEST_F(ExchangeTest, EveryRequestHasAConnectionOfItsOwn)
{
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run("x=1").code, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(server.connections(), 3);
    EXPECT_NE(requests[0].connection, requests[1].connection);
    EXPECT_NE(requests[1].connection, requests[2].connection);
}

TEST_F(ExchangeTest, ReplyBecomesResultAndResponseText)
{
    const struct {
        int status;
        std::vector<std::string> pieces;
        const char* response;
    } cases[] = {
        {200, {"a\r\nb\n"}, "a\rb"},
        {200, {"ab", "cd", "\nef"}, "abcdef"},
        {201, {""}, ""},
        {404, {"missing\n"}, "missing"},
        {503, {"busy"}, "busy"},
        {302, {"moved"}, "moved"},
        {200, {"gr\xc3\xbcn"}, "grün"},
    };
    for (const auto& c : cases) {
        test_server::Reply reply;
        reply.status = c.status;
        reply.pieces = c.pieces;
        reply.headers = {{"Location", "/elsewhere"}};
        server.route("/", reply);
        const Outcome o = run("");
        EXPECT_EQ(o.code, c.status);
        EXPECT_EQ(o.response, QString::fromUtf8(c.response));
        EXPECT_EQ(o.result,
                  "Code: " + QString::number(c.status) + " " + QString::fromUtf8(c.response));
        EXPECT_TRUE(logTexts(virel_stand_in::Level::Error).isEmpty());
    }
    EXPECT_EQ(server.requests().size(), std::size(cases));  // no redirect followed
}

TEST_F(ExchangeTest, LogLinesOfOneExchange)
{
    item.name = "tank level";
    item.settings["endpoint"] = "in";
    item.settings["type"] = "2";
    server.route("/in", {201, "done\n"});
    run("{\"v\":\n1}", "{A: 1}{B: 2}");
    const QString url = q(server.url()) + "/in";
    EXPECT_EQ(logTexts(),
              QStringList({
                  "Writing/Reading REST API " + url + ". Item: tank level. Type: 2 Post: {\"v\":1}",
                  "Adding header: A: 1",
                  "Adding header: B: 2",
                  "REST API response: (201) done POST: {\"v\":1} Headers: {A: 1}{B: 2} URL: " + url,
                  "Result: Code: 201 done",
              }));
    EXPECT_EQ(last().body, "{\"v\":\n1}");  // sent with its line feed
}

TEST_F(ExchangeTest, RefusedConnection)
{
    device.address = "http://127.0.0.1:" + QString::number(refusedPort());
    const Outcome o = run("a=1", "{A: 1}");
    EXPECT_EQ(o.code, -CURLE_COULDNT_CONNECT);
    const QString error = curl_easy_strerror(CURLE_COULDNT_CONNECT);
    EXPECT_EQ(o.result, error);
    EXPECT_EQ(o.response, "");
    const QStringList lines = logTexts();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[2].startsWith("REST API response: (0)  POST: a=1"));
    EXPECT_EQ(logTexts(virel_stand_in::Level::Error),
              QStringList("Curl error REST API: " + error + ". curl res: 7"));
    EXPECT_EQ(lines[4], "Result: " + error);
}

TEST_F(ExchangeTest, NullHandleMakesNoTransfer)
{
    curl_easy_cleanup(curl);
    curl = nullptr;
    curl_boundary::reset();
    Outcome o{0, "kept result", "kept response"};
    o.code = api->writeReadToServer(&device, &item, "a=1", "{A: 1}", false, &o.result, nullptr,
                                    &o.response);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.result, "kept result");
    EXPECT_EQ(o.response, "kept response");
    const QStringList lines = logTexts();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Writing/Reading REST API "));
    EXPECT_EQ(lines[1], "Result: kept result");
    EXPECT_EQ(item.settings.keys(), QStringList({"endpoint", "type"}));
    EXPECT_TRUE(device.settings.isEmpty());
    EXPECT_EQ(curl_boundary::counts().perform, 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ExchangeTest, LookupsAddMissingSettings)
{
    run("");
    EXPECT_EQ(item.settings.keys(), QStringList({"encoding", "endpoint", "type"}));
    EXPECT_EQ(device.settings.keys(), QStringList({"timeout", "username"}));
}

TEST_F(ExchangeTest, ConnectionTimeoutFromSettings)
{
    const struct {
        const char* timeout;
        long seconds;
    } cases[] = {{"0", 10}, {"-5", 10}, {"", 10}, {"ten", 10}, {"1", 1}, {"30", 30}};
    for (const auto& c : cases) {
        device.settings["timeout"] = c.timeout;
        run("");
        EXPECT_EQ(curl_boundary::performs().back().longs[CURLOPT_CONNECTTIMEOUT], c.seconds)
            << c.timeout;
    }
}

TEST_F(ExchangeTest, CommonOptionsOnEveryHandle)
{
    for (bool debug : {false, true}) {
        REST_API::debugLog = debug;
        curl_easy_cleanup(curl);
        api->initCurl(curl);
        REST_API::debugLog = false;
        run("");
        curl_boundary::Perform p = curl_boundary::performs().back();
        EXPECT_EQ(p.longs[CURLOPT_SSL_VERIFYPEER], 1);
        EXPECT_EQ(p.longs[CURLOPT_SSL_VERIFYHOST], 2);
        EXPECT_EQ(p.longs[CURLOPT_SSL_VERIFYSTATUS], 0);
        EXPECT_EQ(p.longs[CURLOPT_VERBOSE], debug ? 1 : 0);
        EXPECT_EQ(p.longs[CURLOPT_FORBID_REUSE], 1);
        EXPECT_EQ(p.longs[CURLOPT_NOSIGNAL], 1);
        EXPECT_EQ(p.longs[CURLOPT_LOW_SPEED_LIMIT], 1);
        EXPECT_EQ(p.longs[CURLOPT_LOW_SPEED_TIME], 60);
        EXPECT_EQ(p.texts[CURLOPT_USERAGENT], "Virel Connect REST API Connector");
        EXPECT_EQ(p.texts[CURLOPT_PROTOCOLS_STR], "http,https");
        EXPECT_EQ(p.texts[CURLOPT_REDIR_PROTOCOLS_STR], "http,https");
        EXPECT_EQ(p.longs[CURLOPT_HTTP_VERSION], CURL_HTTP_VERSION_1_1);
    }
}

TEST_F(ExchangeTest, OnlyHttpAndHttpsAreSpoken)
{
    for (const QString& address :
         {QString("file:///etc/hostname"), "ftp://127.0.0.1:" + QString::number(server.port()),
          QString("gopher://127.0.0.1:1/")}) {
        device.address = address;
        const Outcome o = run("");
        EXPECT_EQ(o.code, -CURLE_UNSUPPORTED_PROTOCOL) << s(address);
        EXPECT_EQ(o.result, curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
        EXPECT_EQ(o.response, "");
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(ExchangeTest, CredentialHeadersReachTheServerButNotTheLog)
{
    const QString headers =
        "{Authorization: Bearer s3cr3t-t0ken}{X-API-Key: k3y-value}{Cookie: sid=c00kie}"
        "{x-auth-token:tok-v4lue}{Accept-Language: en-US}";
    run("", headers);
    const test_server::Request r = last();
    EXPECT_EQ(r.header("Authorization"), "Bearer s3cr3t-t0ken");
    EXPECT_EQ(r.header("X-API-Key"), "k3y-value");
    EXPECT_EQ(r.header("x-auth-token"), "tok-v4lue");
    const QString log = logTexts().join("\n");
    for (const char* secret : {"s3cr3t", "k3y-value", "c00kie", "tok-v4lue"})
        EXPECT_FALSE(log.contains(secret)) << secret;
    EXPECT_TRUE(log.contains("Adding header: Authorization: [redacted]"));
    EXPECT_TRUE(log.contains("Adding header: x-auth-token: [redacted]"));
    EXPECT_TRUE(log.contains("Adding header: Accept-Language: en-US"));
    EXPECT_TRUE(
        log.contains(" Headers: {Authorization: [redacted]}{X-API-Key: [redacted]}"
                     "{Cookie: [redacted]}{x-auth-token: [redacted]}"
                     "{Accept-Language: en-US} URL: "));
}

TEST_F(ExchangeTest, CredentialHeaderNamesAreFoundWhateverTheirBlanksAndCase)
{
    const struct {
        const char* header;
        const char* added;  // in the "Adding header: " line, as appended
        const char* text;   // in the reply line, as the settings hold it
        const char* wire;   // the line as the server got it
    } cases[] = {
        {"{Authorization : x1}", "Authorization: [redacted]", "Authorization : [redacted]",
         "Authorization: x1"},
        {"{ Cookie: y1}", "Cookie: [redacted]", " Cookie: [redacted]", "Cookie: y1"},
        {"{Proxy-Authorization: Basic z1}", "Proxy-Authorization: [redacted]",
         "Proxy-Authorization: [redacted]", "Proxy-Authorization: Basic z1"},
        {"{PROXY-AUTHORIZATION:z2}", "PROXY-AUTHORIZATION: [redacted]",
         "PROXY-AUTHORIZATION: [redacted]", "PROXY-AUTHORIZATION:z2"},
        {"{My-Secret-Thing: z3}", "My-Secret-Thing: [redacted]", "My-Secret-Thing: [redacted]",
         "My-Secret-Thing: z3"},
        // The key headers most APIs use, by exact name, by part and by ending.
        {"{api_key: k1}", "api_key: [redacted]", "api_key: [redacted]", "api_key: k1"},
        {"{X-Auth-Key: k2}", "X-Auth-Key: [redacted]", "X-Auth-Key: [redacted]", "X-Auth-Key: k2"},
        {"{Ocp-Apim-Subscription-Key: k3}", "Ocp-Apim-Subscription-Key: [redacted]",
         "Ocp-Apim-Subscription-Key: [redacted]", "Ocp-Apim-Subscription-Key: k3"},
        {"{X-Access-Key: k4}", "X-Access-Key: [redacted]", "X-Access-Key: [redacted]",
         "X-Access-Key: k4"},
        {"{Private-Key: k5}", "Private-Key: [redacted]", "Private-Key: [redacted]",
         "Private-Key: k5"},
        {"{X-Session-Id: k6}", "X-Session-Id: [redacted]", "X-Session-Id: [redacted]",
         "X-Session-Id: k6"},
        {"{Set-Cookie: k7}", "Set-Cookie: [redacted]", "Set-Cookie: [redacted]", "Set-Cookie: k7"},
        {"{X-Passwd: k8}", "X-Passwd: [redacted]", "X-Passwd: [redacted]", "X-Passwd: k8"},
        {"{X-Signature: k9}", "X-Signature: [redacted]", "X-Signature: [redacted]",
         "X-Signature: k9"},
        {"{X-Authorizationless: k10}", "X-Authorizationless: [redacted]",
         "X-Authorizationless: [redacted]", "X-Authorizationless: k10"},
        // Neither a stray brace nor an invisible character hides the name.
        {"{{Cookie: session=k11}", "{Cookie: [redacted]", "{Cookie: [redacted]",
         "{Cookie: session=k11"},
        {"{Cookie\u200b: k12}", "Cookie\u200b: [redacted]", "Cookie\u200b: [redacted]",
         "Cookie\xe2\x80\x8b: k12"},
        // "key" inside a name is no ending.
        {"{X-Keyboard: shown}", "X-Keyboard: shown", "X-Keyboard: shown", "X-Keyboard: shown"},
        {"{Accept-Language: en}", "Accept-Language: en", "Accept-Language: en",
         "Accept-Language: en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        virel_stand_in::clearLog();
        server.clear();
        run("", QString::fromUtf8(c.header));
        const QStringList lines = logTexts();
        EXPECT_TRUE(lines.contains(QString("Adding header: ") + QString::fromUtf8(c.added)))
            << lines.join("\n").toStdString();
        EXPECT_EQ(
            lines.filter(QString(" Headers: {") + QString::fromUtf8(c.text) + "} URL: ").size(), 1);
        EXPECT_NE((last().head + "\r\n").find(std::string("\r\n") + c.wire + "\r\n"),
                  std::string::npos)
            << last().head;
    }
}

TEST_F(ExchangeTest, LineBreakOutsideTheBracesIsABlankInTheReplyLine)
{
    run("", "{A: 1}\r\n{B: 2}\n");
    EXPECT_EQ(logTexts().filter(" Headers: {A: 1}  {B: 2}  URL: ").size(), 1);
    for (const QString& line : logTexts()) EXPECT_FALSE(line.contains('\n')) << s(line);
}

TEST_F(ExchangeTest, AddHeadersAppendsToAListThatHasEntries)
{
    curl_slist* list = curl_slist_append(nullptr, "X-First: 1");
    ASSERT_TRUE(api->addHeaders(curl, list, "{X-Third: 3}", false));
    std::vector<std::string> lines;
    for (curl_slist* entry = list; entry; entry = entry->next) lines.push_back(entry->data);
    EXPECT_EQ(lines, (std::vector<std::string>{"X-First: 1", "charsets: utf-8", "X-Third: 3"}));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
}

TEST_F(ExchangeTest, HeaderThatCannotBeAppendedEndsAsOutOfMemory)
{
    for (int failing : {1, 2, 4}) {
        curl_boundary::reset();
        curl_boundary::failCalls(curl_boundary::Call::SlistAppend, {failing});
        virel_stand_in::clearLog();
        const Outcome o = run("{}", "{Authorization: x}{B: 2}");
        EXPECT_EQ(o.code, -CURLE_OUT_OF_MEMORY) << failing;
        EXPECT_EQ(o.result, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        EXPECT_EQ(curl_boundary::counts().perform, 0);
        EXPECT_EQ(curl_boundary::openLists(), 0);
        EXPECT_EQ(logTexts(virel_stand_in::Level::Error),
                  QStringList("Curl error REST API: Out of memory. curl res: 27"));
        EXPECT_TRUE(logTexts().filter("REST API response: (0) ").size() == 1);
    }
    EXPECT_TRUE(server.requests().empty());
    curl_boundary::reset();
    EXPECT_EQ(run("").code, 200);  // the handle still works
}

// libcurl 8 rejects a header line of 300 KiB or more from the request
// without a word; every release refuses it as an append that failed.
TEST_F(ExchangeTest, HeaderLineOfThreeHundredKibIsRefused)
{
    const int limit = 300 * 1024;
    const std::string name = "X-Big: ";
    for (int length : {limit - 1, limit}) {
        SCOPED_TRACE(length);
        server.clear();
        const std::string value(static_cast<size_t>(length) - name.size(), 'v');
        const Outcome o = run("", q("{" + name + value + "}"));
        if (length < limit) {
            EXPECT_EQ(o.code, 200);
            EXPECT_EQ(last().header("X-Big"), value);
        } else {
            EXPECT_EQ(o.code, -CURLE_OUT_OF_MEMORY);
            EXPECT_EQ(o.result, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
            EXPECT_TRUE(server.requests().empty());
        }
    }
    // The limit is in bytes, as libcurl counts them: two-byte characters
    // reach it at half as many.
    server.clear();
    QString wide = "X-Big: ";
    wide += QString((limit - wide.size()) / 2, QChar(0xe9));
    ASSERT_EQ(wide.toUtf8().size(), limit - 1);
    wide += 'v';
    const Outcome o = run("", "{" + wide + "}");
    EXPECT_EQ(o.code, -CURLE_OUT_OF_MEMORY);
    EXPECT_TRUE(server.requests().empty());
}

// Where libcurl 8 reports a transfer with another code than 7.88 (100,
// CURLE_TOO_LARGE, for a line or head too large; 63 for a reply that
// declared no size and reached the size limit), the exchange ends as 7.88's.
TEST_F(ExchangeTest, LaterLibcurlCodesEndAsLibcurl788s)
{
    const auto tooLarge = static_cast<CURLcode>(100);
    test_server::Reply closed;
    closed.kind = test_server::Reply::Kind::Close;
    const struct {
        const char* name;
        test_server::Reply reply;
        bool transferred;  // the transfer is made before the code is returned
        CURLcode code;
        CURLcode outcome;
        long status;
    } cases[] = {
        {"too large before sending", {}, false, tooLarge, CURLE_OUT_OF_MEMORY, 0},
        {"too large after a status", {}, true, tooLarge, CURLE_RECV_ERROR, 200},
        {"too large after sending, no status", closed, true, tooLarge, CURLE_RECV_ERROR, 0},
        {"size limit after body bytes", {}, true, CURLE_FILESIZE_EXCEEDED, CURLE_WRITE_ERROR, 200},
        {"size limit before the body",
         {200, ""},
         true,
         CURLE_FILESIZE_EXCEEDED,
         CURLE_FILESIZE_EXCEEDED,
         200},
        {"size limit, no transfer", {}, false, CURLE_FILESIZE_EXCEEDED, CURLE_FILESIZE_EXCEEDED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        curl_boundary::reset();
        virel_stand_in::clearLog();
        server.clear();
        server.route("/", c.reply);
        if (c.transferred)
            curl_boundary::answerAfterTransfer({1}, c.code);
        else
            curl_boundary::failCalls(curl_boundary::Call::Perform, {1}, c.code);
        const Outcome o = run("");
        EXPECT_EQ(o.code, -static_cast<int>(c.outcome));
        EXPECT_EQ(o.result, curl_easy_strerror(c.outcome));
        EXPECT_EQ(logTexts(virel_stand_in::Level::Error),
                  QStringList("Curl error REST API: " + QString(curl_easy_strerror(c.outcome)) +
                              ". curl res: " + QString::number(c.outcome)));
        EXPECT_EQ(logTexts().filter(QString("REST API response: (%1) ").arg(c.status)).size(), 1);
        EXPECT_EQ(server.requests().size(), c.transferred ? 1u : 0u);
    }
}

TEST(WriteCallback, AppendsBytesUnchanged)
{
    std::string buffer;
    char bytes[] = "ab\xff\xfe";
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(bytes, 1, 4, &buffer), 4u);
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(bytes, 1, 0, &buffer), 0u);
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(bytes, 2, 1, &buffer), 2u);
    EXPECT_EQ(buffer, std::string("ab\xff\xfe"
                                  "ab"));
}

namespace {
QStringList qtWarnings;
void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg) qtWarnings << text;
}
}  // namespace

TEST_F(ExchangeTest, HandleThatCannotBeOpenedWarnsThroughQt)
{
    curl_boundary::failAlways(curl_boundary::Call::EasyInit);
    qtWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    void* handle = reinterpret_cast<void*>(1);
    api->initCurl(handle);
    qInstallMessageHandler(previous);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(qtWarnings, QStringList("CURL FAILED:  0x0"));
    EXPECT_TRUE(logTexts().isEmpty());  // not the host's log
}

// The callback takes up to 16 MiB and refuses the byte beyond, keeping what
// it had, so libcurl ends the transfer with its write error.
TEST(WriteCallback, RefusesBytesBeyondTheLimit)
{
    std::string buffer(16 * 1024 * 1024 - 2, 'x');
    char bytes[] = "abc";
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(bytes, 1, 3, &buffer), 0u);
    EXPECT_EQ(buffer.size(), 16u * 1024 * 1024 - 2);
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(bytes, 1, 2, &buffer), 2u);
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(bytes, 1, 1, &buffer), 0u);
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(bytes, 1, 0, &buffer), 0u);  // nothing is no error
    EXPECT_EQ(buffer.size(), 16u * 1024 * 1024);
}

// A line break inside braces stays inside its one header line: no header,
// header block or request of its own reaches the wire, and the log shows
// neither the value nor the break.
TEST_F(ExchangeTest, LineBreaksInsideAHeaderStayInItsLine)
{
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> lines;  // the user's header lines as the server got them
        const char* logged;              // the "Adding header: " line
        const char* secret;              // what the log must not show
    } cases[] = {
        {"request splitting",
         "{X-A: 1\r\nContent-Length: 0\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: evil\r\n\r\n}",
         {"X-A: 1  Content-Length: 0    GET /smuggled HTTP/1.1  Host: evil"},
         "Adding header: X-A: [redacted]",
         "smuggled"},
        {"a credential header behind a harmless one",
         "{X-Trace: 1\r\nAuthorization: Bearer S3}",
         {"X-Trace: 1  Authorization: Bearer S3"},
         "Adding header: X-Trace: [redacted]",
         "S3"},
        {"a pasted token with its line feed",
         "{Authorization: Bearer abc\n}",
         {"Authorization: Bearer abc"},
         "Adding header: Authorization: [redacted]",
         "abc"},
        // libcurl sends no line without a colon at all.
        {"a break and no colon", "{X-\nA}", {}, "Adding header: [redacted]", "X- A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear();
        virel_stand_in::clearLog();
        EXPECT_EQ(run("", c.text).code, 200);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/");
        EXPECT_FALSE(requests[0].has("Host: evil"));
        std::vector<std::string> lines;
        for (const std::string& line : requests[0].headerLines())
            if (line.rfind("X-", 0) == 0 || line.rfind("Authorization", 0) == 0)
                lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(logTexts().filter("Adding header: "), QStringList{c.logged});
        for (const QString& line : logTexts()) {
            EXPECT_FALSE(line.contains('\r') || line.contains('\n')) << s(line);
            EXPECT_FALSE(line.contains(c.secret)) << s(line);
        }
    }
}

// A password in the address reaches the server but not the log.
TEST_F(ExchangeTest, PasswordInTheAddressIsMaskedInTheLog)
{
    device.address = "http://bob:PW-s3cret@127.0.0.1:" + QString::number(server.port()) + "/";
    item.settings["endpoint"] = "x";
    EXPECT_EQ(run("").code, 200);
    EXPECT_EQ(last().header("Authorization"), "Basic Ym9iOlBXLXMzY3JldA==");
    const QString shown =
        "http://bob:[redacted]@127.0.0.1:" + QString::number(server.port()) + "/x";
    EXPECT_TRUE(logTexts()[0].startsWith("Writing/Reading REST API " + shown + ". Item: "));
    EXPECT_TRUE(logTexts().filter(" URL: " + shown).size() == 1);
    for (const QString& line : logTexts()) EXPECT_FALSE(line.contains("s3cret")) << s(line);
}

// libcurl reads a password from more forms of address than "scheme://":
// wherever it finds one and sends it, the log masks it.
TEST_F(ExchangeTest, PasswordThatLibcurlReadsIsMaskedWhateverTheForm)
{
    const QString host = "127.0.0.1:" + QString::number(server.port());
    for (const QString& address :
         {"http:/bob:pw-s3cret@" + host + "/x", "http:///bob:pw-s3cret@" + host + "/x",
          "bob:pw-s3cret@" + host + "/x?next=http://elsewhere/"}) {
        SCOPED_TRACE(address.toStdString());
        server.clear();
        virel_stand_in::clearLog();
        device.address = address;
        EXPECT_EQ(run("").code, 200);
        EXPECT_EQ(last().header("Authorization"), "Basic Ym9iOnB3LXMzY3JldA==");
        const QStringList lines = logTexts();
        EXPECT_EQ(lines.filter("bob:[redacted]@" + host + "/x").size(), 2) << s(lines.join("\n"));
        for (const QString& line : lines) EXPECT_FALSE(line.contains("s3cret")) << s(line);
    }
}

// A key in the query goes to the server; the log shows the parameter's name.
TEST_F(ExchangeTest, CredentialQueryValuesAreMaskedInTheLog)
{
    item.settings["endpoint"] = "data?access_token=T0k3n&page=2&API_KEY=s3cret#x&token=frag";
    EXPECT_EQ(run("").code, 200);
    EXPECT_EQ(last().target, "/data?access_token=T0k3n&page=2&API_KEY=s3cret");
    const QString shown = "/data?access_token=[redacted]&page=2&API_KEY=[redacted]#x&token=frag";
    const QStringList lines = logTexts();
    EXPECT_TRUE(lines[0].contains(shown + ". Item: ")) << s(lines[0]);
    EXPECT_EQ(lines.filter(" URL: " + q(server.url()) + shown).size(), 1);
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains("T0k3n")) << s(line);
        EXPECT_FALSE(line.contains("s3cret")) << s(line);
    }
}

// libcurl takes the URL and each header line as C strings: what holds
// U+0000 would go out cut there, so it does not go out at all. (An address
// with a scheme that Qt can read has it encoded as "%00" instead.)
TEST_F(ExchangeTest, UrlOrHeaderHoldingNulIsNotSent)
{
    const QString nul(QChar(0));
    const QString host = "127.0.0.1:" + QString::number(server.port());
    const struct {
        const char* name;
        QString address;
        QString headers;
        CURLcode code;
        QString shown;  // in the request line
    } cases[] = {
        {"in an address without a scheme", host + "/a" + nul + "b", "", CURLE_URL_MALFORMAT,
         host + "/a\\x00b"},
        {"in a header", host + "/a", "{Authorization: Bearer PART1" + nul + "PART2}",
         CURLE_OUT_OF_MEMORY, host + "/a"},
        {"in both: the header first", host + "/a" + nul, "{X-A: 1" + nul + "}", CURLE_OUT_OF_MEMORY,
         host + "/a\\x00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        curl_boundary::reset();
        virel_stand_in::clearLog();
        device.address = c.address;
        const Outcome o = run("v=1", c.headers);
        EXPECT_EQ(o.code, -static_cast<int>(c.code));
        EXPECT_EQ(o.result, curl_easy_strerror(c.code));
        EXPECT_EQ(curl_boundary::counts().perform, 0);
        EXPECT_EQ(logTexts(virel_stand_in::Level::Error),
                  QStringList(QString("Curl error REST API: ") + curl_easy_strerror(c.code) +
                              ". curl res: " + QString::number(c.code)));
        EXPECT_EQ(logTexts().filter("REST API response: (0) ").size(), 1);
        EXPECT_TRUE(logTexts()[0].startsWith("Writing/Reading REST API " + c.shown + ". Item: "))
            << s(logTexts()[0]);
    }
    EXPECT_TRUE(server.requests().empty());
    device.address = host + "/a";
    EXPECT_EQ(run("").code, 200);  // the handle still works
}

// What a server, a setting or a header holds reaches the log with its
// control characters escaped, and the caller as it came.
TEST_F(ExchangeTest, ControlCharactersAreEscapedInLogLinesOnly)
{
    const std::string reply = "ok\r[error] Forged line\x1b[2J\x1b]0;t\x07\x7f\xc2\x85\ttab";
    server.route("/", {200, reply + std::string(1, '\0') + "end"});
    item.name = "it\x1b[31mem";
    const Outcome o = run("a\rb", "{X-Note: n\x1bo}");
    EXPECT_EQ(o.code, 200);
    EXPECT_EQ(o.response.toStdString(), reply + std::string(1, '\0') + "end");
    EXPECT_EQ(o.result.toStdString(), "Code: 200 " + reply + std::string(1, '\0') + "end");
    EXPECT_EQ(last().header("X-Note"), "n\x1bo");

    const QString shownReply =
        "ok\\x0d[error] Forged line\\x1b[2J\\x1b]0;t\\x07\\x7f\\x85\ttab\\x00end";
    const QStringList lines = logTexts();
    EXPECT_TRUE(lines[0].contains(". Item: it\\x1b[31mem. Type: 0 Post: a\\x0db")) << s(lines[0]);
    EXPECT_TRUE(lines.contains("Adding header: X-Note: n\\x1bo"));
    EXPECT_EQ(lines
                  .filter("REST API response: (200) " + shownReply +
                          " POST: a\\x0db Headers: {X-Note: n\\x1bo} URL: ")
                  .size(),
              1);
    EXPECT_TRUE(lines.contains("Result: Code: 200 " + shownReply));
    for (const QString& line : lines)
        for (const QChar c : line)
            EXPECT_FALSE(c.unicode() < 0x20 ? c != '\t'
                                            : c.unicode() >= 0x7f && c.unicode() <= 0x9f)
                << s(line);
}
