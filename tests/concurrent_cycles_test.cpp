// A host runs writeData and readData for different batches on different
// threads at once; each record is used by one thread at a time, and copies
// of a record may cross threads. Every thread's cycles must then leave the
// same records, log lines and requests as the same cycles run one after
// another.
#include "plugin_fixture.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr size_t threadCount = 8;
constexpr size_t cyclesPerThread = 4;  // write, read, write, read
constexpr size_t itemsPerBatch = 12;

// What one cycle left: its result, its records and the lines it logged.
struct CycleOutcome {
    bool result = false;
    QStringList records;
    QStringList log;
};
using ThreadOutcomes = std::vector<CycleOutcome>;

// The lines logged on this thread, while a cycle of the test runs on it.
thread_local QStringList* threadLog = nullptr;

QString itemName(size_t thread, size_t item)
{
    return QStringLiteral("t%1_item%2").arg(thread).arg(item);
}

// One thread's batches, built once; each cycle works on a copy, as a host
// copies its records into the batch it hands over.
struct Templates {
    LogList writes, reads;
};

Templates templatesFor(const QString& address, size_t thread)
{
    QList<BatchItem> writes, reads;
    for (size_t i = 0; i < itemsPerBatch; ++i) {
        BatchItem b;
        b.name = itemName(thread, i);
        b.endpoint = QStringLiteral("/t%1/%2").arg(thread).arg(i);
        b.value = QStringLiteral("%1.%2").arg(thread).arg(i);
        b.settings["header"] =
            QStringLiteral("{X-Item: %1}{Authorization: Bearer s%2}").arg(b.name).arg(thread);
        if (i % 2) b.settings["body"] = QStringLiteral("{\"tag\": \"%1\"}").arg(b.name);
        writes << b;
        b.settings["type"] = "1";
        reads << b;
    }
    const QMap<QString, QString> device{{"default_headers", "{X-Site: north}"}};
    return {makeBatch(address, writes, device), makeBatch(address, reads, device)};
}

QStringList recordsOf(const LogList& list)
{
    QStringList records{"device error: " + list.device.lastError};
    for (const DataItem& d : list.items)
        records << d.item.name + " value: " + d.values.value("value") +
                       " error: " + d.item.lastError;
    return records;
}

// The requests as the server saw them, in an order of their own.
QStringList requestsOf(const test_server::HttpServer& server)
{
    QStringList requests;
    for (const test_server::Request& r : server.requests()) requests << q(r.head + "\n" + r.body);
    std::sort(requests.begin(), requests.end());
    return requests;
}

class ConcurrentCyclesTest : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        // The reply tells the request apart and each fourth outcome differs.
        server.handle([](const test_server::Request& request) {
            const int item = std::stoi(request.target.substr(request.target.rfind('/') + 1));
            const int statuses[] = {200, 404, 500, 201};
            return test_server::Reply(
                statuses[item % 4],
                request.method + " " + request.target + " " + std::to_string(request.body.size()));
        });
        virel_stand_in::setKeepLog(false);
        virel_stand_in::setObserver([](const virel_stand_in::LogLine& line) {
            if (threadLog) threadLog->append(line.text);
        });
        for (size_t t = 0; t < threadCount; ++t) templates.push_back(templatesFor(address(), t));
    }

    void TearDown() override
    {
        virel_stand_in::setObserver({});
        virel_stand_in::setKeepLog(true);
        PluginTest::TearDown();
    }

    QString address() const { return q(server.url()) + "/"; }

    // The host keeps a mapping for every third data item of each thread.
    static void freshMappings()
    {
        virel_stand_in::clearMappings();
        for (size_t t = 0; t < threadCount; ++t)
            for (size_t i = 0; i < itemsPerBatch; i += 3)
                virel_stand_in::addMapping(itemName(t, i));
    }

    static QStringList mappings()
    {
        QStringList texts;
        for (size_t t = 0; t < threadCount; ++t)
            for (size_t i = 0; i < itemsPerBatch; i += 3)
                texts << virel_stand_in::addMapping(itemName(t, i))->lastError;
        return texts;
    }

    ThreadOutcomes runThread(size_t thread)
    {
        ThreadOutcomes outcomes(cyclesPerThread);
        for (size_t c = 0; c < cyclesPerThread; ++c) {
            const bool read = c % 2 == 1;
            LogList list = read ? templates[thread].reads : templates[thread].writes;
            threadLog = &outcomes[c].log;
            outcomes[c].result = read ? plugin->readData(&list) : plugin->writeData(&list);
            threadLog = nullptr;
            outcomes[c].records = recordsOf(list);
        }
        return outcomes;
    }

    test_server::HttpServer server;
    std::vector<Templates> templates;
};

TEST_F(ConcurrentCyclesTest, ThreadsAtOnceLeaveWhatTheSameCyclesLeaveOneAfterAnother)
{
    freshMappings();
    std::vector<ThreadOutcomes> serial;
    for (size_t t = 0; t < threadCount; ++t) serial.push_back(runThread(t));
    const QStringList serialRequests = requestsOf(server);
    const QStringList serialMappings = mappings();

    server.clear();
    freshMappings();
    std::vector<ThreadOutcomes> concurrent(threadCount);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] { concurrent[t] = runThread(t); });
    for (std::thread& thread : threads) thread.join();

    ASSERT_EQ(static_cast<size_t>(serialRequests.size()),
              threadCount * cyclesPerThread * itemsPerBatch);
    EXPECT_EQ(requestsOf(server), serialRequests);
    EXPECT_EQ(mappings(), serialMappings);
    for (size_t t = 0; t < threadCount; ++t) {
        for (size_t c = 0; c < cyclesPerThread; ++c) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", cycle " + std::to_string(c));
            EXPECT_EQ(concurrent[t][c].result, serial[t][c].result);
            EXPECT_EQ(concurrent[t][c].records, serial[t][c].records);
            EXPECT_EQ(concurrent[t][c].log, serial[t][c].log);
        }
    }
    // The cycles did something worth comparing: replies, errors, mappings.
    EXPECT_EQ(serial[0][1].records[1], "t0_item0 value: GET /t0/0 0 error: ");
    EXPECT_EQ(serial[0][0].records[3], "t0_item2 value: 0.2 error: Code: 500 POST /t0/2 3");
    EXPECT_EQ(serialMappings[3], "Code: 404 POST /t0/9 19");
    EXPECT_EQ(serial[7][2].log.filter("Authorization: [redacted]").size(), 2 * itemsPerBatch);
}

}  // namespace
