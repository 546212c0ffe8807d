// A server that accepts and then never answers must not hold the host's
// thread for ever: the transfer ends after a minute without a byte.
#include "exchange_fixture.h"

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
