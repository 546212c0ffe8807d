// rest_api_runner --dry-run: the requests the plugin sends, printed as a
// loopback sink received them, without contacting the device.
#include "http_server.h"
#include "plugin_fixture.h"
#include "runner_process.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

namespace {

class RunnerDryRunTest : public ::testing::Test {
protected:
    ConfigFiles files;
};

const QByteArray items = R"(
    {"name": "json", "settings": {"endpoint": "/post", "header": "{X-Api-Key: k1}{X-Item: 7}"},
     "value": "{\"level\": 3}"},
    {"name": "form", "settings": {"endpoint": "form", "type": "2"}, "value": "tag=flow meter&x=1"},
    {"name": "text", "settings": {"endpoint": "/text", "encoding": "0"}, "value": "hello world"},
    {"name": "typed", "settings": {"endpoint": "/text", "encoding": "0", "header": "{Content-Type: text/plain}"},
     "value": "hello world"},
    {"name": "get", "settings": {"endpoint": "/get?tag=a b", "type": "1"}})";

// What each request carries, in the order libcurl writes it.
const char requests[] = R"(
=== json (data item 1 of 5)
POST /api/post HTTP/1.1
Host: device.example:8080
Authorization: Basic [redacted] (user "bob")
User-Agent: Virel Connect REST API Connector
Accept: application/json
Content-Type: application/json
charsets: utf-8
X-Site: north
X-Api-Key: [redacted]
X-Item: 7
Content-Length: 12

{"level": 3}

=== form (data item 2 of 5)
PUT /api/form HTTP/1.1
Host: device.example:8080
Authorization: Basic [redacted] (user "bob")
User-Agent: Virel Connect REST API Connector
Accept: */*
charsets: utf-8
X-Site: north
Content-Length: 20
Content-Type: application/x-www-form-urlencoded

tag=flow%20meter&x=1

=== text (data item 3 of 5)
POST /api/text HTTP/1.1
Host: device.example:8080
Authorization: Basic [redacted] (user "bob")
User-Agent: Virel Connect REST API Connector
Accept: */*
charsets: utf-8
X-Site: north
Content-Length: 11
Content-Type: application/x-www-form-urlencoded

hello world

=== typed (data item 4 of 5)
POST /api/text HTTP/1.1
Host: device.example:8080
Authorization: Basic [redacted] (user "bob")
User-Agent: Virel Connect REST API Connector
Accept: */*
charsets: utf-8
X-Site: north
Content-Type: text/plain
Content-Length: 11

hello world

=== get (data item 5 of 5)
GET /api/get?tag=a%20b HTTP/1.1
Host: device.example:8080
Authorization: Basic [redacted] (user "bob")
User-Agent: Virel Connect REST API Connector
Accept: */*
charsets: utf-8
X-Site: north
)";

}  // namespace

TEST_F(RunnerDryRunTest, PrintsEachRequestWithCredentialsRedacted)
{
    const QString device = R"({"default_headers": "{X-Site: north}"})";
    const QString http = files.batch("http://bob:s3cret@device.example:8080/api/", device.toUtf8(),
                                     items, "http.json");
    const RunnerRun r = runRunner({http, "--dry-run"});
    EXPECT_EQ(r.exitCode, 0) << s(r.err);
    EXPECT_EQ(r.err, "rest_api_runner: warning: " + http +
                         ": device.address: \"http://bob:[redacted]@device.example:8080/api/\" is "
                         "plain http to another machine, and its requests carry Basic Auth and "
                         "the header X-Api-Key: anyone on the way can read them; use https\n");
    EXPECT_EQ(
        r.out,
        QString("Dry run: nothing was sent to http://bob:[redacted]@device.example:8080/api/. "
                "Each request is shown as the plugin sent it to a sink on 127.0.0.1 that "
                "answered 200 with an empty body; the Host line names the device.\n") +
            requests)
        << s(r.out);
    EXPECT_FALSE(r.out.contains("s3cret"));
    EXPECT_FALSE(r.out.contains("k1"));

    // An https device: the same bytes, as they go inside the TLS connection;
    // the scheme's own port is not part of the Host line. A read sends no value.
    const QString https = files.batch(
        "https://device.example:443/api/", "{}",
        R"({"name": "get", "settings": {"endpoint": "/get", "type": "1"}})", "https.json");
    const RunnerRun tls = runRunner({https, "--dry-run", "--read"});
    EXPECT_EQ(tls.exitCode, 0) << s(tls.err);
    EXPECT_EQ(
        tls.out,
        R"(Dry run: nothing was sent to https://device.example:443/api/. Each request is shown as the plugin sent it to a sink on 127.0.0.1 that answered 200 with an empty body; the Host line names the device.
The address is https: each request is shown as it goes inside the TLS connection.

=== get (data item 1 of 1)
GET /api/get HTTP/1.1
Host: device.example
User-Agent: Virel Connect REST API Connector
Accept: */*
charsets: utf-8
)") << s(tls.out);
}

TEST_F(RunnerDryRunTest, PrintsWhatTheDeviceWouldReceive)
{
    // The same batch sent to a real server and dry run: byte for byte the
    // same requests, a body large enough for "Expect: 100-continue" included.
    test_server::HttpServer server;
    const QByteArray large(1500000, 'x');
    const QString file =
        files.batch(q(server.url()) + "/base", R"({"default_headers": "{X-Site: north}"})",
                    items + R"(, {"name": "large", "settings": {"endpoint": "/big"}, "value": ")" +
                        large + R"("})");
    const RunnerRun real = runRunner({file});
    ASSERT_EQ(real.exitCode, 0) << s(real.err);
    const RunnerRun dry = runRunner({file, "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << s(dry.err);

    QString wire;
    int index = 0;
    const QStringList names{"json", "form", "text", "typed", "get", "large"};
    for (const test_server::Request& request : server.requests()) {
        wire +=
            QStringLiteral("\n=== %1 (data item %2 of 6)\n").arg(names.value(index)).arg(index + 1);
        ++index;
        for (const std::string& line : request.headerLines()) {
            const QString text = q(line);
            wire += (text.startsWith("X-Api-Key:") ? "X-Api-Key: [redacted]" : text) + "\n";
        }
        if (!request.body.empty()) wire += "\n" + q(request.body) + "\n";
    }
    ASSERT_EQ(index, 6);
    const int firstItem = dry.out.indexOf("\n=== json");
    ASSERT_GE(firstItem, 0) << s(dry.out);
    // The request lines are the same too; the server keeps them apart.
    QString dryWithoutRequestLines;
    for (const QString& line : dry.out.mid(firstItem).split('\n'))
        if (!line.contains(" HTTP/1.1")) dryWithoutRequestLines += line + "\n";
    dryWithoutRequestLines.chop(1);
    EXPECT_EQ(dryWithoutRequestLines, wire);
    for (const test_server::Request& request : server.requests())
        EXPECT_TRUE(
            dry.out.contains("\n" + q(request.method + " " + request.target) + " HTTP/1.1\n"))
            << request.target;
    EXPECT_TRUE(dry.out.contains("\nExpect: 100-continue\n")) << "the large body";
}

TEST_F(RunnerDryRunTest, ContactsNoDevice)
{
    // A device that is not there would fail every request; the dry run does
    // not try it.
    const QString port = QString::number(refusedPort());
    const QString file =
        files.batch("http://127.0.0.1:" + port + "/", "{}",
                    R"({"name": "a", "settings": {"endpoint": "/x"}, "value": "v=1"})");
    const RunnerRun dry = runRunner({file, "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << s(dry.err);
    EXPECT_TRUE(dry.out.contains("\nPOST /x HTTP/1.1\nHost: 127.0.0.1:" + port + "\n"))
        << s(dry.out);
    EXPECT_EQ(runRunner({file}).exitCode, 1);
}

TEST_F(RunnerDryRunTest, AsJsonLinesOneObjectPerRequest)
{
    const QString file = files.batch("http://bob:s3cret@device.example:8080/api/",
                                     R"({"default_headers": "{X-Site: north}"})", items);
    const RunnerRun dry = runRunner({file, "--dry-run", "--format", "json"});
    EXPECT_EQ(dry.exitCode, 0) << s(dry.err);
    const QStringList lines = QString(dry.out)
                                  .replace(QRegularExpression(R"("time":"[^"]*")"), R"("time":"T")")
                                  .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << s(dry.out);
    EXPECT_EQ(
        lines[0],
        R"x({"body":"{\"level\": 3}","headers":["Host: device.example:8080","Authorization: Basic [redacted] (user \"bob\")",)x"
        R"("User-Agent: Virel Connect REST API Connector","Accept: application/json",)"
        R"("Content-Type: application/json","charsets: utf-8","X-Site: north","X-Api-Key: [redacted]",)"
        R"("X-Item: 7","Content-Length: 12"],"index":0,"kind":"request","method":"POST",)"
        R"("name":"json","not_sent":null,"schema":4,"sent":true,"time":"T",)"
        R"("url":"http://bob:[redacted]@device.example:8080/api/post"})");
    EXPECT_TRUE(lines[4].contains(R"("method":"GET")")) << s(lines[4]);
    EXPECT_TRUE(
        lines[4].contains(R"("url":"http://bob:[redacted]@device.example:8080/api/get?tag=a%20b")"))
        << s(lines[4]);
    EXPECT_FALSE(dry.out.contains("s3cret"));
    EXPECT_EQ(outputSchemaErrors(dry.out), QString());
}

TEST_F(RunnerDryRunTest, GoesThroughNoProxy)
{
    // Every proxy variable libcurl reads points at a listener that records
    // what reaches it: a dry run's requests, credentials and all, must stay
    // with the runner's own sink.
    test_server::HttpServer proxy;
    const QString at = q(proxy.url());
    const QMap<QString, QString> proxies{
        {"http_proxy", at}, {"HTTP_PROXY", at}, {"https_proxy", at}, {"HTTPS_PROXY", at},
        {"all_proxy", at},  {"ALL_PROXY", at},  {"no_proxy", ""},    {"NO_PROXY", ""}};
    const QString file = files.batch("http://bob:s3cret@device.example:8080/api/", "{}", items);
    const RunnerRun plain = runRunner({file, "--dry-run"});
    for (const char* scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        const QString address = QString(scheme) + "://bob:s3cret@device.example:8080/api/";
        const RunnerRun dry = runRunner({file, "--dry-run", "--address", address}, 60000, proxies);
        EXPECT_EQ(dry.exitCode, 0) << s(dry.err);
        EXPECT_EQ(dry.out.mid(dry.out.indexOf("\n=== ")),
                  plain.out.mid(plain.out.indexOf("\n=== ")));
    }
    EXPECT_EQ(proxy.connections(), 0);
}

TEST_F(RunnerDryRunTest, EveryExamplePassesTheRunnersChecks)
{
    QStringList examples;
    for (QDirIterator it(QStringLiteral(REST_API_SOURCE_DIR "/examples"), {"*.json"}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        examples << it.next();
    ASSERT_GT(examples.size(), 4);
    for (const QString& example : examples) {
        // Kept as the README asks of a file with credentials: mode 600.
        QFile source(example);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QString copy = files.write(QFileInfo(example).fileName(), source.readAll());
        const RunnerRun r = runRunner({copy, "--dry-run", "--deny-warnings"});
        EXPECT_EQ(r.exitCode, 0) << s(example) << "\n" << s(r.err);
        EXPECT_EQ(r.err, QString()) << s(example);
        EXPECT_TRUE(r.out.contains("\n=== ")) << s(example);
    }
}

// A key header, a query token and a password stay out of what a site pastes,
// and no text of the file drives the terminal: its control characters are
// printed escaped, in the dry run, its refusals and its warnings.
TEST_F(RunnerDryRunTest, SharesNoCredentialAndNoControlCharacter)
{
    const QByteArray item = R"({"name": "k\u001b[2Jey", "settings": {
        "endpoint": "/in?access_token=T0k3n&page=2",
        "header": "{X-Auth-Key: k2}{Ocp-Apim-Subscription-Key: k3}{X-Note: a\u001b]0;x\u0007b}"},
        "value": "v\u001b[31m\r\nline2\tend"})";
    const QString file = files.batch("http://bob:s3cret@device.example/api/", "{}", item);
    const auto noRawControl = [](const QString& text) {
        for (const QChar c : text)
            if ((c < ' ' && c != '\n' && c != '\t') || c == QChar(0x7f)) return false;
        return true;
    };
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "JSON lines" : "text");
        const RunnerRun r = runRunner(json ? QStringList{file, "--dry-run", "--format", "json"}
                                           : QStringList{file, "--dry-run"});
        EXPECT_EQ(r.exitCode, 0) << s(r.err);
        for (const char* secret : {"s3cret", "T0k3n", "k2", "k3"})
            EXPECT_FALSE(r.out.contains(secret)) << secret << "\n" << s(r.out);
        EXPECT_TRUE(noRawControl(r.out)) << s(r.out);
        EXPECT_TRUE(r.out.contains("/api/in?access_token=[redacted]&page=2")) << s(r.out);
        if (json) continue;
        for (const char* shown :
             {"=== k\\e[2Jey (data item 1 of 1)\nPOST /api/in?access_token=[redacted]&page=2 "
              "HTTP/1.1\n",
              "\nX-Auth-Key: [redacted]\nOcp-Apim-Subscription-Key: [redacted]\n"
              "X-Note: a\\e]0;x\\x07b\n",
              "\n\nv\\e[31m\\r\nline2\tend\n"})
            EXPECT_TRUE(r.out.contains(shown)) << shown << "\n" << s(r.out);
    }

    const QString refused = files.write("refused.json", R"({"device": {"address": "http://h/"},
            "items": [{"name": "a", "sett\u001b]52;c;eA==\u0007ings": {}}]})");
    RunnerRun r = runRunner({refused});
    EXPECT_EQ(r.exitCode, 78);
    EXPECT_TRUE(r.err.contains("sett\\e]52;c;eA==\\x07ings")) << s(r.err);
    EXPECT_TRUE(noRawControl(r.err)) << s(r.err);

    const QString warned =
        files.batch("http://127.0.0.1:1/", "{}",
                    R"({"name": "a", "settings": {"header": "{X-\u001b[2JFlag; on}"}})");
    r = runRunner({warned, "--deny-warnings"});
    EXPECT_EQ(r.exitCode, 78);
    EXPECT_TRUE(r.err.contains("X-\\e[2JFlag; on")) << s(r.err);
    EXPECT_TRUE(noRawControl(r.err)) << s(r.err);
}
