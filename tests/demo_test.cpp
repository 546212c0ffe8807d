// The demonstration program, run as a process: with the echo service out of
// reach it keeps going, one write cycle two seconds after the last one ended.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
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
    QProcess demo;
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
    ASSERT_GE(starts.size(), 2u);
    for (size_t i = 1; i < starts.size() && i <= ends.size(); ++i) {
        const qint64 pause = starts[i] - ends[i - 1];
        EXPECT_GE(pause, 1900) << "cycle " << i;
        EXPECT_LT(pause, 3500) << "cycle " << i;
    }
}
