// Mixed batches, and the same batches with each fallible libcurl call made to
// fail in turn: every rerun ends, frees what it took, and leaves each data
// item with exactly the outcome the cycle's rules give for that failure.
#include "cycle_fixture.h"

#include <QRegularExpression>

namespace {

class TortureTest : public CycleTest {
protected:
    void SetUp() override
    {
        CycleTest::SetUp();
        server.route("/ok", {200, "reply ok\n"});
        server.route("/created", {201, "reply created"});
        server.route("/missing", {404, "not here"});
        server.route("/busy", {503, "busy"});
        virel_stand_in::addMapping("item1");
        dead = deadAddress();
    }

    // 2xx, 404 with a mapping, 503, refused twice (the second is passed over
    // by a write), 2xx with a JSON body and headers.
    LogList mixedBatch()
    {
        LogList list = batch({"ok", "missing", "busy", dead + "x", dead + "x", "created"}, "v=1");
        list.device.address.clear();
        for (int i : {0, 1, 2, 5})
            list.items[i].item.settings["endpoint"] =
                address() + list.items[i].item.settings["endpoint"];
        list.device.settings["default_headers"] = "{X-Site: north}";
        list.items[5].values["value"] = "{\"level\": 3}";
        list.items[5].item.settings["header"] = "{X-Item: 5}{Authorization: Bearer t}";
        return list;
    }

    struct State {
        QString value, itemError, mappingError;
        bool operator==(const State& o) const
        {
            return value == o.value && itemError == o.itemError && mappingError == o.mappingError;
        }
    };

    std::vector<State> states(const LogList& list)
    {
        std::vector<State> result;
        for (const DataItem& d : list.items)
            result.push_back({d.values.value("value"), d.item.lastError,
                              d.item.name == "item1"
                                  ? virel_stand_in::addMapping("item1")->lastError
                                  : QString()});
        return result;
    }

    // The batch's data items as they were handed over.
    std::vector<State> untouched()
    {
        std::vector<State> result;
        for (const DataItem& d : mixedBatch().items)
            result.push_back({d.values.value("value"), "", ""});
        return result;
    }

    // Runs `rerun(call, n)` once for every fallible call that `cycle` made on
    // the mixed batch, with exactly that call failing.
    template <typename Cycle, typename Rerun>
    void eachCallFailingInTurn(Cycle cycle, Rerun rerun)
    {
        LogList list = mixedBatch();
        cycle(&list);
        const curl_boundary::Counts calls = curl_boundary::counts();
        const std::pair<curl_boundary::Call, int> kinds[] = {
            {curl_boundary::Call::EasyInit, calls.easyInit},
            {curl_boundary::Call::SlistAppend, calls.slistAppend},
            {curl_boundary::Call::Perform, calls.perform}};
        for (const auto& kind : kinds) {
            for (int n = 1; n <= kind.second; ++n) {
                SCOPED_TRACE("call kind " + std::to_string(static_cast<int>(kind.first)) +
                             ", number " + std::to_string(n));
                virel_stand_in::addMapping("item1")->lastError.clear();
                curl_boundary::reset();
                curl_boundary::failCalls(kind.first, {n});
                rerun(kind.first, n);
                expectAllReleased();
            }
        }
    }

    void expectAllReleased()
    {
        EXPECT_EQ(curl_boundary::openHandles(), 0);
        EXPECT_EQ(curl_boundary::openLists(), 0);
    }

    // The host runs out of memory in the n-th service call (a log line, the
    // mapping) of the mixed batch, for every n: the cycle ends there, says so in
    // one error line, keeps what it stored before and touches nothing after.
    template <typename Cycle>
    void eachServiceCallRunningOutOfMemory(const QString& name, Cycle cycle)
    {
        LogList baselineList = mixedBatch();
        cycle(&baselineList);
        const auto baseline = states(baselineList);
        const auto fresh = untouched();
        const QRegularExpression line(name +
                                      " cycle ran out of memory at data item (\\d) out of 6");
        for (int n = 1;; ++n) {
            SCOPED_TRACE("service call " + std::to_string(n));
            ASSERT_LT(n, 1000);
            virel_stand_in::addMapping("item1")->lastError.clear();
            virel_stand_in::clearLog();
            curl_boundary::reset();
            virel_stand_in::runOutOfMemoryAt(n);
            LogList list = mixedBatch();
            const bool result = cycle(&list);
            const auto got = states(list);
            const QStringList errors =
                logTexts(virel_stand_in::Level::Error).filter("ran out of memory");
            if (errors.isEmpty()) {  // past the cycle's last service call
                virel_stand_in::runOutOfMemoryAt(0);
                EXPECT_TRUE(got == baseline);
                EXPECT_GT(n, 20);
                return;
            }
            EXPECT_FALSE(result);
            ASSERT_EQ(errors.size(), 1) << s(errors.join('|'));
            const QRegularExpressionMatch match = line.match(errors[0]);
            ASSERT_TRUE(match.hasMatch()) << s(errors[0]);
            const size_t at = match.captured(1).toUInt();
            for (size_t i = 0; i < got.size(); ++i) {
                if (i < at) {
                    EXPECT_TRUE(got[i] == baseline[i]) << i;
                }
                if (i > at) {
                    EXPECT_TRUE(got[i] == fresh[i]) << i;
                }
            }
            expectAllReleased();
        }
    }

    QString dead;
};

}  // namespace

TEST_F(TortureTest, MixedWriteCycle)
{
    LogList list = mixedBatch();
    EXPECT_TRUE(plugin->writeData(&list));
    const auto s = states(list);
    EXPECT_EQ(s[0].value, "reply ok");
    EXPECT_EQ(s[1].mappingError, "Code: 404 not here");
    EXPECT_EQ(s[2].itemError, "Code: 503 busy");
    EXPECT_EQ(s[3].value, "v=1");
    EXPECT_EQ(s[4].value, "v=1");
    EXPECT_EQ(s[5].value, "reply created");
    EXPECT_EQ(list.device.lastError, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(curl_boundary::counts().perform, 5);
    expectAllReleased();
}

TEST_F(TortureTest, MixedReadCycle)
{
    LogList list = mixedBatch();
    EXPECT_TRUE(plugin->readData(&list));
    const auto s = states(list);
    EXPECT_EQ(s[0].value, "reply ok");
    EXPECT_EQ(s[1].itemError, "Code: 404 not here");
    EXPECT_EQ(s[2].itemError, "Code: 503 busy");
    EXPECT_EQ(s[3].itemError, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(s[4].itemError, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(s[5].value, "reply created");
    expectAllReleased();
}

// A failed append or an out-of-memory transfer is repeated on a new handle,
// so the batch ends exactly as without the fault; a handle that cannot be
// opened leaves every exchange without a transfer.
TEST_F(TortureTest, WriteCycleWithEachCallFailingInTurn)
{
    LogList baselineList = mixedBatch();
    plugin->writeData(&baselineList);
    const auto baseline = states(baselineList);
    curl_boundary::reset();

    eachCallFailingInTurn([&](LogList* list) { plugin->writeData(list); },
                          [&](curl_boundary::Call call, int) {
                              LogList list = mixedBatch();
                              const bool result = plugin->writeData(&list);
                              const auto got = states(list);
                              if (call == curl_boundary::Call::EasyInit) {
                                  EXPECT_FALSE(result);
                                  EXPECT_EQ(list.device.lastError, "");
                                  EXPECT_TRUE(got == untouched());
                                  EXPECT_EQ(curl_boundary::counts().perform, 0);
                              } else {
                                  EXPECT_TRUE(result);
                                  EXPECT_TRUE(got == baseline);
                                  EXPECT_EQ(curl_boundary::counts().easyInit, 2);  // one renewal
                              }
                          });
}

TEST_F(TortureTest, ReadCycleWithEachCallFailingInTurn)
{
    LogList baselineList = mixedBatch();
    plugin->readData(&baselineList);
    const auto baseline = states(baselineList);
    const QString outOfMemory = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    curl_boundary::reset();

    eachCallFailingInTurn([&](LogList* list) { plugin->readData(list); },
                          [&](curl_boundary::Call call, int n) {
                              LogList list = mixedBatch();
                              plugin->readData(&list);
                              const auto got = states(list);
                              if (call == curl_boundary::Call::EasyInit) {
                                  EXPECT_TRUE(got == untouched());
                                  return;
                              }
                              // Exactly one data item failed, with libcurl's out-of-memory text;
                              // every other one ends as in the run without a fault.
                              int failed = -1;
                              for (size_t i = 0; i < got.size(); ++i) {
                                  if (got[i] == baseline[i]) continue;
                                  EXPECT_EQ(failed, -1) << "a second data item changed: " << i;
                                  failed = static_cast<int>(i);
                                  EXPECT_EQ(got[i].itemError, outOfMemory);
                                  EXPECT_EQ(got[i].value, untouched()[i].value);
                              }
                              EXPECT_NE(failed, -1);
                              if (call == curl_boundary::Call::Perform) {
                                  EXPECT_EQ(failed, n - 1);
                              }
                          });
}

TEST_F(TortureTest, WriteCycleWithTheHostOutOfMemoryAtEachCall)
{
    eachServiceCallRunningOutOfMemory("Write", [&](LogList* l) { return plugin->writeData(l); });
}

TEST_F(TortureTest, ReadCycleWithTheHostOutOfMemoryAtEachCall)
{
    eachServiceCallRunningOutOfMemory("Read", [&](LogList* l) { return plugin->readData(l); });
}
