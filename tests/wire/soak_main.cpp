// The soak: N requests through the plugin, loaded as the host loads it,
// against a loopback server that answers each with a random case of the
// hostile catalogue, in write and read cycles whose data items have a
// mapping or none. After every cycle each data item must have exactly one
// outcome, the one its case calls for, and the server must have seen its
// request once. The process's memory must stay flat.
//
//   rest_api_soak [N] [--seed S]
#include "cycle_invariants.h"
#include "hostile_replies.h"
#include "rest_api.h"
#include "virel_stand_in.h"
#include "wire_server.h"

#include <QPluginLoader>
#include <QRegularExpression>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace {

const int batchSize = 100;
const size_t maxProblemsShown = 20;
// Growth of the resident set after the warm-up that still counts as flat:
// the allocator's own slack, far below one byte per request.
const long flatSlackBytes = 4L * 1024 * 1024;

// AddressSanitizer holds freed memory in its quarantine: the resident set
// says nothing then, and its leak check at exit takes the figure's place.
#if defined(__SANITIZE_ADDRESS__)
const bool memoryMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool memoryMeasured = false;
#else
const bool memoryMeasured = true;
#endif
#else
const bool memoryMeasured = true;
#endif

long residentBytes()
{
    // Freed memory handed back first, so that the figure is what the process
    // holds, not what the allocator keeps for later.
    ::malloc_trim(0);
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

double mebibytes(long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The cases of the cycle being run, and how often the server saw each request.
struct Plan {
    std::mutex mutex;
    int cycle = -1;
    std::vector<wire::Hostile> cases;
    std::vector<int> seen;
    int strays = 0;  // requests for no data item of the cycle

    wire::WireReply answer(const std::string& request)
    {
        static const QRegularExpression target(QStringLiteral("^[A-Z]+ /c(\\d+)/(\\d+) "));
        const auto m = target.match(QString::fromLatin1(request.substr(0, 200).c_str()));
        std::lock_guard<std::mutex> lock(mutex);
        const size_t index = m.hasMatch() ? m.captured(2).toUInt() : seen.size();
        if (m.captured(1).toInt() != cycle || index >= seen.size()) {
            ++strays;
            return {};
        }
        ++seen[index];
        return cases[index].reply;
    }
};

// The curl error codes the log names, in order.
std::vector<int> curlCodes(const QList<virel_stand_in::LogLine>& log)
{
    static const QRegularExpression code(
        QStringLiteral("^Curl error REST API: .*\\. curl res: (\\d+)$"));
    std::vector<int> codes;
    for (const auto& line : log)
        if (const auto m = code.match(line.text); m.hasMatch())
            codes.push_back(m.captured(1).toInt());
    return codes;
}

class Soak {
public:
    Soak(VirelInterface& plugin, unsigned seed)
        : plugin_(plugin), random_(seed), mappings_(batchSize)
    {
        std::vector<int> weights;
        for (const auto& c : wire::hostileCases()) weights.push_back(c.weight);
        pick_ = std::discrete_distribution<size_t>(weights.begin(), weights.end());
        for (int i = 0; i < batchSize; i += 2)
            mappings_[i] = virel_stand_in::addMapping(QStringLiteral("m%1").arg(i));
    }

    // Runs cycle `cycle` over `n` data items; what broke goes to `problems`.
    void cycle(int cycle, int n, std::vector<std::string>& problems);

    long kinds[3] = {0, 0, 0};  // by wire::Expected::Kind
    int cycles[2] = {0, 0};     // write, read

private:
    LogList plannedBatch(int cycle, int n, wire::CycleRun& run);

    VirelInterface& plugin_;
    Plan plan_;
    wire::WireServer server_{[this](const std::string& r) { return plan_.answer(r); }};
    std::mt19937 random_;
    std::discrete_distribution<size_t> pick_;
    QVector<Mapping*> mappings_;  // even data items have one, odd ones none
};

LogList Soak::plannedBatch(int cycle, int n, wire::CycleRun& run)
{
    const auto& catalogue = wire::hostileCases();
    std::lock_guard<std::mutex> lock(plan_.mutex);
    plan_.cycle = cycle;
    plan_.cases.clear();
    plan_.seen.assign(static_cast<size_t>(n), 0);
    plan_.strays = 0;
    LogList list;
    list.device.address = QString::fromStdString(server_.url());
    for (int i = 0; i < n; ++i) {
        // The first cycle meets every case, so that the warm-up has them all.
        const size_t which =
            cycle == 0 ? static_cast<size_t>(i) % catalogue.size() : pick_(random_);
        const std::string id = std::to_string(cycle) + "-" + std::to_string(i);
        plan_.cases.push_back(catalogue[which].make(id));
        DataItem d;
        d.item.name = (i % 2 ? QStringLiteral("u%1") : QStringLiteral("m%1")).arg(i);
        d.item.settings[QStringLiteral("endpoint")] = QStringLiteral("c%1/%2").arg(cycle).arg(i);
        // Reads: GET and POST, with a body and without.
        if (!run.write && i % 2) d.item.settings[QStringLiteral("type")] = QStringLiteral("1");
        if (!run.write && i % 4 == 0)
            d.item.settings[QStringLiteral("body")] = QString::fromStdString(id);
        d.values[QStringLiteral("value")] = QStringLiteral("before ") + QString::fromStdString(id);
        run.valuesBefore.push_back(d.values[QStringLiteral("value")]);
        run.mappings.push_back(mappings_[i]);
        if (mappings_[i]) mappings_[i]->lastError.clear();
        list.items.append(d);
    }
    return list;
}

void Soak::cycle(int cycle, int n, std::vector<std::string>& problems)
{
    wire::CycleRun run;
    run.write = cycle % 2 == 0;
    LogList list = plannedBatch(cycle, n, run);
    virel_stand_in::clearLog();
    if (run.write)
        plugin_.writeData(&list);
    else
        plugin_.readData(&list);
    run.log = virel_stand_in::logLines();
    virel_stand_in::clearLog();  // the host's copy too, before memory is measured
    ++cycles[run.write ? 0 : 1];

    std::vector<std::string> found;
    const QVector<ItemOutcome> outcomes = wire::checkCycle(list, run, found);
    std::vector<int> expectedCodes;
    std::lock_guard<std::mutex> lock(plan_.mutex);
    for (int i = 0; i < n; ++i) {
        const wire::Expected& e = plan_.cases[static_cast<size_t>(i)].expected;
        const ItemOutcome& o = outcomes[i];
        const std::string item = "data item " + std::to_string(i) + ": ";
        ++kinds[e.kind];
        bool met = false;
        switch (e.kind) {
        case wire::Expected::Value:
            met = o.gotReply() && list.items[i].values.value(QStringLiteral("value")) == e.value;
            break;
        case wire::Expected::Status:
            met = o.kind == ItemOutcome::Answered && o.status == e.status;
            break;
        case wire::Expected::Transfer:
            met = o.kind == ItemOutcome::Failed;
            expectedCodes.push_back(e.code);
            break;
        }
        if (!met) found.push_back(item + "outcome \"" + o.text().toStdString() + "\" for its case");
        // The plugin repeats only a request that libcurl could not send for
        // want of memory, which no case here causes: each is seen once.
        const int seen = plan_.seen[static_cast<size_t>(i)];
        if (seen != 1) found.push_back(item + "request seen " + std::to_string(seen) + " times");
    }
    if (curlCodes(run.log) != expectedCodes)
        found.push_back("libcurl's errors are not the ones the cases call for");
    if (plan_.strays) found.push_back(std::to_string(plan_.strays) + " requests for no data item");
    for (const std::string& f : found)
        problems.push_back("cycle " + std::to_string(cycle) +
                           (run.write ? " (write), " : " (read), ") + f);
}

}  // namespace

int main(int argc, char** argv)
{
    long requests = 1000000;
    unsigned seed = 1;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--seed") == 0 && a + 1 < argc)
            seed = static_cast<unsigned>(std::strtoul(argv[++a], nullptr, 10));
        else
            requests = std::strtol(argv[a], nullptr, 10);
    }
    if (requests <= 0) {
        std::fprintf(stderr, "usage: %s [N] [--seed S]\n", argv[0]);
        return 64;
    }
    QPluginLoader loader(QStringLiteral(REST_API_PLUGIN_PATH));
    auto* plugin = qobject_cast<VirelInterface*>(loader.instance());
    if (!plugin) {
        std::fprintf(stderr, "soak: %s\n", loader.errorString().toUtf8().constData());
        return 69;
    }
    virel_stand_in::setEcho(false);
    plugin->init();

    Soak soak(*plugin, seed);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> problems;
    // The first figure comes after a warm-up of a tenth of the run.
    const long reportEvery = std::max(requests / 10, 1L);
    long done = 0, nextReport = reportEvery, baseline = 0, highest = 0;
    for (int cycle = 0; done < requests; ++cycle) {
        const int n = static_cast<int>(std::min<long>(batchSize, requests - done));
        soak.cycle(cycle, n, problems);
        done += n;
        if (done < nextReport && done < requests) continue;
        const long rss = residentBytes();
        if (baseline == 0)
            baseline = rss;
        else
            highest = std::max(highest, rss);
        std::printf("%9ld requests  RSS %6.1f MiB\n", done, mebibytes(rss));
        std::fflush(stdout);
        nextReport += reportEvery;
    }

    for (size_t i = 0; i < problems.size() && i < maxProblemsShown; ++i)
        std::printf("problem: %s\n", problems[i].c_str());
    const bool flat = !memoryMeasured || highest <= baseline + flatSlackBytes;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "soak: %ld requests in %.0f s (%d write and %d read cycles): %ld replies, %ld other "
        "statuses, %ld failed transfers; RSS %.1f MiB after the warm-up, %.1f MiB at most after "
        "it (%s); %zu problems\n",
        done, seconds, soak.cycles[0], soak.cycles[1], soak.kinds[0], soak.kinds[1], soak.kinds[2],
        mebibytes(baseline), mebibytes(highest),
        !memoryMeasured ? "not judged under AddressSanitizer"
        : flat          ? "flat"
                        : "GROWING",
        problems.size());
    return problems.empty() && flat ? 0 : 1;
}
