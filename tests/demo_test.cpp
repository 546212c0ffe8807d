// The demonstration program, run as a process, exactly as it ships: it
// writes to a public echo service for ever, one write cycle two seconds
// after the last one ended. The standard proxy variables point it at a
// loopback recorder that refuses every tunnel, so that the test sees each
// attempt and nothing leaves the machine.
#include "http_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <vector>

namespace {

struct Line {
    qint64 atMs;
    QString text;
};

}  // namespace

TEST(DemoProgram, KeepsWritingEveryTwoSecondsAfterACycleEnds)
{
    test_server::HttpServer recorder;
    recorder.handle([](const test_server::Request&) { return test_server::Reply(403, ""); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString proxy = QString::fromStdString(recorder.url());
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.insert(name, proxy);
    environment.remove("no_proxy");
    environment.remove("NO_PROXY");

    QProcess demo;
    demo.setProcessEnvironment(environment);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(QStringLiteral(REST_API_DEMO_PATH), QStringList());
    ASSERT_TRUE(demo.waitForStarted());

    std::vector<Line> lines;
    QElapsedTimer clock;
    clock.start();
    QByteArray pending;
    while (clock.elapsed() < 7000 && demo.state() == QProcess::Running) {
        demo.waitForReadyRead(100);
        pending += demo.readAll();
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            lines.push_back({clock.elapsed(), QString::fromUtf8(pending.left(end))});
            pending.remove(0, end + 1);
        }
    }
    EXPECT_EQ(demo.state(), QProcess::Running);
    demo.kill();
    demo.waitForFinished();

    int declarations = 0;
    std::vector<qint64> starts, ends;
    for (const Line& line : lines) {
        if (line.text.startsWith("[host] declared plugin rest_api")) ++declarations;
        if (line.text.startsWith("[debug] Going to write 1 items to ")) starts.push_back(line.atMs);
        if (line.text.startsWith("[debug] Result: ")) ends.push_back(line.atMs);
        if (line.text.startsWith("[debug] Writing/Reading REST API ")) {
            EXPECT_TRUE(
                line.text.endsWith("/post. Item: brantmoor_test. Type: 0 Post: "
                                   "{\"sme\": \"again\"}"))
                << line.text.toStdString();
        }
    }
    EXPECT_EQ(declarations, 1);
    // Every attempt reached the recorder, for the demo's fixed address.
    const std::vector<test_server::Request> attempts = recorder.requests();
    EXPECT_EQ(attempts.size(), ends.size());
    for (const test_server::Request& attempt : attempts) {
        EXPECT_EQ(attempt.method, "CONNECT");
        EXPECT_EQ(attempt.target, "httpbin.org:443");
    }
    ASSERT_GE(starts.size(), 2u);
    for (size_t i = 1; i < starts.size() && i <= ends.size(); ++i) {
        const qint64 pause = starts[i] - ends[i - 1];
        EXPECT_GE(pause, 1900) << "cycle " << i;
        EXPECT_LT(pause, 3500) << "cycle " << i;
    }
}
