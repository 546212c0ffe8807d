// Runs the benchmarks' batch for valgrind's callgrind to count: for each
// side (the plugin, the bare libcurl loop) and kind (write, read) named on
// the command line, and for each batch size, one cycle to warm up and then
// one counted cycle, between a zeroing of callgrind's counters and a dump
// named "<side>-<kind>-<N>". Outside callgrind it just runs.
#include "bare_loop.h"
#include "bench_batch.h"
#include "loopback_server.h"
#include "rest_api.h"
#include "virel_stand_in.h"

#include <valgrind/callgrind.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The server runs in a process of its own, so that none of its work is
// counted with the side's; it prints its port and serves until killed.
pid_t startServer(std::string& url)
{
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        LoopbackServer server;
        const std::string address = server.url();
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s N[,N...] plugin-write|plugin-read|bare-write|bare-read...\n",
                     argv[0]);
        return 64;
    }
    std::string url;
    const pid_t server = startServer(url);
    if (server < 0) return 69;
    virel_stand_in::setEcho(false);
    virel_stand_in::setKeepLog(false);
    REST_API plugin;
    plugin.init();

    for (int a = 2; a < argc; ++a) {
        const std::string what = argv[a];
        const bool bare = what.rfind("bare-", 0) == 0;
        const bool read = what.size() > 4 && what.compare(what.size() - 4, 4, "read") == 0;
        for (char* sizes = argv[1]; *sizes;) {
            char* end = nullptr;
            const int n = static_cast<int>(std::strtol(sizes, &end, 10));
            sizes = *end ? end + 1 : end;
            LogList list = bench_batch::batch(url, n, read);
            const auto cycle = [&] {
                if (bare)
                    bareLoop(url, n, read);
                else if (read)
                    plugin.readData(&list);
                else
                    plugin.writeData(&list);
            };
            cycle();  // warm: the records as they are after a first cycle
            CALLGRIND_ZERO_STATS;
            cycle();
            const std::string name = what + "-" + std::to_string(n);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
        }
    }
    plugin.stopPlugin();
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    return 0;
}
