// The plugin's cost per request, side by side with a bare libcurl loop that
// makes the identical requests, and the cost of its own steps.
#include "bare_loop.h"
#include "bench_batch.h"
#include "headers.h"
#include "http_server.h"
#include "loopback_listener.h"
#include "loopback_server.h"
#include "rest_api.h"
#include "virel_stand_in.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <dlfcn.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

// Time spent inside libcurl's transfers, by the plugin and the bare loop
// alike: the rest of a cycle's time is each side's own work.
static Clock::duration inTransfers{};

extern "C" CURLcode curl_easy_perform(CURL* curl)
{
    static const auto perform =
        reinterpret_cast<CURLcode (*)(CURL*)>(dlsym(RTLD_NEXT, "curl_easy_perform"));
    const auto start = Clock::now();
    const CURLcode code = perform(curl);
    inTransfers += Clock::now() - start;
    return code;
}

namespace {

using bench_batch::batch;
using bench_batch::defaultHeaders;
using bench_batch::itemHeader;
using bench_batch::jsonBody;

double seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds for `work`, and the microseconds per request it spent outside
// libcurl's transfers.
struct Run {
    double seconds = 0, outsideMicroseconds = 0;
};

template <typename Work>
Run measure(int n, Work work)
{
    inTransfers = {};
    const double total = seconds(work);
    const double transfers = std::chrono::duration<double>(inTransfers).count();
    return {total, (total - transfers) * 1e6 / n};
}

// The value below which a quarter of `values` lie (0.25), or three quarters.
double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

void sideBySide(REST_API& plugin, const LoopbackServer& server, int rounds)
{
    std::printf(
        "| cycle | N | plugin req/s | bare libcurl req/s | ratio (median of %d rounds) "
        "| middle half of the rounds' ratios | plugin us/req outside libcurl "
        "| bare us/req outside libcurl |\n",
        rounds);
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (bool read : {false, true}) {
        for (int n : {100, 1000, 10000}) {
            LogList list = batch(server.url(), n, read);
            std::vector<double> ratios, pluginRates, bareRates, pluginOwn, bareOwn;
            for (int round = 0; round < rounds; ++round) {
                // Alternate which goes first, so that neither always runs on
                // the other's left-over connections.
                Run p, b;
                auto runPlugin = [&] {
                    p = measure(n,
                                [&] { read ? plugin.readData(&list) : plugin.writeData(&list); });
                };
                auto runBare = [&] { b = measure(n, [&] { bareLoop(server.url(), n, read); }); };
                if (round % 2) {
                    runBare();
                    runPlugin();
                } else {
                    runPlugin();
                    runBare();
                }
                pluginRates.push_back(n / p.seconds);
                bareRates.push_back(n / b.seconds);
                ratios.push_back(b.seconds / p.seconds);
                pluginOwn.push_back(p.outsideMicroseconds);
                bareOwn.push_back(b.outsideMicroseconds);
            }
            std::printf("| %s | %d | %.0f | %.0f | %.3f | %.3f to %.3f | %.1f | %.1f |\n",
                        read ? "readData (GET)" : "writeData (POST)", n, median(pluginRates),
                        median(bareRates), median(ratios), quantile(ratios, 0.25),
                        quantile(ratios, 0.75), median(pluginOwn), median(bareOwn));
        }
    }
}

// One side of an HTTPS table: its name and the cycle it runs.
struct HttpsSide {
    const char* name;
    std::function<void(LogList& list, const std::string& url, int n, bool read)> cycle;
};

// Where a table's handshakes are counted: forgets those so far, then tells
// the full and the resumed ones since.
struct Handshakes {
    std::function<void()> clear;
    std::function<std::pair<int, int>()> count;
};

// A row per kind and side: each side's cycle of 100 data items, `rounds`
// times; the median time per item and outside libcurl, and the last round's
// handshakes.
void httpsRows(const char* title, const std::string& url, const std::vector<HttpsSide>& sides,
               const Handshakes& handshakes, int rounds)
{
    std::printf(
        "| %s | N | side | ms per item (median of %d rounds) | us/item outside libcurl "
        "| full handshakes | resumed |\n|---|---|---|---|---|---|---|\n",
        title, rounds);
    for (bool read : {false, true}) {
        const int n = 100;
        LogList list = batch(url, n, read);
        for (const HttpsSide& side : sides) {
            std::vector<double> ms, own;
            std::pair<int, int> counted;
            for (int round = 0; round < rounds; ++round) {
                handshakes.clear();
                const Run r = measure(n, [&] { side.cycle(list, url, n, read); });
                ms.push_back(r.seconds * 1e3 / n);
                own.push_back(r.outsideMicroseconds);
                counted = handshakes.count();
            }
            std::printf("| %s | %d | %s | %.2f | %.1f | %d | %d |\n",
                        read ? "readData (GET)" : "writeData (POST)", n, side.name, median(ms),
                        median(own), counted.first, counted.second);
        }
    }
}

HttpsSide pluginSide(REST_API& plugin, const char* name)
{
    return {name, [&plugin](LogList& list, const std::string&, int, bool read) {
                read ? plugin.readData(&list) : plugin.writeData(&list);
            }};
}

HttpsSide bareSide(const char* name, CaStore store, HttpVersion version)
{
    return {name, [=](LogList&, const std::string& url, int n, bool read) {
                bareLoop(url, n, read, store, version);
            }};
}

// HTTPS against a TLS server whose CA the system's store trusts
// (bench/with_test_ca): the plugin, a bare loop with its options, and a bare
// loop with libcurl's own CA defaults, which shows what reading the CA store
// once per cycle saves. Every handshake after a cycle's first resumes its
// session.
void httpsSideBySide(REST_API& plugin, int rounds)
{
    const char* tls = getenv("REST_API_BENCH_TLS");
    if (!tls) {
        const char* why = getenv("REST_API_BENCH_TLS_SKIPPED");
        std::printf("HTTPS: skipped (%s).\n", why ? why : "run it through bench/with_test_ca");
        return;
    }
    const std::string dir = tls;
    const test_server::TlsFiles files{dir + "/server.pem", dir + "/server.key"};
    test_server::HttpServer server(&files);
    server.route("/data/ingest/24/", {200, "ok"});
    const auto forget = [&] { server.clear(); };
    const auto handshakes = [&] {
        return std::pair{server.fullHandshakes(), server.resumedHandshakes()};
    };
    httpsRows("HTTPS cycle", server.url() + "/",
              {pluginSide(plugin, "plugin"),
               bareSide("bare loop, the plugin's options", CaStore::AsThePlugin,
                        HttpVersion::AsThePlugin),
               bareSide("bare loop, libcurl's CA defaults", CaStore::LibcurlDefaults,
                        HttpVersion::AsThePlugin)},
              {forget, handshakes}, rounds);
}

// Handshakes in nginx's access log (bench/with_h2_server): full, resumed.
std::pair<int, int> loggedHandshakes(const std::string& log)
{
    std::ifstream in(log);
    std::pair<int, int> counts;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" . ") != std::string::npos) ++counts.first;
        if (line.find(" r ") != std::string::npos) ++counts.second;
    }
    return counts;
}

// HTTPS to a server that offers HTTP/2 beside HTTP/1.1 (nginx, see
// bench/with_h2_server): the plugin and a bare loop with its options speak
// HTTP/1.1 and resume their sessions; a bare loop with libcurl's own HTTP
// version takes HTTP/2, whose connections end without the TLS close that a
// resumption needs.
void http2ServerSideBySide(REST_API& plugin, int rounds)
{
    const char* url = getenv("REST_API_BENCH_H2");
    const char* log = getenv("REST_API_BENCH_H2_LOG");
    if (!url || !log) {
        const char* why = getenv("REST_API_BENCH_H2_SKIPPED");
        std::printf("HTTPS to a server offering HTTP/2: skipped (%s).\n",
                    why ? why : "run it through bench/with_h2_server");
        return;
    }
    const std::string logFile = log;
    const auto forgetLog = [&] { std::ofstream{logFile, std::ios::trunc}; };
    const auto handshakes = [&] { return loggedHandshakes(logFile); };
    httpsRows("HTTPS cycle, server offering HTTP/2", url,
              {pluginSide(plugin, "plugin (HTTP/1.1)"),
               bareSide("bare loop, the plugin's options (HTTP/1.1)", CaStore::AsThePlugin,
                        HttpVersion::AsThePlugin),
               bareSide("bare loop, libcurl's own HTTP version (HTTP/2)", CaStore::AsThePlugin,
                        HttpVersion::LibcurlDefault)},
              {forgetLog, handshakes}, rounds);
}

// The last two CPUs this process may use (the first ones take most of the
// interrupts): one for the cycles, one for the server, so that the scheduler
// moving them about does not blur the ratio.
std::vector<int> twoCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cpus;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && cpus.size() < 2; --cpu)
        if (CPU_ISSET(static_cast<size_t>(cpu), &set)) cpus.push_back(cpu);
    if (cpus.size() == 1) cpus.push_back(cpus[0]);
    return cpus;
}

// A "VmHWM" (peak) or "VmRSS" (now) line of /proc/self/status, in KB.
long memoryKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Runs `work` in a child process and reports the peak memory it added.
template <typename Work>
void inChild(Work work)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void deadUrlBatch(REST_API& plugin, int n)
{
    inChild([&] {
        LogList list = batch("http://127.0.0.1:1/", n, false);
        virel_stand_in::setKeepLog(true);
        virel_stand_in::clearLog();
        const long before = memoryKilobytes("VmRSS:");
        resetPeak();
        const double t = seconds([&] { plugin.writeData(&list); });
        const long peak = memoryKilobytes("VmHWM:");
        int attempts = 0;
        for (const auto& line : virel_stand_in::logLines())
            attempts += line.text.startsWith("Curl error REST API: ");
        std::printf(
            "| %d data items for one refused URL | %.3f s | %d connection attempt(s) | "
            "peak +%ld KB, log kept |\n",
            n, t, attempts, peak - before);
    });
}

void memoryPerItem(REST_API& plugin, const LoopbackServer& server, int n)
{
    inChild([&] {
        LogList list = batch(server.url(), n, false);
        const long before = memoryKilobytes("VmRSS:");
        resetPeak();
        const double t = seconds([&] { plugin.writeData(&list); });
        const long peak = memoryKilobytes("VmHWM:");
        std::printf(
            "| %d successful writes | %.3f s | | peak +%ld KB: %.0f bytes per data item |\n", n, t,
            peak - before, static_cast<double>(peak - before) * 1024.0 / n);
    });
}

// A server that answers every request with a reply of `head` and then 64 KB
// blocks, up to `total` bytes or until the client hangs up.
class FloodServer {
public:
    FloodServer(std::string head, size_t total) : head_(std::move(head)), total_(total)
    {
        listenFd_ = listenOnLoopback(SOCK_STREAM, 16, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~FloodServer()
    {
        ::shutdown(listenFd_, SHUT_RDWR);
        thread_.join();
        ::close(listenFd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    void serve()
    {
        int client;
        while ((client = ::accept(listenFd_, nullptr, nullptr)) >= 0) {
            std::string request;
            char buffer[4096];
            ssize_t got;
            while (request.find("\r\n\r\n") == std::string::npos &&
                   (got = ::recv(client, buffer, sizeof buffer, 0)) > 0)
                request.append(buffer, static_cast<size_t>(got));
            const std::string block(64 * 1024, 'x');
            bool open = ::send(client, head_.data(), head_.size(), MSG_NOSIGNAL) > 0;
            for (size_t sent = 0; open && sent < total_; sent += block.size())
                open = ::send(client, block.data(), block.size(), MSG_NOSIGNAL) > 0;
            ::close(client);
        }
    }
    std::string head_;
    size_t total_;
    int listenFd_ = -1, port_ = 0;
    std::thread thread_;
};

// One data item against a server whose reply never ends, or declares 1 GiB:
// the plugin's memory stays bounded and the failure lands in the records.
void hugeReply(REST_API& plugin, const char* name, const std::string& head, size_t total)
{
    inChild([&] {
        FloodServer server(head, total);
        LogList list = batch(server.url(), 1, false);
        const long before = memoryKilobytes("VmRSS:");
        resetPeak();
        const double t = seconds([&] { plugin.writeData(&list); });
        const long peak = memoryKilobytes("VmHWM:");
        std::printf("| %s | %.3f s | device error \"%s\" | peak +%ld KB |\n", name, t,
                    list.device.lastError.toUtf8().constData(), peak - before);
    });
}

// The plugin's own steps, per call. Outside a cycle nothing is remembered,
// so each call does the whole work.
REST_API* benchPlugin = nullptr;

void BM_ComposeUrl(benchmark::State& state)
{
    DeviceInstancePlugin device;
    const QString address("http://127.0.0.1:8080/");
    ItemInstancePlugin item;
    item.settings["endpoint"] = "/data/ingest/24/";
    for (auto _ : state) {
        device.address = address;
        benchmark::DoNotOptimize(REST_API::generateEndpointAddress(&device, &item));
    }
}
BENCHMARK(BM_ComposeUrl);

void BM_JsonVerdict(benchmark::State& state)
{
    const QString body("{\"v\": \"" + QString(static_cast<int>(state.range(0)), 'x') + "\"} ");
    for (auto _ : state) benchmark::DoNotOptimize(REST_API::isJson(body));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JsonVerdict)->RangeMultiplier(32)->Range(1, 1 << 20)->Complexity(benchmark::oN);

QString form(int64_t size)
{
    QString text;
    while (text.size() < size) text += "key=value with blanks&";
    text.chop(text.size() - static_cast<int>(size));
    return text.endsWith('&') ? text + "x=1" : text;
}

void BM_FormTest(benchmark::State& state)
{
    const QString text = form(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(REST_API::isUrlEncodedForm(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FormTest)->RangeMultiplier(32)->Range(8, 1 << 20)->Complexity(benchmark::oN);

void BM_FormEncoding(benchmark::State& state)
{
    const QString text = form(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(REST_API::decodeUrlEncodedForm(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FormEncoding)->RangeMultiplier(32)->Range(8, 1 << 20)->Complexity(benchmark::oN);

void BM_HeaderAssembly(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < state.range(0); ++i) text += "{X-Header-" + QString::number(i) + ": value}";
    const QString texts(text);
    void* curl = curl_easy_init();
    for (auto _ : state) {
        curl_slist* list = nullptr;
        benchPlugin->addHeaders(curl, list, texts, true);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(list);
    }
    curl_easy_cleanup(curl);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HeaderAssembly)->RangeMultiplier(10)->Range(1, 1000)->Complexity(benchmark::oN);

void BM_HeaderRedaction(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < state.range(0); ++i)
        text += "{X-Api-Key-" + QString::number(i) + ": secret}";
    const QString texts(text);
    for (auto _ : state) benchmark::DoNotOptimize(rest_api_detail::redactHeaderText(texts));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HeaderRedaction)->RangeMultiplier(10)->Range(1, 1000)->Complexity(benchmark::oN);

// An exchange without a handle: composition and its log lines, no transfer.
void BM_ExchangeWithoutTransfer(benchmark::State& state)
{
    DeviceInstancePlugin device;
    device.address = "http://127.0.0.1:8080/";
    ItemInstancePlugin item;
    item.settings["endpoint"] = "/data/ingest/24/";
    const QString body = QString(static_cast<int>(state.range(0)), 'b');
    const QString address(device.address);
    for (auto _ : state) {
        QString result, response;
        device.address = address;
        benchmark::DoNotOptimize(benchPlugin->writeReadToServer(
            &device, &item, body, defaultHeaders + itemHeader, false, &result, nullptr, &response));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExchangeWithoutTransfer)
    ->RangeMultiplier(32)
    ->Range(1, 1 << 20)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv)
{
    virel_stand_in::setEcho(false);
    virel_stand_in::setKeepLog(false);
    REST_API plugin;
    plugin.init();
    benchPlugin = &plugin;
    int rounds = 15;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--rounds=", 0) == 0) rounds = std::stoi(argv[i] + 9);
    if (const char* only = getenv("BENCH_ONLY")) {  // for profiling one side
        LoopbackServer server;
        const int n = getenv("BENCH_N") ? std::atoi(getenv("BENCH_N")) : 20000;
        LogList list = batch(server.url(), n, false);
        const double t = seconds([&] {
            std::string(only) == "plugin" ? (void)plugin.writeData(&list)
                                          : (void)bareLoop(server.url(), n, false);
        });
        std::printf("%s: %.0f req/s\n", only, n / t);
        return 0;
    }
    {
        LoopbackServer server;
        const std::vector<int> cpus = twoCpus();
        pinThread(pthread_self(), cpus[0]);
        server.pinTo(cpus[1]);
        std::printf("Cycles on CPU %d, server on CPU %d.\n\n", cpus[0], cpus[1]);
        bareLoop(server.url(), 200, false);  // warm up
        sideBySide(plugin, server, rounds);
        std::printf("\n");
        httpsSideBySide(plugin, std::min(rounds, 3));
        std::printf("\n");
        http2ServerSideBySide(plugin, std::min(rounds, 3));
        std::printf("\n| batch | time | attempts | memory |\n|---|---|---|---|\n");
        deadUrlBatch(plugin, 100000);
        memoryPerItem(plugin, server, 10000);
        hugeReply(plugin, "1 data item, an endless reply",
                  "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", SIZE_MAX);
        hugeReply(plugin, "1 data item, a reply that declares 1 GiB",
                  "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n", size_t(1) << 30);
    }
    std::printf("\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    plugin.stopPlugin();
    return 0;
}
