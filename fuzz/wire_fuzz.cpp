// A server's reply, byte for byte, through real transfers of the plugin: one
// write cycle and one read cycle over loopback for each input. Whatever the
// bytes, each data item has exactly one outcome, its records show it, no
// stored reply holds a line feed or exceeds the limit, and the server saw
// each request once.
//
// The input: a flags byte, then the bytes the server sends. Flags: 2, end
// with a reset; 4, the write's data item has a mapping; 1 with no bit above 4,
// after the bytes filler until the client hangs up (rare, as it moves 16 MiB). In the bytes, FF FE
// k stands for the byte before it repeated 2^(k % 25) times more, so that short inputs make long
// lines and large bodies.
#include "cycle_invariants.h"
#include "fuzz_support.h"
#include "rest_api.h"
#include "virel_stand_in.h"
#include "wire_server.h"

#include <mutex>

namespace {

std::mutex mutex;
wire::WireReply current;
int requests = 0;

std::string expand(const uint8_t* data, size_t size)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        if (i + 2 < size && data[i] == 0xff && data[i + 1] == 0xfe && !bytes.empty()) {
            bytes.append(size_t{1} << (data[i + 2] % 25), bytes.back());
            i += 2;
        } else {
            bytes.push_back(static_cast<char>(data[i]));
        }
    }
    return bytes;
}

struct Rig {
    Rig()
        : server([](const std::string&) {
              std::lock_guard<std::mutex> lock(mutex);
              ++requests;
              return current;
          })
    {
        virel_stand_in::setEcho(false);
        plugin.init();
        mapping = virel_stand_in::addMapping(QStringLiteral("mapped"));
    }

    // Runs a cycle of one data item and checks it.
    void cycle(bool write, bool mapped)
    {
        LogList list;
        list.device.address = QString::fromStdString(server.url());
        DataItem d;
        d.item.name = mapped ? QStringLiteral("mapped") : QStringLiteral("plain");
        d.item.settings[QStringLiteral("endpoint")] = QStringLiteral("data");
        if (!write) d.item.settings[QStringLiteral("type")] = QStringLiteral("1");
        d.values[QStringLiteral("value")] = QStringLiteral("before");
        list.items.append(d);
        wire::CycleRun run;
        run.write = write;
        run.valuesBefore = {QStringLiteral("before")};
        run.mappings = {mapped ? mapping : nullptr};
        mapping->lastError.clear();
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests = 0;
        }
        virel_stand_in::clearLog();
        if (write)
            plugin.writeData(&list);
        else
            plugin.readData(&list);
        run.log = virel_stand_in::logLines();

        std::vector<std::string> problems;
        wire::checkCycle(list, run, problems);
        for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
        FUZZ_CHECK(problems.empty());
        std::lock_guard<std::mutex> lock(mutex);
        // Sent once: a request that reached the server is never repeated.
        FUZZ_CHECK(requests == 1);
    }

    wire::WireServer server;
    REST_API plugin;
    Mapping* mapping = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig rig;
    if (size == 0) return 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        current.bytes = expand(data + 1, size - 1);
        current.endless = (data[0] & 0xf9) == 1;
        current.reset = data[0] & 2;
    }
    rig.cycle(true, data[0] & 4);
    rig.cycle(false, false);
    return 0;
}
