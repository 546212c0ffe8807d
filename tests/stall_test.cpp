// A server that accepts and then never answers must not hold the host's
// thread for ever: the transfer ends after a minute without a byte.
#include "exchange_fixture.h"
#include "runner_process.h"

TEST_F(ExchangeTest, StalledServerEndsTheTransfer)
{
    test_server::Reply stall;
    stall.kind = test_server::Reply::Kind::Stall;
    server.route("/", stall);
    const Outcome o = run("a=1");
    EXPECT_EQ(o.code, -CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(o.result, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
    EXPECT_EQ(server.requests().size(), 1u);
}

// The runner names the limit: not the device's connect timeout, but the
// minute without a byte.
TEST(RunnerStall, TheTimeoutNamesTheLimitThatEndedIt)
{
    test_server::HttpServer server;
    test_server::Reply stall;
    stall.kind = test_server::Reply::Kind::Stall;
    server.route("/", stall);
    ConfigFiles files;
    const QString file = files.batch(QString::fromStdString(server.url()) + "/",
                                     R"({"timeout": "2"})", R"({"name": "held", "value": "a=1"})");
    const RunnerRun r = runRunner({file, "--format", "json"}, 120000);
    EXPECT_TRUE(r.out.contains(R"("limit":"60 s without a byte")")) << s(r.out);
}
