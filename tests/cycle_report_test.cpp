// The hints of a cycle's report: what a failed data item's outcome may mean.
#include "cycle_report.h"

#include <gtest/gtest.h>

TEST(CycleReport, AnHttpsItemFailingAtOnceMayMeetAnHttp2OnlyServer)
{
    const QString http2 = "the server may speak only HTTP/2; the connector speaks HTTP/1.1";
    const struct {
        const char* address;
        int code, status;
        QString hint;
    } cases[] = {
        {"https://h/", 1, 0, http2}, {"HTTPS://h/", 56, 0, http2}, {"http://h/", 1, 0, ""},
        {"https://h/", 56, 200, ""}, {"https://h/", 7, 0, ""},     {"https://h/", 52, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + std::to_string(c.code));
        LogList batch;
        batch.device.address = c.address;
        batch.items.append(DataItem());
        ItemOutcome outcome;
        outcome.kind = ItemOutcome::Failed;
        outcome.curlCode = c.code;
        outcome.status = c.status;
        EXPECT_EQ(itemReport(batch, 0, outcome, {}, WallClock()).hint, c.hint);
    }
}
