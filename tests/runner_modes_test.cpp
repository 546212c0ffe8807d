// rest_api_runner's output for scripts and terminals, and its other modes:
// JSON lines held to their schema, times and the limit that ended a
// transfer, escaped control characters, a failed write of the output, the
// progress line, the warnings on a valid file, the sample file, and the
// check of a host library.
#include "certificates.h"
#include "http_server.h"
#include "libcurl_words.h"
#include "plugin_fixture.h"
#include "runner_process.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using test_server::Reply;

Reply afterMs(int ms, int status, std::string body)
{
    Reply reply;
    reply.kind = Reply::Kind::Script;
    reply.script = [=](const Reply::Send& send) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        send("HTTP/1.1 " + std::to_string(status) +
             " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    return reply;
}

// A loopback port whose listener takes no more connections: a connect to it
// waits until the client's connect timeout.
class FullBacklog {
public:
    FullBacklog()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int& fd : clients_) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~FullBacklog()
    {
        for (int fd : clients_) ::close(fd);
        ::close(listener_);
    }
    QString url() const { return "http://127.0.0.1:" + QString::number(port_) + "/"; }

private:
    int listener_ = -1, port_ = 0;
    int clients_[4] = {};
};

// The output with its times and durations set to one value, for comparing.
QString withoutMs(QString out)
{
    return out.replace(QRegularExpression("\"ms\":\\d+"), "\"ms\":0")
        .replace(QRegularExpression(R"("time":"[^"]*")"), R"("time":"T")");
}

QList<QJsonObject> jsonLines(const QString& out)
{
    QList<QJsonObject> objects;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        objects << QJsonDocument::fromJson(line.toUtf8()).object();
    return objects;
}

class RunnerModesTest : public ::testing::Test {
protected:
    QString address() const { return q(server.url()) + "/"; }

    test_server::HttpServer server;
    ConfigFiles files;
};

}  // namespace

TEST_F(RunnerModesTest, JsonLinesForEachDataItemAndTheCycleMatchTheirSchema)
{
    server.route("/ok", {200, "fine\n"});
    server.route("/missing", {404, "no"});
    server.route("/down", {500, "oops\x1b[31m"});
    const QString mixed = files.batch(address(), "{}", R"(
        {"name": "ok", "settings": {"endpoint": "ok"}, "value": "a=1"},
        {"name": "missing", "settings": {"endpoint": "missing"}, "value": "a=1", "mapping": true},
        {"name": "down", "settings": {"endpoint": "down"}, "value": "a=1"})");
    const QString dead =
        files.batch("http://127.0.0.1:" + QString::number(refusedPort()) + "/", "{}", R"(
        {"name": "first", "settings": {"endpoint": "x"}, "value": "a=1"},
        {"name": "again", "settings": {"endpoint": "x"}, "value": "a=1"})",
                    "dead.json");

    const RunnerRun r = runRunner({mixed, "--format", "json", "--cycles", "2", "--interval", "0"});
    EXPECT_EQ(r.exitCode, 0) << s(r.err);
    const QString cycle =
        R"({"curl_code":null,"cycle":%1,"error":null,"hint":null,"index":0,"item_error":null,"kind":"item","limit":null,"mapping_error":null,"ms":0,"name":"ok","outcome":"reply","retries":0,"schema":4,"status":200,"time":"T","value":"fine"}
{"curl_code":null,"cycle":%1,"error":null,"hint":null,"index":1,"item_error":null,"kind":"item","limit":null,"mapping_error":"Code: 404 no","ms":0,"name":"missing","outcome":"status","retries":0,"schema":4,"status":404,"time":"T","value":null}
{"curl_code":null,"cycle":%1,"error":null,"hint":null,"index":2,"item_error":"Code: 500 oops\u001b[31m","kind":"item","limit":null,"mapping_error":null,"ms":0,"name":"down","outcome":"status","retries":0,"schema":4,"status":500,"time":"T","value":null}
{"counts":{"2xx":1,"404":1,"500":1,"failed":0,"passed_over":0},"cycle":%1,"device_error":null,"kind":"write","ms":0,"proxy":null,"result":true,"schema":4,"time":"T"}
)";
    EXPECT_EQ(withoutMs(r.out), cycle.arg(1) + cycle.arg(2)) << s(r.out);

    const RunnerRun failed = runRunner({dead, "--format", "json"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(
        withoutMs(failed.out),
        inRunningLibcurlsWords(
            R"({"curl_code":7,"cycle":1,"error":"Couldn't connect to server","hint":null,"index":0,"item_error":null,"kind":"item","limit":null,"mapping_error":null,"ms":0,"name":"first","outcome":"failed","retries":0,"schema":4,"status":null,"time":"T","value":null}
{"curl_code":null,"cycle":1,"error":null,"hint":null,"index":1,"item_error":null,"kind":"item","limit":null,"mapping_error":null,"ms":null,"name":"again","outcome":"passed_over","retries":0,"schema":4,"status":null,"time":"T","value":null}
{"counts":{"2xx":0,"failed":1,"passed_over":1},"cycle":1,"device_error":"Couldn't connect to server","kind":"write","ms":0,"proxy":null,"result":false,"schema":4,"time":"T"}
)"));
    const RunnerRun read = runRunner({mixed, "--format", "json", "--read"});
    EXPECT_EQ(jsonLines(read.out).last().value("kind"), "read");

    // Every line of every run against the published schema.
    EXPECT_EQ(outputSchemaErrors(r.out + failed.out + read.out), QString());
}

TEST_F(RunnerModesTest, EachFailedDataItemShowsItsOwnReason)
{
    // One server closes without a byte, one declares 99 GB, one answers: the
    // device's error is the host's record, the last text, and each failed
    // data item still shows its own libcurl text and code.
    Reply closes;
    closes.kind = Reply::Kind::Close;
    server.route("/closes", closes);
    Reply huge;
    huge.kind = Reply::Kind::Script;
    huge.script = [](const Reply::Send& send) {
        send("HTTP/1.1 200 OK\r\nContent-Length: 99000000000\r\n\r\nxx");
    };
    server.route("/huge", huge);
    server.route("/fine", {200, "ok"});
    const QString file = files.batch(address(), "{}", R"(
        {"name": "closes", "settings": {"endpoint": "closes"}, "value": "a=1"},
        {"name": "huge", "settings": {"endpoint": "huge"}, "value": "a=1"},
        {"name": "fine", "settings": {"endpoint": "fine"}, "value": "a=1"})");
    const RunnerRun table = runRunner({file});
    EXPECT_EQ(withoutTimes(table.out), R"(Write cycle 1 of 1
item    outcome       time  value
closes  failed        # ms  -
  error: Server returned nothing (no headers, no data) (libcurl 52)
huge    failed        # ms  -
  error: Maximum file size exceeded (libcurl 63)
fine    200           # ms  ok
device error: Maximum file size exceeded
1 × 2xx; 2 failed, 0 passed over
cycle result: true
(value -: no new value, as the data item got no 2xx reply)
)") << s(table.out);
    const QList<QJsonObject> lines = jsonLines(runRunner({file, "--format", "json"}).out);
    ASSERT_EQ(lines.size(), 4);
    const std::pair<QJsonValue, QJsonValue> reasons[] = {
        {"Server returned nothing (no headers, no data)", 52},
        {"Maximum file size exceeded", 63},
        {QJsonValue(), QJsonValue()},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].value("error"), reasons[i].first) << i;
        EXPECT_EQ(lines[i].value("curl_code"), reasons[i].second) << i;
        EXPECT_EQ(lines[i].value("item_error"), QJsonValue()) << i;
    }
    EXPECT_EQ(lines[3].value("device_error"), "Maximum file size exceeded");
}

TEST_F(RunnerModesTest, NamesTheProxyTheDeviceIsReachedThrough)
{
    // A proxy on loopback that answers for every device; the devices are on
    // loopback too, so that nothing is looked up or reached elsewhere.
    test_server::HttpServer proxy;
    // A tunnel it refuses at once: an https device fails fast behind it.
    proxy.handle([](const test_server::Request& r) {
        Reply reply(200, "from the proxy " + r.target);
        if (r.method == "CONNECT") reply.kind = Reply::Kind::Close;
        return reply;
    });
    const QString at = q(proxy.url());
    const QString withPassword = "http://ann:s3cret@127.0.0.1:" + QString::number(proxy.port());
    const QString http = address(),
                  https = "https://127.0.0.1:" + QString::number(refusedPort()) + "/";
    struct Case {
        const char* name;
        QString device;
        QMap<QString, QString> set;
        QString shown;  // the line on standard error, or empty for none
    };
    const Case cases[] = {
        {"http_proxy for http", http, {{"http_proxy", at}}, "via proxy " + at + " (http_proxy)"},
        {"HTTP_PROXY is not read for http", http, {{"HTTP_PROXY", at}}, ""},
        {"https_proxy for https",
         https,
         {{"https_proxy", at}},
         "via proxy " + at + " (https_proxy)"},
        {"HTTPS_PROXY for https",
         https,
         {{"HTTPS_PROXY", at}},
         "via proxy " + at + " (HTTPS_PROXY)"},
        {"http_proxy is not for https", https, {{"http_proxy", at}}, ""},
        {"ALL_PROXY for either", http, {{"ALL_PROXY", at}}, "via proxy " + at + " (ALL_PROXY)"},
        {"no_proxy names the host",
         http,
         {{"http_proxy", at}, {"no_proxy", "localhost,127.0.0.1"}},
         ""},
        {"NO_PROXY of every host", https, {{"all_proxy", at}, {"NO_PROXY", "*"}}, ""},
        {"a password masked",
         http,
         {{"http_proxy", withPassword}},
         "via proxy http://ann:[redacted]@127.0.0.1:" + QString::number(proxy.port()) +
             " (http_proxy)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMap<QString, QString> environment;
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            environment[name] = c.set.value(name);
        const QString file = files.batch(
            c.device, "{}", R"({"name": "a", "settings": {"endpoint": "x"}, "value": "v=1"})");
        const RunnerRun r = runRunner({file, "--format", "json"}, 60000, environment);
        const QStringList said = r.err.split('\n').filter("via proxy");
        EXPECT_EQ(said,
                  c.shown.isEmpty() ? QStringList() : QStringList{"rest_api_runner: " + c.shown});
        const QJsonValue named = jsonLines(r.out).last().value("proxy");
        EXPECT_EQ(named, c.shown.isEmpty() ? QJsonValue()
                                           : QJsonValue(c.shown.mid(10).section(" (", 0, 0)));
    }
    // The proxy answered as the device would have.
    const QString file =
        files.batch(http, "{}", R"({"name": "a", "settings": {"endpoint": "x"}, "value": "v=1"})");
    const RunnerRun table =
        runRunner({file}, 60000, {{"http_proxy", at}, {"no_proxy", ""}, {"NO_PROXY", ""}});
    EXPECT_TRUE(table.out.contains(" from the proxy " + http + "x\n")) << s(table.out);
}

TEST_F(RunnerModesTest, AReplyWithoutAStatusIsAFailedTransfer)
{
    // libcurl 7 takes this status line without an error and reads no status
    // from it: the plugin records a failed transfer, and so shows the runner.
    // libcurl 8 reads a status from every line it takes.
    if (curl_version_info(CURLVERSION_NOW)->version_num >= 0x080000)
        GTEST_SKIP() << "libcurl 8 takes no status line without a status";
    Reply odd;
    odd.kind = Reply::Kind::Script;
    odd.script = [](const Reply::Send& send) {
        send("HTTP/20. 010 OK\r\nContent-Length: 2\r\n\r\nok");
    };
    server.route("/odd", odd);
    const QString file = files.batch(
        address(), "{}", R"({"name": "odd", "settings": {"endpoint": "odd"}, "value": "a=1"})");
    const RunnerRun r = runRunner({file});
    EXPECT_EQ(withoutTimes(r.out), R"(Write cycle 1 of 1
item  outcome       time  value
odd   failed        # ms  -
device error: Code: 0 ok
0 × 2xx; 1 failed, 0 passed over
cycle result: false
(value -: no new value, as the data item got no 2xx reply)
)") << s(r.out);
}

TEST_F(RunnerModesTest, AnUntrustedCertificateGetsAHint)
{
    test_server::HttpServer https(&testCertificates().selfSigned);
    https.route("/x", {200, "ok"});
    const QString file =
        files.batch(q(https.url()) + "/", "{}",
                    R"({"name": "a", "settings": {"endpoint": "x"}, "value": "v=1"})");
    const QString hint = "the certificate of 127.0.0.1:" + QString::number(https.port()) +
                         " is not trusted by the system's CA store, or does not name that "
                         "host; see the README's \"Content types and HTTPS\" for adding a CA";
    const RunnerRun r = runRunner({file});
    EXPECT_TRUE(r.out.contains("\n  hint: " + hint + "\n")) << s(r.out);
    const RunnerRun json = runRunner({file, "--format", "json"});
    EXPECT_EQ(jsonLines(json.out).first().value("hint").toString(), hint) << s(json.out);
    EXPECT_EQ(outputSchemaErrors(json.out), QString());
}

TEST_F(RunnerModesTest, TimesAndTheLimitThatEndedATransfer)
{
    server.route("/slow", afterMs(2500, 200, "late"));
    const QString slow =
        files.batch(address(), "{}", R"({"name": "slow", "settings": {"endpoint": "slow"}})");
    const RunnerRun r = runRunner({slow, "--format", "json"});
    const qint64 ms = jsonLines(r.out).first().value("ms").toVariant().toLongLong();
    EXPECT_GE(ms, 2500);
    EXPECT_LT(ms, 10000);
    const RunnerRun table = runRunner({slow});
    EXPECT_TRUE(table.out.contains(
        QRegularExpression("\nslow  200      +(2[5-9]|[3-9]\\d)\\d\\d ms  late\n")))
        << s(table.out);

    FullBacklog full;
    const QString waiting =
        files.batch(full.url(), R"({"timeout": "1"})",
                    R"({"name": "waits", "settings": {"endpoint": "x"}})", "waits.json");
    const RunnerRun timedOut = runRunner({waiting, "--read"});
    EXPECT_EQ(withoutTimes(timedOut.out), R"(Read cycle 1 of 1
item   outcome       time  value
waits  failed        # ms  -
  item error: Timeout was reached (libcurl 28)
  ended by: the device's connect timeout of 1 s
0 × 2xx; 1 failed, 0 passed over
cycle result: false
(value -: no new value, as the data item got no 2xx reply)
)") << s(timedOut.out);
    const QJsonObject item = jsonLines(runRunner({waiting, "--format", "json"}).out).first();
    EXPECT_EQ(item.value("limit"), "the device's connect timeout of 1 s");
    EXPECT_GE(item.value("ms").toInt(), 900);
}

TEST_F(RunnerModesTest, ControlCharactersAreShownEscapedInTheTable)
{
    server.route("/colour", {200, "a\tb\x1b[31mc\r\nd\x7f\xc2\x9b"});
    server.route("/clear", {500, "\x1b[2J"});
    const QString file = files.batch(address(), "{}", R"(
        {"name": "tab\there", "settings": {"endpoint": "colour"}},
        {"name": "clear", "settings": {"endpoint": "clear"}})");
    const RunnerRun r = runRunner({file, "--read"});
    EXPECT_EQ(withoutTimes(r.out), R"(Read cycle 1 of 1
item       outcome       time  value
tab\there  200           # ms  a\tb\e[31mc\rd\x7f\u009b
clear      500           # ms  -
  item error: Code: 500 \e[2J
1 × 2xx, 1 × 500; 0 failed, 0 passed over
cycle result: true
(value -: no new value, as the data item got no 2xx reply)
)") << s(r.out);
}

TEST_F(RunnerModesTest, AFailedWriteOfTheOutputIsAnError)
{
    server.route("/ok", {200, "fine"});
    const QString file =
        files.batch(address(), "{}", R"({"name": "a", "settings": {"endpoint": "ok"}})");
    for (const QStringList& arguments :
         {QStringList{file}, {file, "--format", "json"}, {"--help"}, {"--sample-config"}}) {
        QProcess runner;
        runner.setStandardOutputFile("/dev/full");
        runner.start(QStringLiteral(REST_API_RUNNER_PATH), arguments);
        ASSERT_TRUE(runner.waitForFinished(30000));
        EXPECT_EQ(runner.exitCode(), 74) << s(arguments.join(' '));
        EXPECT_TRUE(runner.readAllStandardError().endsWith(
            "rest_api_runner: write error on standard output: No space left on device\n"))
            << s(arguments.join(' '));
    }
    // Started with standard output closed: nothing the runner opens takes its
    // place, and it says why it wrote nothing.
    QProcess closed;
    closed.start("sh", {"-c", QStringLiteral(REST_API_RUNNER_PATH " \"$0\" >&-"), file});
    ASSERT_TRUE(closed.waitForFinished(30000));
    EXPECT_EQ(closed.exitCode(), 74);
    EXPECT_TRUE(closed.readAllStandardError().endsWith(
        "rest_api_runner: write error on standard output: Bad file descriptor\n"));
}

TEST_F(RunnerModesTest, ProgressLineOnlyOnATerminalAndNotWithJson)
{
    server.route("/slow", afterMs(400, 200, "ok"));
    const QString file = files.batch(address(), "{}", R"(
        {"name": "a", "settings": {"endpoint": "slow"}}, {"name": "b", "settings": {"endpoint": "slow"}},
        {"name": "c", "settings": {"endpoint": "slow"}}, {"name": "d", "settings": {"endpoint": "slow"}})");
    // script(1) gives the runner a terminal for both its outputs.
    const auto onTerminal = [&](const QString& extra) {
        QProcess terminal;
        terminal.start("script",
                       {"-qec", QString(REST_API_RUNNER_PATH) + " " + file + extra, "/dev/null"});
        terminal.waitForFinished(30000);
        return QString::fromUtf8(terminal.readAllStandardOutput());
    };
    const QString shown = onTerminal("");
    EXPECT_TRUE(
        shown.contains(QRegularExpression("\r\x1b\\[Kitem [1-4] of 4 \\([a-d]\\), [0-9]+ s")))
        << s(shown);
    // Cleared before the table.
    EXPECT_TRUE(shown.contains("\r\x1b[KWrite cycle 1 of 1")) << s(shown);
    EXPECT_FALSE(onTerminal(" --format json").contains("data items")) << "json";
    const RunnerRun piped = runRunner({file});
    EXPECT_EQ(piped.err, QString());
}

// A data item that stalls is no silent minute: the line ticks every second
// and names it.
TEST_F(RunnerModesTest, ProgressLineTicksAndNamesTheItemInFlight)
{
    server.route("/fast", {200, "ok"});
    server.route("/stall", afterMs(3300, 200, "late"));
    const QString file = files.batch(address(), "{}", R"(
        {"name": "a", "settings": {"endpoint": "fast"}}, {"name": "stall", "settings": {"endpoint": "stall"}})");
    QProcess terminal;
    terminal.start("script", {"-qec", QString(REST_API_RUNNER_PATH) + " " + file, "/dev/null"});
    ASSERT_TRUE(terminal.waitForFinished(30000));
    const QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
    for (const char* tick :
         {"\r\x1b[Kitem 2 of 2 (stall), 1 s", "\r\x1b[Kitem 2 of 2 (stall), 2 s"})
        EXPECT_TRUE(shown.contains(tick)) << tick << "\n" << s(shown);
    EXPECT_TRUE(shown.contains("\r\x1b[KWrite cycle 1 of 1")) << s(shown);
}

TEST_F(RunnerModesTest, WarningsOnAValidFile)
{
    const QString file = files.write("warned.json", R"({
        "device": {"address": "http://127.0.0.1:1/", "settings": {"default_headers": "{X-Site: north", "username": "bob"}},
        "items": [
          {"name": "swallowed", "settings": {"header": "{Authorization: Bearer t}{X-Item: 1}", "body": "b"}},
          {"name": "colonless", "settings": {"header": "}{X-Flag}", "type": "1"}, "value": "unused"},
          {"name": "posted", "settings": {"header": "{X-Open: 1"}}
        ]})");
    const QString w = "rest_api_runner: warning: " + file + ": ";
    const QString expected =
        w +
        "device.settings.default_headers: \"{X-Site: north\" has no closing \"}\": it is not "
        "sent\n" +
        w +
        "items[0].settings.header: the device's default_headers leave a \"{\" unclosed, so "
        "this item's headers (Authorization) are sent inside one header named "
        "\"X-Site\", not as headers of their own\n" +
        w + "items[1].settings.header: \"{X-Flag}\" has no colon: it is not sent\n" + w +
        "items[1].value: a read does not send the value; it sends the \"body\" setting\n" + w +
        "items[2].settings.header: \"{X-Open: 1\" has no closing \"}\": it is not sent\n" + w +
        "items[2]: this read sends POST without a body, as \"type\" is not given; for GET "
        "write \"type\": \"1\"\n";
    const RunnerRun read = runRunner({file, "--dry-run", "--read"});
    EXPECT_EQ(read.err, expected);
    EXPECT_FALSE(read.err.contains("Bearer"));
    // A write uses the value and may post without a body.
    const RunnerRun write = runRunner({file, "--dry-run"});
    EXPECT_FALSE(write.err.contains("read")) << s(write.err);
}

// Each form of header entry is warned about exactly when libcurl sends
// something else than it says, as the dry run's sink received it.
TEST_F(RunnerModesTest, HeaderWarningsSayWhatLibcurlSends)
{
    const struct {
        const char* entry;
        const char* arrives;  // the line the request carries, or none of the name
        const char* warning;  // what the warning says after the entry, or none
    } forms[] = {
        {"{X-Empty;}", "X-Empty:", nullptr},
        {"{X-Empty:}", nullptr,
         R"(has an empty value, which libcurl takes as "leave out your own X-Empty": it is not )"
         R"(sent; for an empty header write "{X-Empty;}")"},
        {"{X-Empty: }", nullptr, "has an empty value"},
        {"{X-Flag}", nullptr, "has no colon: it is not sent"},
        {"{X-Flag; on}", nullptr, "has no colon: it is not sent"},
        {"{: v}", nullptr, "has no name before its colon: it is not sent"},
        {"{User-Agent:}", nullptr, nullptr},
        {"{X-Value: v}", "X-Value: v", nullptr},
    };
    QStringList items;
    for (const auto& form : forms)
        items << QStringLiteral(R"({"name": "n%1", "settings": {"header": "%2"}, "value": "v"})")
                     .arg(items.size())
                     .arg(form.entry);
    const QString file = files.batch(address(), "{}", items.join(QLatin1Char(',')).toUtf8());
    const RunnerRun dry = runRunner({file, "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << s(dry.err);
    const QStringList requests = dry.out.split("\n=== ").mid(1);
    ASSERT_EQ(requests.size(), static_cast<int>(std::size(forms))) << s(dry.out);
    for (int i = 0; i < requests.size(); ++i) {
        const auto& form = forms[i];
        SCOPED_TRACE(form.entry);
        const QString name = QString(form.entry).mid(1).section(QRegularExpression("[:;}]"), 0, 0);
        const QString head = requests[i].section("\n\n", 0, 0) + "\n";
        if (form.arrives)
            EXPECT_TRUE(head.contains("\n" + QString(form.arrives) + "\n")) << s(head);
        else
            EXPECT_FALSE(head.contains("\n" + (name.isEmpty() ? ":" : name))) << s(head);
        const QString warned =
            QStringLiteral("items[%1].settings.header: \"%2\" ").arg(i).arg(form.entry);
        if (form.warning)
            EXPECT_TRUE(dry.err.contains(warned + form.warning)) << s(dry.err);
        else
            EXPECT_FALSE(dry.err.contains(warned)) << s(dry.err);
    }
}

// A header that frames the body makes the server wait for bytes, a timeout
// below 1 is 10 s, and an endpoint appended to an address's query or
// fragment is lost: warned, and with --deny-warnings nothing is sent.
TEST_F(RunnerModesTest, WarningsForFramingHeadersAndAnAddressQueryOrFragment)
{
    const QString framing =
        "frames the body, which libcurl does itself from the body it sends: "
        "a request whose body does not match waits 60 s for bytes that never "
        "come; leave it out";
    const struct {
        const char* name;
        QString address;
        QByteArray device, item;
        QString warning;  // after "warning: <file>: ", or none
    } cases[] = {
        {"Content-Length", "http://127.0.0.1:1/", "{}",
         R"({"name": "a", "settings": {"header": "{Content-Length: 5}", "type": "1"}})",
         "items[0].settings.header: \"{Content-Length: 5}\" " + framing},
        {"Transfer-Encoding of the device", "http://127.0.0.1:1/",
         R"({"default_headers": "{transfer-encoding : chunked}"})", R"({"name": "a"})",
         "device.settings.default_headers: \"{transfer-encoding : chunked}\" " + framing},
        {"Content-Length left out", "http://127.0.0.1:1/", "{}",
         R"({"name": "a", "settings": {"header": "{Content-Length:}"}})", ""},
        {"a timeout below 1", "http://127.0.0.1:1/", R"({"timeout": "0"})", R"({"name": "a"})",
         R"(device.settings.timeout: "0" is below 1: the plugin takes 10 s)"},
        {"a timeout of 1", "http://127.0.0.1:1/", R"({"timeout": "1"})", R"({"name": "a"})", ""},
        {"a query", "http://127.0.0.1:1/api?key=1", "{}",
         R"({"name": "a", "settings": {"endpoint": "x"}})",
         R"(device.address: "http://127.0.0.1:1/api?key=[redacted]" has a query: each endpoint is )"
         R"(appended after it, as "?<query>/<endpoint>"; put the query at the end of each )"
         R"(endpoint)"},
        {"a query without endpoints", "http://127.0.0.1:1/api?key=1", "{}", R"({"name": "a"})", ""},
        {"a fragment", "http://bob:pw@127.0.0.1:1/api#top", "{}",
         R"({"name": "a", "settings": {"endpoint": "x"}})",
         R"(device.address: "http://bob:[redacted]@127.0.0.1:1/api#top" has a fragment: libcurl )"
         R"(sends nothing from its "#" on, so no endpoint reaches the server; leave it out)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = files.batch(c.address, c.device, c.item);
        const RunnerRun r = runRunner({file, "--deny-warnings"});
        if (c.warning.isEmpty()) {
            EXPECT_EQ(r.err, QString());
            continue;
        }
        EXPECT_EQ(r.exitCode, 78);
        EXPECT_EQ(r.err, "rest_api_runner: warning: " + file + ": " + c.warning +
                             "\nrest_api_runner: --deny-warnings: 1 warning, nothing was sent\n");
    }
}

// What a writer may not have meant, each said with its place in the file:
// an Authorization header beside Basic Auth's username and password (libcurl
// sends the header and drops Basic Auth), and an endpoint that is a URL.
TEST_F(RunnerModesTest, WarningsForCredentialsThatAreNotSentAndAnEndpointThatIsAUrl)
{
    server.route("/", {200, "ok"});
    const QString file = files.batch(address(), R"({"username": "bob", "password": "pw"})", R"(
        {"name": "token", "settings": {"header": "{ authorization : Bearer s3cret}"}, "value": "v"},
        {"name": "url", "settings": {"endpoint": " http://carol:pw@other.example/x"}, "value": "v"})");
    const QString w = "rest_api_runner: warning: " + file + ": ";
    const RunnerRun dry = runRunner({file, "--dry-run"});
    EXPECT_EQ(dry.err,
              w +
                  "items[0].settings.header: \"{ authorization : [redacted]}\" is sent in place of "
                  "Basic Auth: the device's username and password are not sent\n" +
                  w +
                  "items[1].settings.endpoint: \"http://carol:[redacted]@other.example/x\" is a "
                  "whole URL, but an endpoint is appended to the device's address: it is sent "
                  "as \"/http://carol:[redacted]@other.example/x\"; put the URL in the device's "
                  "address\n");
    // The dry run shows which credential went: the header's, with its scheme.
    EXPECT_TRUE(dry.out.contains("\nauthorization: Bearer [redacted]\n")) << s(dry.out);
    EXPECT_FALSE(dry.out.section("=== url", 0, 0).contains("Basic")) << s(dry.out);
    EXPECT_TRUE(dry.out.section("=== url", 1).contains("Authorization: Basic [redacted]"));
    // The warning's mask holds in the request line too.
    EXPECT_TRUE(dry.out.contains("POST /http://carol:[redacted]@other.example/x HTTP/1.1"))
        << s(dry.out);

    // In the device's default headers, once for the device; without a user
    // name there is no Basic Auth to lose.
    const QString device = files.batch(
        address(), R"({"username": "bob", "default_headers": "{Authorization: Token t}"})",
        R"({"name": "a", "value": "v"})", "device.json");
    EXPECT_EQ(runRunner({device, "--dry-run"}).err,
              "rest_api_runner: warning: " + device +
                  ": device.settings.default_headers: \"{Authorization: [redacted]}\" is sent in "
                  "place of Basic Auth: the device's username and password are not sent\n");
    const QString anonymous =
        files.batch(address(), R"({"default_headers": "{Authorization: Token t}"})",
                    R"({"name": "a", "value": "v"})", "anonymous.json");
    EXPECT_EQ(runRunner({anonymous, "--dry-run"}).err, QString());
}

// --deny-warnings: a warned file ends before anything is sent, in a run and
// in a dry run; a clean one runs as before.
TEST_F(RunnerModesTest, DenyWarningsEndsAWarnedRunBeforeAnythingIsSent)
{
    server.route("/", {200, "ok"});
    const QString warned =
        files.batch(address(), R"({"default_headers": "{X-A}"})", R"({"name": "a", "value": "v"})");
    for (const QStringList& mode : {QStringList{}, QStringList{"--dry-run"}}) {
        const RunnerRun r = runRunner(QStringList{warned, "--deny-warnings"} + mode);
        EXPECT_EQ(r.exitCode, 78) << s(mode.join(' '));
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err, "rest_api_runner: warning: " + warned +
                             ": device.settings.default_headers: \"{X-A}\" has no colon: it is "
                             "not sent\nrest_api_runner: --deny-warnings: 1 warning, nothing was "
                             "sent\n");
    }
    EXPECT_EQ(runRunner({warned, "--deny-warnings", "--log-level", "0"}).exitCode, 78);
    EXPECT_TRUE(server.requests().empty());
    const QString clean =
        files.batch(address(), "{}", R"({"name": "a", "value": "v"})", "clean.json");
    EXPECT_EQ(runRunner({clean, "--deny-warnings"}).exitCode, 0);
    EXPECT_EQ(server.requests().size(), 1u);
}

// Every JSON line carries its time (a data item's when its exchange ended,
// others' when written): RFC 3339 in UTC with milliseconds, within the run,
// in order.
TEST_F(RunnerModesTest, JsonLinesCarryTheTimeTheyWereWritten)
{
    server.route("/", {200, "ok"});
    const QString file = files.batch(address(), "{}", R"({"name": "a", "value": "v"},
        {"name": "b", "value": "v"})");
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QString out;
    for (const QStringList& mode : {QStringList{}, QStringList{"--dry-run"}})
        out += runRunner(QStringList{file, "--format", "json"} + mode).out;
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    const QRegularExpression rfc3339(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");
    QDateTime last = before;
    const QList<QJsonObject> lines = jsonLines(out);
    ASSERT_EQ(lines.size(), 5) << s(out);
    for (const QJsonObject& line : lines) {
        const QString time = line.value("time").toString();
        EXPECT_TRUE(rfc3339.match(time).hasMatch()) << s(time);
        const QDateTime at = QDateTime::fromString(time, Qt::ISODateWithMs);
        EXPECT_TRUE(at >= last && at <= after) << s(time);
        last = at;
    }
    EXPECT_EQ(outputSchemaErrors(out), QString());
}

// A data item's JSON line comes as soon as its outcome is known, with the
// time its own exchange ended: the slow data item's reply is held back until
// the line before it has come.
TEST_F(RunnerModesTest, EachDataItemsJsonLineComesWhenItsExchangeEnds)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Reply held;
    held.kind = Reply::Kind::Script;
    held.script = [released](const Reply::Send& send) {
        released.wait_for(std::chrono::seconds(60));
        send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nheld");
    };
    server.route("/fast", {200, "fast"});
    server.route("/held", held);
    const QString file = files.batch(address(), "{}", R"(
        {"name": "fast", "settings": {"endpoint": "fast"}, "value": "v"},
        {"name": "held", "settings": {"endpoint": "held"}, "value": "v"})");
    QProcess runner;
    runner.start(QStringLiteral(REST_API_RUNNER_PATH), {file, "--format", "json"});
    QByteArray out;
    while (!out.contains('\n') && runner.waitForReadyRead(30000))
        out += runner.readAllStandardOutput();
    const QDateTime releasedAt = QDateTime::currentDateTimeUtc();
    const bool cameWhileHeld = out.contains('\n');
    release.set_value();
    EXPECT_TRUE(cameWhileHeld) << "no line before the held reply";
    ASSERT_TRUE(runner.waitForFinished(30000));
    out += runner.readAllStandardOutput();
    const QList<QJsonObject> lines = jsonLines(QString::fromUtf8(out));
    ASSERT_EQ(lines.size(), 3) << s(QString::fromUtf8(out));
    EXPECT_EQ(lines[0].value("name"), "fast");
    const auto time = [&](int i) {
        return QDateTime::fromString(lines[i].value("time").toString(), Qt::ISODateWithMs);
    };
    EXPECT_LE(time(0), releasedAt);
    EXPECT_GE(time(1), releasedAt.addMSecs(-1));
    EXPECT_LE(time(1), time(2));
}

TEST_F(RunnerModesTest, ControlCharactersAreEscapedOverTheWholeC0AndC1Ranges)
{
    const struct {
        const char* json;  // in a data item's name, between "a" and "b"
        QString shown;
    } edges[] = {
        {"\\u0000", "a\\x00b"},
        {"\\u001f", "a\\x1fb"},
        {" ", "a b"},
        {"~", "a~b"},
        {"\\u007f", "a\\x7fb"},
        {"\\u0080", "a\\u0080b"},
        {"\\u009f", "a\\u009fb"},
        {"\\u00a0", QString("a") + QChar(0xa0) + "b"},
    };
    QByteArray items;
    for (const auto& e : edges)
        items += QByteArray(items.isEmpty() ? "" : ",") + R"({"name": "a)" + e.json +
                 R"(b", "settings": {"endpoint": "x"}})";
    const RunnerRun r = runRunner(
        {files.batch("http://127.0.0.1:" + QString::number(refusedPort()) + "/", "{}", items)});
    for (const auto& e : edges)
        EXPECT_TRUE(r.out.contains("\n" + e.shown + " ")) << s(e.shown) << "\n" << s(r.out);
}

TEST_F(RunnerModesTest, WarningsOnFormPiecesThatAreNotSent)
{
    const QString file = files.write("form.json", R"({
        "device": {"address": "http://127.0.0.1:1/"},
        "items": [
          {"name": "flag", "settings": {"encoding": "1"}, "value": "a=1&flag&b=2&&c"},
          {"name": "none", "settings": {"encoding": "1", "body": "just text"}},
          {"name": "fine", "settings": {"encoding": "1"}, "value": "a=1&b="},
          {"name": "auto", "value": "plain text"}
        ]})");
    const QString w = "rest_api_runner: warning: " + file + ": ";
    const RunnerRun r = runRunner({file, "--dry-run"});
    EXPECT_EQ(r.err, w + "items[0].value: \"flag\" has no \"=\" and is not sent\n" + w +
                         "items[0].value: \"c\" has no \"=\" and is not sent\n" + w +
                         "items[1].settings.body: under URL encode a text with no \"=\" sends "
                         "an empty body\n");
    // What the warnings say is what went.
    EXPECT_TRUE(r.out.contains("\na=1&b=2\n")) << s(r.out);
}

TEST_F(RunnerModesTest, SampleConfigIsAWorkingFileWithEveryKey)
{
    const RunnerRun sample = runRunner({"--sample-config"});
    EXPECT_EQ(sample.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(sample.out.toUtf8()).object();
    const QJsonObject device = root.value("device").toObject();
    EXPECT_TRUE(device.contains("address"));
    for (const char* key : {"timeout", "default_headers", "username", "password"})
        EXPECT_TRUE(device.value("settings").toObject().contains(key)) << key;
    QSet<QString> itemKeys, settingKeys;
    for (const QJsonValue item : root.value("items").toArray()) {
        for (const QString& key : item.toObject().keys()) itemKeys << key;
        for (const QString& key : item.toObject().value("settings").toObject().keys())
            settingKeys << key;
    }
    EXPECT_EQ(itemKeys, (QSet<QString>{"name", "settings", "value", "mapping"}));
    EXPECT_EQ(settingKeys, (QSet<QString>{"endpoint", "header", "body", "encoding", "type"}));

    const RunnerRun dry = runRunner({files.write("sample.json", sample.out.toUtf8()), "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(dry.err, QString());
}

TEST_F(RunnerModesTest, HostCheck)
{
    // The check loads a second libvirel.so.1 beside the runner's own, with
    // the same globals: under AddressSanitizer that is no fault to report.
    qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":detect_odr_violation=0");
    const RunnerRun good = runRunner({"--check-host", REST_API_STAND_IN});
    EXPECT_EQ(good.exitCode, 0) << s(good.out);
    EXPECT_FALSE(good.out.contains("problem:")) << s(good.out);
    for (const char* line :
         {"ok: SONAME libvirel.so.1\n",
          "ok: exports PluginInterface::getMapping(DataItem*, Mapping*&)\n",
          "ok: exports Logger::level\n",
          "ok: loads libQt5Core.so.5 and runs with Qt " QT_VERSION_STR
          "; the plugin was built with Qt " QT_VERSION_STR "\n",
          "ok: PluginInterface: constructed within the 1 byte the plugin gives it\n",
          "ok: DatabaseColumnStructure: constructed within the 152 bytes the plugin gives it\n"})
        EXPECT_TRUE(good.out.contains(line)) << line;
    EXPECT_TRUE(good.out.endsWith("verdict: the host library can run the plugin\n"));

    const RunnerRun missing =
        runRunner({"--check-host", REST_API_BROKEN_HOSTS "/without_get_mapping/libvirel.so.1"});
    EXPECT_EQ(missing.exitCode, 69);
    EXPECT_EQ(
        QStringList(missing.out.split('\n').filter("problem:")),
        QStringList{"problem: does not export PluginInterface::getMapping(DataItem*, Mapping*&) "
                    "(_ZN15PluginInterface10getMappingEP8DataItemRP7Mapping)"});
    EXPECT_TRUE(
        missing.out.endsWith("verdict: the host library cannot run the plugin: 1 problem\n"));

    const RunnerRun larger =
        runRunner({"--check-host", REST_API_BROKEN_HOSTS "/larger_plugin_interface/libvirel.so.1"});
    EXPECT_EQ(larger.exitCode, 69);
    EXPECT_TRUE(larger.out.contains(QRegularExpression(
        "\nproblem: PluginInterface: its constructor writes [0-9]+ bytes past the 1 byte the "
        "plugin gives it: the host's record is larger than the plugin's\n")))
        << s(larger.out);

    // A real host's library is stripped: only its dynamic symbols are left,
    // and they are what the check reads.
    QTemporaryDir stripped;
    const auto strippedCopy = [&](const QString& library, const QString& name) {
        const QString copy = stripped.filePath(name + "/libvirel.so.1");
        QDir().mkpath(stripped.filePath(name));
        QFile::copy(library, copy);
        EXPECT_EQ(QProcess::execute("strip", {"--strip-all", copy}), 0);
        QProcess sections;
        sections.start("readelf", {"-S", copy});
        sections.waitForFinished();
        EXPECT_FALSE(sections.readAllStandardOutput().contains(".symtab")) << s(copy);
        return copy;
    };
    const RunnerRun strippedGood =
        runRunner({"--check-host", strippedCopy(REST_API_STAND_IN, "good")});
    EXPECT_EQ(strippedGood.exitCode, 0) << s(strippedGood.out);
    EXPECT_TRUE(strippedGood.out.contains(
        "ok: exports PluginInterface::getMapping(DataItem*, Mapping*&)\n"));
    const RunnerRun strippedMissing = runRunner(
        {"--check-host",
         strippedCopy(REST_API_BROKEN_HOSTS "/without_get_mapping/libvirel.so.1", "missing")});
    EXPECT_EQ(strippedMissing.exitCode, 69);
    EXPECT_EQ(QStringList(strippedMissing.out.split('\n').filter("problem:")),
              QStringList(missing.out.split('\n').filter("problem:")));

    // A whole host under another SONAME: that is its problem, and its exports
    // are still listed (it is no "other library").
    const RunnerRun renamed =
        runRunner({"--check-host", REST_API_BROKEN_HOSTS "/other_soname/libvirel_other.so.1"});
    EXPECT_EQ(renamed.exitCode, 69);
    EXPECT_EQ(QStringList(renamed.out.split('\n').filter("problem:")),
              QStringList{"problem: SONAME is \"libvirel_other.so.1\", the plugin loads "
                          "\"libvirel.so.1\""})
        << s(renamed.out);
    EXPECT_TRUE(
        renamed.out.contains("ok: exports PluginInterface::getMapping(DataItem*, Mapping*&)\n"))
        << s(renamed.out);

    // A library that is no host at all: one line says so.
    for (const QString& other : {QString("/lib/x86_64-linux-gnu/libc.so.6"), pluginPath()}) {
        const RunnerRun none = runRunner({"--check-host", other});
        EXPECT_EQ(none.exitCode, 69) << s(other);
        EXPECT_EQ(QStringList(none.out.split('\n').filter("problem:")).size(), 1) << s(none.out);
        EXPECT_TRUE(
            none.out.contains("problem: this is no Virel Connect host library: its "
                              "SONAME is \""))
            << s(none.out);
    }

    const RunnerRun notElf = runRunner({"--check-host", files.write("fake.so", "not a library")});
    EXPECT_EQ(notElf.exitCode, 69);
    EXPECT_TRUE(notElf.out.contains("problem: the host library: not a 64-bit ELF file\n"));
}

// The check runs the library's code: it loads the very file it checked, and
// as nobody when it runs as root.
TEST_F(RunnerModesTest, HostCheckLoadsTheFileItChecksAsNobodyUnderRoot)
{
    qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":detect_odr_violation=0");
    const bool root = geteuid() == 0;
    const auto expectLoads = [&](const RunnerRun& r, const QString& file) {
        EXPECT_EQ(r.exitCode, 0) << s(r.out);
        const QStringList loads = r.err.split('\n').filter("loaded as ");
        EXPECT_EQ(loads.size(), 3) << s(r.err);  // Qt's version and the two records
        // Only the checked file says "loaded as". As nobody, a file under a
        // folder that only root may enter (a clone in a mktemp -d folder)
        // is loaded through the descriptor root opened.
        for (const QString& line : loads) {
            EXPECT_TRUE(line.endsWith(": " + file) || (root && line.contains(": /proc/self/fd/")))
                << s(line);
            if (root) {
                EXPECT_TRUE(line.startsWith("loaded as 65534:65534: ")) << s(line);
            }
        }
    };
    // A bare name, typed in the library's folder: not the runner's own.
    const QString folder = REST_API_BROKEN_HOSTS "/reports_loading";
    expectLoads(runRunner({"--check-host", "libvirel.so.1"}, 60000, {}, folder),
                folder + "/libvirel.so.1");
    if (!root) GTEST_SKIP() << "the drop to nobody is checked when the tests run as root";
    // A file only root may read is loaded through the descriptor root opened.
    QTemporaryDir own;
    ASSERT_TRUE(QFile::copy(folder + "/libvirel.so.1", own.filePath("libvirel.so.1")));
    const RunnerRun r = runRunner({"--check-host", own.filePath("libvirel.so.1")});
    EXPECT_EQ(r.exitCode, 0) << s(r.out);
    const QStringList loads = r.err.split('\n').filter("loaded as 65534:65534: /proc/self/fd/");
    EXPECT_EQ(loads.size(), 3) << s(r.err);
}

// What a careful tool says before anything is sent: credentials that others
// may read on the way, in the file or on the command line, and requests
// that go elsewhere than written. Each warning with its cause, none without.
TEST_F(RunnerModesTest, WarningsWhereCredentialsOrRequestsGoOtherThanMeant)
{
    const QByteArray big(300 * 1024, 'v');
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner;
    struct Case {
        const char* name;
        QString address;
        QByteArray device, item;
        QString warning;  // after "warning: <file>: ", or empty for none
        QFile::Permissions mode;
        QString addressOption;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* name, const QString& address, const QByteArray& device,
                         const QByteArray& item, const QString& warning,
                         QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner,
                         const QString& addressOption = QString()) {
        cases.push_back({name, address, device, item, warning, mode, addressOption});
    };
    add("Basic Auth over plain http", "http://bob@device.example/", "{}", R"({"name": "a"})",
        R"(device.address: "http://bob@device.example/" is plain http to another machine, and )"
        R"(its requests carry Basic Auth: anyone on the way can read them; use https)");
    add("a key header over plain http", "http://device.example/", R"({"username": "u"})",
        R"({"name": "a", "settings": {"header": "{X-Auth-Key: k}"}})",
        R"(device.address: "http://device.example/" is plain http to another machine, and its )"
        R"(requests carry Basic Auth and the header X-Auth-Key: anyone on the way can read )"
        R"(them; use https)");
    add("credentials over https", "https://device.example/", R"({"username": "u"})",
        R"({"name": "a", "settings": {"header": "{X-Auth-Key: k}"}})", "");
    add("credentials to this machine", "http://127.0.0.1:1/", R"({"username": "u"})",
        R"({"name": "a"})", "");
    add("credentials to localhost", "http://localhost:1/", R"({"username": "u"})",
        R"({"name": "a"})", "");
    add("credentials to ::1", "http://[::1]:1/", R"({"username": "u"})", R"({"name": "a"})", "");
    add("plain http without credentials", "http://device.example/", "{}",
        R"({"name": "a", "settings": {"header": "{X-Item: 1}"}})", "");
    add("a colon in the user name", "http://127.0.0.1:1/", R"({"username": "ann:x"})",
        R"({"name": "a"})",
        R"(device.settings.username: "ann:x" holds a ":": Basic Auth sends "user:password", )"
        R"(so the server takes the user name to end at its first ":")");
    add("a .. segment", "http://127.0.0.1:1/api/", "{}",
        R"({"name": "a", "settings": {"endpoint": "v1/../../admin"}})",
        R"(items[0].settings.endpoint: "v1/../../admin" has a ".." segment: libcurl takes it )"
        R"(and the segment before it out, so the request can leave the device address's path)");
    add("an encoded .. segment", "http://127.0.0.1:1/api/", "{}",
        R"({"name": "a", "settings": {"endpoint": "%2E%2e/admin"}})",
        R"(items[0].settings.endpoint: "%2E%2e/admin" has a ".." segment: libcurl takes it )"
        R"(and the segment before it out, so the request can leave the device address's path)");
    add("dots that are no segment", "http://127.0.0.1:1/api/", "{}",
        R"({"name": "a", "settings": {"endpoint": "a..b/c?next=../x"}})", "");
    add("a # in an endpoint", "http://127.0.0.1:1/", "{}",
        R"({"name": "a", "settings": {"endpoint": "x#y"}})",
        R"(items[0].settings.endpoint: "x#y" has a "#": libcurl sends nothing from it on)");
    add("a header entry of 300 KiB", "http://127.0.0.1:1/", "{}",
        R"({"name": "a", "settings": {"header": "{X-Big: )" + big + R"(}"}})", "is 300 KiB");
    add("a header entry just below", "http://127.0.0.1:1/", "{}",
        R"({"name": "a", "settings": {"header": "{X-Big: )" + big.left(big.size() - 8) + R"(}"}})",
        "");
    add("a header entry holding U+0000", "http://127.0.0.1:1/", "{}",
        R"({"name": "a", "settings": {"header": "{Authorization: Bearer A\u0000B}"}})",
        R"(items[0].settings.header: "{Authorization: [redacted]}" holds U+0000: it is never )"
        R"(sent, and no request with it: each ends as out of memory, which a write cycle )"
        R"(repeats 16 times before it gives up on the data items after it)");
    add("a password others may read", "http://127.0.0.1:1/", R"({"password": "p"})",
        R"({"name": "a"})", "holds credentials, and group or others may read it (mode 0644): ",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    add("a key header the group may read", "http://127.0.0.1:1/", "{}",
        R"({"name": "a", "settings": {"header": "{api_key: k}"}})",
        "holds credentials, and group or others may read it (mode 0640): ",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    add("no credentials others may read", "http://127.0.0.1:1/", "{}", R"({"name": "a"})", "",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    add("user information in --address", "http://127.0.0.1:1/", "{}", R"({"name": "a"})",
        "--address holds user information", own, "http://bob:pw@127.0.0.1:1/");
    add("an Accept entry on a JSON body", "http://127.0.0.1:1/", "{}",
        R"({"name": "a", "settings": {"header": "{Accept: text/plain}"}, "value": "{\"a\": 1}"})",
        R"(items[0].settings.header: "{Accept: text/plain}" goes out beside the plugin's own )"
        R"("Accept: application/json", as the body is JSON: the server may take either)");
    add("a Content-Type entry of the device on a JSON body", "http://127.0.0.1:1/",
        R"({"default_headers": "{Content-Type: text/plain}"})", R"({"name": "a", "value": "[1]"})",
        R"(device.settings.default_headers: "{Content-Type: text/plain}" goes out beside the )"
        R"(plugin's own "Content-Type: application/json", as the body is JSON: the server may )"
        R"(take either)");
    add("an Accept entry on a form", "http://127.0.0.1:1/", "{}",
        R"({"name": "a", "settings": {"header": "{Accept: text/plain}"}, "value": "a=1"})", "");
    add("--address without it", "http://127.0.0.1:1/", "{}", R"({"name": "a"})", "",
        QFile::ReadOwner | QFile::WriteOwner, "http://127.0.0.1:1/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = files.batch(c.address, c.device, c.item);
        QFile::setPermissions(file, c.mode);
        QStringList arguments{file, "--dry-run", "--deny-warnings"};
        if (!c.addressOption.isEmpty()) arguments << "--address" << c.addressOption;
        const RunnerRun r = runRunner(arguments);
        if (c.warning.isEmpty()) {
            EXPECT_EQ(r.exitCode, 0) << s(r.err);
            EXPECT_EQ(r.err, QString());
            continue;
        }
        EXPECT_EQ(r.exitCode, 78);
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << s(r.err);
        EXPECT_TRUE(lines[0].startsWith("rest_api_runner: warning: ")) << s(lines[0]);
        EXPECT_TRUE(lines[0].contains(c.warning)) << s(lines[0]);
        EXPECT_FALSE(lines[0].contains("pw")) << s(lines[0]);
        EXPECT_EQ(lines[1], "rest_api_runner: --deny-warnings: 1 warning, nothing was sent");
    }
}

// A closed host's wrapper leaves LD_LIBRARY_PATH naming the real host's
// libraries, and a user may stand in a folder that holds a libQt5Core.so.5:
// the runner still loads its own stand-in and the system's Qt.
TEST_F(RunnerModesTest, RunsWhateverLibrariesTheEnvironmentNames)
{
    qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":detect_odr_violation=0");
    const QMap<QString, QString> environment{
        {"LD_LIBRARY_PATH", REST_API_BUILD_DIR "/foreign/host"}};
    const QString folder = REST_API_BUILD_DIR "/foreign/working_directory";
    const RunnerRun version = runRunner({"--version"}, 60000, environment, folder);
    EXPECT_EQ(version.exitCode, 0) << s(version.err);
    EXPECT_EQ(version.out, "rest_api_runner " REST_API_VERSION "\n");
    const RunnerRun host =
        runRunner({"--check-host", REST_API_STAND_IN}, 60000, environment, folder);
    EXPECT_EQ(host.exitCode, 0) << s(host.out) << s(host.err);
    const QString file = files.batch("http://127.0.0.1:1/", "{}", R"({"name": "a", "value": "v"})");
    const RunnerRun dry = runRunner({file, "--dry-run"}, 60000, environment, folder);
    EXPECT_EQ(dry.exitCode, 0) << s(dry.err);
    EXPECT_TRUE(dry.out.endsWith("\n\nv\n")) << s(dry.out);
}

// An empty run-path entry is the working directory to the dynamic linker.
TEST_F(RunnerModesTest, NoBuiltBinaryHasAnEmptyRunPathEntry)
{
    int binaries = 0;
    for (const char* folder : {"/bin", "/lib", "/plugins"}) {
        QDirIterator it(REST_API_BUILD_DIR + QString(folder), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QProcess readelf;
            readelf.start("readelf", {"-d", path});
            ASSERT_TRUE(readelf.waitForFinished(30000));
            static const QRegularExpression paths(R"(\((?:RPATH|RUNPATH)\).*: \[(.*)\])");
            const auto m = paths.match(QString::fromUtf8(readelf.readAllStandardOutput()));
            if (!m.hasMatch()) continue;
            ++binaries;
            for (const QString& entry : m.captured(1).split(':'))
                EXPECT_FALSE(entry.isEmpty()) << s(path) << ": " << s(m.captured(1));
        }
    }
    EXPECT_GT(binaries, 2);
}

// A reader that goes away (`| head -1`) ends the run as it ends any
// program that writes on: by SIGPIPE, exit status 141 in a shell.
TEST_F(RunnerModesTest, AReaderThatGoesAwayEndsTheRunBySigpipe)
{
    server.route("/a", {200, "ok"});
    const QString file =
        files.batch(address(), "{}", R"({"name": "a", "settings": {"endpoint": "a"}})");
    QProcess shell;
    shell.start(
        "bash",
        {"-c",
         R"("$0" "$1" --format json --cycles 50 --interval 0 | true; echo "${PIPESTATUS[0]}")",
         REST_API_RUNNER_PATH, file});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.readAllStandardOutput(), "141\n") << shell.readAllStandardError().toStdString();
}

// A mistake in every data item of a large batch: its first few in full,
// then one line that counts the others.
TEST_F(RunnerModesTest, AWarningEveryDataItemSharesIsCountedAfterTheFirstFew)
{
    QByteArray items;
    for (int i = 0; i < 10; ++i)
        items += (i ? "," : "") + QByteArray(R"({"name": "i)") + QByteArray::number(i) +
                 R"(", "settings": {"header": "{X-Flag)" + QByteArray::number(i) + R"(}"}})";
    const QString file = files.batch("http://127.0.0.1:1/", R"({"timeout": "0"})", items);
    const RunnerRun r = runRunner({file, "--deny-warnings"});
    EXPECT_EQ(r.exitCode, 78);
    const QString w = "rest_api_runner: warning: " + file + ": ";
    EXPECT_EQ(r.err,
              w + "device.settings.timeout: \"0\" is below 1: the plugin takes 10 s\n" + w +
                  "items[0].settings.header: \"{X-Flag0}\" has no colon: it is not sent\n" + w +
                  "items[1].settings.header: \"{X-Flag1}\" has no colon: it is not sent\n" + w +
                  "items[2].settings.header: \"{X-Flag2}\" has no colon: it is not sent\n" + w +
                  "... and 7 more data items with the same warning\n" +
                  "rest_api_runner: --deny-warnings: 11 warnings, nothing was sent\n")
        << s(r.err);
}
