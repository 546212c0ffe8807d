// rest_api_runner against a real httpbin: what each data item got back, the
// exit status, and clear errors for bad input.
#include "httpbin.h"
#include "plugin_fixture.h"

#include <QTemporaryDir>

namespace {

struct RunnerRun {
    int exitCode = -1;
    QString out, err;
};

class RunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { httpbin = new Httpbin; }
    static void TearDownTestSuite() { delete httpbin; }
    void SetUp() override { ASSERT_TRUE(httpbin->ok()) << "httpbin did not start"; }

    QString write(const QString& name, const QByteArray& text)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return file.fileName();
    }

    static RunnerRun run(const QStringList& arguments)
    {
        QProcess runner;
        runner.start(QStringLiteral(REST_API_RUNNER_PATH), arguments);
        runner.waitForFinished(60000);
        return {runner.exitStatus() == QProcess::NormalExit ? runner.exitCode() : -1,
                QString::fromUtf8(runner.readAllStandardOutput()),
                QString::fromUtf8(runner.readAllStandardError())};
    }

    // A config of one device and the given items, aimed at httpbin.
    QString config(const QByteArray& deviceSettings, const QByteArray& items)
    {
        return write("batch.json", "{\"device\": {\"address\": \"" + httpbin->url().toUtf8() +
                                       "\", \"settings\": " + deviceSettings +
                                       "}, \"items\": [" + items + "]}");
    }

    static Httpbin* httpbin;
    QTemporaryDir dir;
};

Httpbin* RunnerTest::httpbin = nullptr;

}  // namespace

TEST_F(RunnerTest, WriteStoresTheEchoOfWhatWasSent)
{
    const RunnerRun r = run({config(R"({"default_headers": "{X-Site: north}"})",
                              R"({"name": "json", "settings": {"endpoint": "/post", "header": "{X-Item: 7}"},
                                  "value": "{\"level\": 3}"},
                                 {"name": "form", "settings": {"endpoint": "/post"},
                                  "value": "tag=flow meter&token=abc=="})"),
                       "--width", "0"});
    EXPECT_EQ(r.exitCode, 0) << s(r.err);
    for (const char* echoed :
         {R"("User-Agent":"Virel Connect REST API Connector")", R"("Content-Type":"application/json")",
          R"("Accept":"application/json")", R"("X-Site":"north")", R"("X-Item":"7")",
          R"("json":{"level":3})", R"("form":{"tag":"flow meter","token":"abc=="})",
          R"("Content-Type":"application/x-www-form-urlencoded")"})
        EXPECT_TRUE(r.out.contains(echoed)) << echoed << "\n" << s(r.out);
    EXPECT_TRUE(r.out.contains("cycle result: true"));
    EXPECT_TRUE(r.err.contains("[debug] Going to write 2 items to " + httpbin->url()));
    EXPECT_TRUE(r.err.contains("[info] Stopping plugin"));
}

TEST_F(RunnerTest, BasicAuthAndErrorStatuses)
{
    const RunnerRun r = run({config(R"({"username": "virel", "password": "s3cret"})",
                              R"({"name": "right", "settings": {"endpoint": "/basic-auth/virel/s3cret", "type": "1"}, "mapping": true},
                                 {"name": "wrong", "settings": {"endpoint": "/basic-auth/virel/other", "type": "1"}, "mapping": true},
                                 {"name": "down", "settings": {"endpoint": "/status/503", "type": "1"}})"),
                       "--width", "0"});
    EXPECT_EQ(r.exitCode, 0) << s(r.err);
    const QStringList lines = r.out.split('\n');
    auto row = [&](const char* name) {
        const int at = lines.indexOf(QRegularExpression(QString("^") + name + " .*"));
        return at < 0 ? QString() : lines[at] + lines.value(at + 1);
    };
    EXPECT_TRUE(row("right").contains(R"("authenticated":true)")) << s(r.out);
    EXPECT_TRUE(row("wrong").contains("Code: 401")) << s(r.out);
    EXPECT_TRUE(row("down").contains("Code: 503")) << s(r.out);
}

TEST_F(RunnerTest, ReadFetchesAValue)
{
    const RunnerRun r = run({config("{}", R"({"name": "get", "settings": {"endpoint": "/get?tag=t1", "type": "1"}})"),
                       "--read", "--width", "0"});
    EXPECT_EQ(r.exitCode, 0) << s(r.err);
    EXPECT_TRUE(r.out.contains("Read cycle 1 of 1"));
    EXPECT_TRUE(r.out.contains(R"("args":{"tag":"t1"})")) << s(r.out);
}

TEST_F(RunnerTest, RefusedServerFailsTheCycle)
{
    const RunnerRun r = run({config("{}", R"({"name": "x", "settings": {"endpoint": "/post"}, "value": "a=1"})"),
                       "--address", "http://127.0.0.1:" + QString::number(refusedPort()) + "/",
                       "--cycles", "2", "--interval", "10"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("device error: Couldn't connect to server")) << s(r.out);
    EXPECT_TRUE(r.out.contains("Write cycle 2 of 2"));
    EXPECT_TRUE(r.out.contains("cycle result: false"));
}

TEST_F(RunnerTest, BadInputIsRefusedWithAClearMessage)
{
    const QString good = config("{}", R"({"name": "x"})");
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{dir.filePath("missing.json")}, "missing.json: cannot read: "},
        {{write("broken.json", "{\n  \"device\": {\n    \"address\": 1,,\n}")},
         "broken.json: invalid JSON at line 3, column 19: "},
        {{write("noaddress.json", R"({"device": {}, "items": []})")},
         "noaddress.json: device.address is missing"},
        {{write("number.json", R"({"device": {"address": "http://h/", "settings": {"timeout": 5}}, "items": []})")},
         "number.json: device.settings.timeout must be a text"},
        {{write("item.json", R"({"device": {"address": "http://h/"}, "items": [{"name": "a", "settings": {"type": 1}}]})")},
         "item.json: items[0].settings.type must be a text"},
        {{write("list.json", "[]")}, "list.json: the top level must be an object"},
        {{good, "--cycles", "0"}, "--cycles takes a whole number from 1"},
        {{good, "--interval", "soon"}, "--interval takes a whole number of milliseconds"},
        {{good, "--bogus"}, "Unknown option 'bogus'"},
        {{}, "expects one configuration file"},
        {{good, "--plugin", dir.filePath("none.so")}, "cannot load the plugin: "},
    };
    for (const auto& c : cases) {
        const RunnerRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << s(c.message);
        EXPECT_TRUE(r.err.startsWith("rest_api_runner: ")) << s(r.err);
        EXPECT_TRUE(r.err.contains(c.message)) << s(r.err);
        EXPECT_EQ(r.err.count('\n'), 1) << s(r.err);
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(RunnerTest, LogLevelZeroTurnsOnLibcurlsTrace)
{
    const QString file = config("{}", R"({"name": "x", "settings": {"endpoint": "/post"}, "value": "a=1"})");
    const RunnerRun traced = run({file, "--log-level", "0"});
    EXPECT_EQ(traced.exitCode, 0) << s(traced.err);
    EXPECT_TRUE(traced.err.contains("> POST /post HTTP/1.1")) << s(traced.err);
    const RunnerRun quiet = run({file});
    EXPECT_FALSE(quiet.err.contains("> POST /post HTTP/1.1"));
    EXPECT_TRUE(quiet.err.contains("[debug] Writing/Reading REST API "));
}
