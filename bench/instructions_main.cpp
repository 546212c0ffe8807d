// Runs the benchmarks' batch for valgrind's callgrind to count: for each
// side (the plugin, the bare libcurl loop with the plugin's options,
// "libcurl", the bare loop with libcurl's own CA defaults, or "http2", the
// bare loop with libcurl's own HTTP version) and kind (write, read; "-https"
// over HTTPS, against a server whose certificate and key REST_API_BENCH_TLS
// names, see bench/with_test_ca; "-h2" over HTTPS to the server offering
// HTTP/2 that REST_API_BENCH_H2 names, see bench/with_h2_server, at a path of
// the side's own, "/<side>-<kind>/", so that its log tells the sides apart)
// named on the command line, and for each batch size, one cycle to warm up and then one counted
// cycle, between a zeroing of callgrind's counters and a dump named
// "<side>-<kind>-<N>". With --first the warm-up cycle, the first over fresh
// records, is counted too, in a dump of its own before that one. "serve"
// only serves the benchmarks' replies on loopback, its address on the first
// line, until it is killed (for the runner's counts). "plugin-deadD-write"
// writes to D endpoints of a server that refuses them, so that all but the
// first D data items are passed over. Outside callgrind it just runs.
//
// Every cycle must have every reply: a data item whose value is not a
// reply's, or a bare loop's request without a 2xx reply and its body (a
// handshake that missed the connect timeout on a loaded machine), ends the
// run with status 1, so that no figure is made of cycles that did less work.
// REST_API_BENCH_PLANTED=N adds at least N instructions per data item to the
// plugin's cycles, outside perform: the instruction gate's own check.
#include "bare_loop.h"
#include "bench_batch.h"
#include "http_server.h"
#include "loopback_server.h"
#include "rest_api.h"
#include "virel_stand_in.h"

#include <valgrind/callgrind.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The server runs in a process of its own, so that none of its work is
// counted with the side's; it prints its address and serves until killed.
pid_t startServer(std::string& url, bool https)
{
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string address;
        std::unique_ptr<LoopbackServer> plain;
        std::unique_ptr<test_server::HttpServer> tls;
        if (https) {
            const std::string dir = getenv("REST_API_BENCH_TLS");
            const test_server::TlsFiles files{dir + "/server.pem", dir + "/server.key"};
            tls.reset(new test_server::HttpServer(&files));
            tls->route("/data/ingest/24/", {200, "ok"});
            address = tls->url() + "/";
        } else {
            plain.reset(new LoopbackServer);
            address = plain->url();
        }
        (void)!::write(fds[1], address.data(), address.size());
        ::close(fds[1]);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    char buffer[64];
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    if (got <= 0) return -1;
    url.assign(buffer, static_cast<size_t>(got));
    return pid;
}

// At least `instructions` instructions of no use: every turn of the loop
// takes two at the least.
void planted(long instructions)
{
    for (long turn = 0; turn < instructions / 2; ++turn) asm volatile("");
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "serve") {
        LoopbackServer server;
        std::printf("%s\n", server.url().c_str());
        std::fflush(stdout);
        for (;;) ::pause();
    }
    const bool first = argc > 1 && std::string(argv[1]) == "--first";
    if (first) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s [--first] N[,N...] "
                     "(plugin|bare|libcurl|http2)-(write|read)[-https|-h2]...\n"
                     "       %s serve\n",
                     argv[0], argv[0]);
        return 64;
    }
    const char* plantedText = getenv("REST_API_BENCH_PLANTED");
    const long plantedPerItem = plantedText ? std::atol(plantedText) : 0;
    virel_stand_in::setEcho(false);
    virel_stand_in::setKeepLog(false);
    REST_API plugin;
    plugin.init();

    for (int a = 2; a < argc; ++a) {
        const std::string what = argv[a];
        const bool https = endsWith(what, "-https");
        const bool h2 = endsWith(what, "-h2");
        if ((https && !getenv("REST_API_BENCH_TLS")) || (h2 && !getenv("REST_API_BENCH_H2"))) {
            std::fprintf(stderr, "%s: no %s (see bench/with_test_ca and bench/with_h2_server)\n",
                         argv[a], https ? "REST_API_BENCH_TLS" : "REST_API_BENCH_H2");
            return 69;
        }
        std::string url;
        pid_t server = 0;
        if (h2)
            url = getenv("REST_API_BENCH_H2") + what + "/";
        else if ((server = startServer(url, https)) < 0)
            return 69;
        const bool plain = what.rfind("plugin-", 0) != 0;
        const CaStore store =
            what.rfind("libcurl-", 0) == 0 ? CaStore::LibcurlDefaults : CaStore::AsThePlugin;
        const HttpVersion version =
            what.rfind("http2-", 0) == 0 ? HttpVersion::LibcurlDefault : HttpVersion::AsThePlugin;
        const bool read = what.find("-read") != std::string::npos;
        // "plugin-deadD-write": a write cycle whose data items go in turn to D
        // endpoints of a server that refuses them: after the first of each,
        // every data item is passed over.
        const int dead = what.rfind("plugin-dead", 0) == 0 ? std::atoi(what.c_str() + 11) : 0;
        if (dead > 0) url = "http://127.0.0.1:1/";  // nothing listens there, as in bench_main
        for (char* sizes = argv[1]; *sizes;) {
            char* end = nullptr;
            const int n = static_cast<int>(std::strtol(sizes, &end, 10));
            sizes = *end ? end + 1 : end;
            LogList list = bench_batch::batch(url, n, read);
            for (int i = 0; dead > 0 && i < n; ++i)
                list.items[i].item.settings[bench_batch::text("endpoint")] =
                    QStringLiteral("/dead/%1").arg(i % dead);
            // Each data item's value is a new one, a reply's, once a cycle is
            // done: its text is not where the one before it was, which is
            // still held when the reply is made. (Read where each value is,
            // rather than set one before each cycle: freeing the values then
            // left glibc 2.41's allocator a heap that cost more to consolidate
            // the larger the batch.)
            std::vector<const QChar*> before(static_cast<size_t>(n));
            int answered = 0;
            const auto cycle = [&] {
                if (plain) {
                    answered = bareLoop(url, n, read, store, version);
                    return;
                }
                if (read)
                    plugin.readData(&list);
                else
                    plugin.writeData(&list);
                planted(plantedPerItem * n);
            };
            const QString valueKey = bench_batch::text("value");
            const auto noteValues = [&] {
                for (int i = 0; i < n; ++i)
                    before[static_cast<size_t>(i)] =
                        list.items.at(i).values.constFind(valueKey)->constData();
            };
            const auto allAnswered = [&] {
                if (plain) return answered == n;
                if (dead > 0 || !list.device.lastError.isEmpty()) return dead > 0;
                for (int i = 0; i < n; ++i) {
                    const DataItem& d = list.items.at(i);
                    if (!d.item.lastError.isEmpty() ||
                        d.values.constFind(valueKey)->constData() == before[static_cast<size_t>(i)])
                        return false;
                }
                return true;
            };
            const auto check = [&](const char* which) {
                if (allAnswered()) return true;
                std::fprintf(stderr,
                             "%s, %d data items, %s cycle: not every request was answered\n",
                             what.c_str(), n, which);
                return false;
            };
            const std::string name = what + "-" + std::to_string(n);
            noteValues();
            if (first) CALLGRIND_ZERO_STATS;
            cycle();  // warm: the records as they are after a first cycle
            if (first) CALLGRIND_DUMP_STATS_AT((name + "-first").c_str());
            if (!check(first ? "first" : "warm-up")) return 1;
            noteValues();
            CALLGRIND_ZERO_STATS;
            cycle();
            CALLGRIND_DUMP_STATS_AT(name.c_str());
            if (!check("counted")) return 1;
        }
        if (server > 0) {
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
        }
    }
    plugin.stopPlugin();
    return 0;
}
