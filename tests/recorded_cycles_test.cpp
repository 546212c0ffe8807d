// Every log line and every request of whole cycles, held byte for byte to a
// recording: the benchmarks' batch, and mixed batches whose data items differ
// in every setting, so that work the plugin does once per cycle can never
// serve a data item it does not fit. REST_API_RECORD=1 rewrites the
// recordings instead of comparing.
#include "bench_batch.h"
#include "cycle_fixture.h"

#include <fstream>
#include <sstream>

namespace {

std::string recordingPath(const std::string& name)
{
    return std::string(REST_API_SOURCE_DIR) + "/tests/recorded/" + name + ".txt";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Control characters as escapes, so that a recording is one line per entry.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class RecordedCycleTest : public CycleTest {
protected:
    RecordedCycleTest()
    {
        server.handle([](const test_server::Request& request) {
            const std::string path = request.target.substr(0, request.target.find('?'));
            if (path == "/base/missing") return test_server::Reply{404, "no such thing\n"};
            if (path == "/base/broken") return test_server::Reply{500, "broken"};
            return test_server::Reply{200, "ok " + request.method + " " + request.target + "\n"};
        });
    }

    // Runs the cycles and appends what they logged and sent.
    void run(LogList& list, bool read, int cycles = 2)
    {
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            virel_stand_in::clearLog();
            server.clear();
            const bool result = read ? plugin->readData(&list) : plugin->writeData(&list);
            recording_ << "== " << (read ? "read" : "write") << " cycle " << cycle << ": "
                       << (result ? "true" : "false") << "\n";
            for (const virel_stand_in::LogLine& line : virel_stand_in::logLines())
                recording_ << "log [" << virel_stand_in::levelName(line.level) << "] "
                           << escaped(s(line.text)) << "\n";
            for (const test_server::Request& request : server.requests())
                recording_ << "request " << escaped(request.head) << " body "
                           << escaped(request.body) << "\n";
            for (const DataItem& dataItem : list.items)
                recording_ << "record " << s(dataItem.item.name) << " value "
                           << escaped(s(dataItem.values.value("value"))) << " error "
                           << escaped(s(dataItem.item.lastError)) << "\n";
            recording_ << "device error " << escaped(s(list.device.lastError)) << "\n";
        }
    }

    void holdTo(const std::string& name)
    {
        std::string text = recording_.str();
        replaceAll(text, "127.0.0.1:" + std::to_string(server.port()), "127.0.0.1:PORT");
        const std::string path = recordingPath(name);
        if (getenv("REST_API_RECORD")) {
            std::ofstream(path, std::ios::binary) << text;
            return;
        }
        const std::string recorded = readFile(path);
        ASSERT_FALSE(recorded.empty()) << path;
        std::istringstream got(text), want(recorded);
        std::string gotLine, wantLine;
        for (int line = 1; std::getline(want, wantLine); ++line) {
            ASSERT_TRUE(std::getline(got, gotLine)) << path << ":" << line << " missing";
            ASSERT_EQ(gotLine, wantLine) << path << ":" << line;
        }
        EXPECT_FALSE(std::getline(got, gotLine)) << "more than " << path << " holds: " << gotLine;
    }

    // Data items that differ from their neighbours in one setting or more.
    LogList mixedBatch(const QString& address, const QMap<QString, QString>& deviceSettings)
    {
        QList<BatchItem> items;
        const auto add = [&](const QString& endpoint, const QString& value,
                             const QMap<QString, QString>& settings) {
            BatchItem b;
            b.name = "item" + QString::number(items.size());
            b.endpoint = endpoint;
            b.value = value;
            b.settings = settings;
            items << b;
        };
        add("a", "{\"v\": 1}", {{"header", "{X-A: 1}"}});
        add("a", "k=v&w=x y", {});
        add("/b?x=1", "", {{"body", "line1\nline2"}, {"encoding", "0"}, {"type", "2"}});
        add("missing", "10", {{"header", "{Cookie: c=1}{X-B: 2}"}});
        add("broken", "11", {{"type", "3"}});
        add("a", "{\"v\": 1}", {{"header", "{X-A: 1}"}});
        add("c d", "12", {{"type", "1"}, {"body", " "}});
        add("a", "13", {{"body", "a=1&flag&b=x=y"}, {"encoding", "1"}});
        add("a", "14", {{"body", "{\"x\": [1, 2]}"}, {"header", "{X-Token: t}"}});
        add("", "15", {{"type", "x"}, {"encoding", ""}});
        return makeBatch(address, items, deviceSettings);
    }

    std::ostringstream recording_;
};

TEST_F(RecordedCycleTest, BenchmarkBatch)
{
    LogList writes = bench_batch::batch(s(address()), 3, false);
    run(writes, false);
    LogList reads = bench_batch::batch(s(address()), 3, true);
    run(reads, true);
    holdTo("benchmark_batch");
}

TEST_F(RecordedCycleTest, MixedBatches)
{
    const QString withPassword = q(server.url()).replace("http://", "http://bob:pw@") + "/base";
    LogList first =
        mixedBatch(withPassword, {{"default_headers", "{X-Site: north}\n"}, {"timeout", "3"}});
    run(first, false);
    run(first, true, 1);
    LogList second = mixedBatch(address() + "base/", {{"username", "ann"},
                                                      {"password", "secret"},
                                                      {"timeout", "abc"},
                                                      {"default_headers", "{Authorization: x}"}});
    run(second, false, 1);
    run(second, true, 1);
    holdTo("mixed_batches");
}

}  // namespace
