// A small, working stand-in for the closed host library libvirel.so.1.
#include "virel_stand_in.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

qint32 Logger::level = 1;

namespace {

// The state behind both the plugin's services and the virel_stand_in controls. The mutex guards
// every other field, and it is not recursive, so nothing that runs under it may call back into a
// service or a control.
struct Host {
    std::mutex mutex;
    int echoFrom = 0;  // the lowest level echoed; past Error: none
    bool keepLog = true;
    QList<virel_stand_in::LogLine> log;
    std::function<void(const virel_stand_in::LogLine&)> observer;
    QList<virel_stand_in::Declaration> declarations;
    // The map owns the records; pointers from addMapping and getMapping stay valid while entries
    // are added, until clearMappings.
    std::map<QString, std::unique_ptr<Mapping>> mappings;
    int getMappingCalls = 0;
    bool claimWithoutRecord = false;
    int callsUntilBadAlloc = 0;  // 0: none planned
};

Host& host()
{
    // Built on first use, so a service called during another file's static initialisation still
    // finds it ready.
    static Host instance;
    return instance;
}

// A host service, like any code that allocates, may run out of memory.
void maybeRunOutOfMemory(Host& h)
{
    // Call with the mutex held and before changing other state, so that a throw leaves the host as
    // it was. A count of 3 falls to 2, then 1, and the third call throws; the count then rests at
    // 0 and later calls succeed.
    if (h.callsUntilBadAlloc > 0 && --h.callsUntilBadAlloc == 0) throw std::bad_alloc();
}

// Echoes one line to standard error with one write, after the host's lock is
// released: a write is a cancellation point, and a thread cancelled there
// must not leave the lock taken. (write, unlike stdio, is not assumed by
// compilers to never unwind, so the caller's destructors run.)
void echo(const QByteArray& line)
{
    const char* at = line.constData();
    for (auto left = static_cast<size_t>(line.size()); left > 0;) {
        const ssize_t written = ::write(STDERR_FILENO, at, left);
        // An interrupted write is tried again; after any other failure the rest of the line is
        // dropped, as logging has no way to report it.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        at += written;
        left -= static_cast<size_t>(written);
    }
}

void record(virel_stand_in::Level level, const QString& text)
{
    Host& h = host();
    // A copy taken under the lock and called after its release, so the observer may itself log,
    // read the log or replace the observer without deadlock.
    std::function<void(const virel_stand_in::LogLine&)> observer;
    virel_stand_in::LogLine line{level, text, {}};
    QByteArray echoed;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        maybeRunOutOfMemory(h);
        if (static_cast<int>(level) >= h.echoFrom)
            echoed =
                '[' + QByteArray(virel_stand_in::levelName(level)) + "] " + text.toUtf8() + '\n';
        if (h.keepLog || h.observer) {
            // Stamped under the same lock as the append, so the times in the kept log never run
            // backwards.
            line.at = std::chrono::steady_clock::now();
            if (h.keepLog) h.log.append(line);
            observer = h.observer;
        }
    }
    echo(echoed);
    if (observer) observer(line);
}

}  // namespace

// The parameter order is not the field order: type goes to number1, number to number2, and the
// default value to text2 ahead of the description in text3.
DatabaseColumnStructure::DatabaseColumnStructure(QString key, DataType type, int number,
                                                 QString defaultValue, QString description)
    : text1(std::move(key)),
      number1(type),
      text2(std::move(defaultValue)),
      text3(std::move(description)),
      number2(number)
{
    std::memset(plainBlock, 0, sizeof plainBlock);
}

void DatabaseColumnStructure::insertSelectionValues(QString label, QString value)
{
    selectionValues.append({std::move(label), std::move(value)});
}

PluginInterface::PluginInterface() = default;
PluginInterface::~PluginInterface() = default;

// Records each declaration, repeated ones included, and accepts them all; the one failure is the
// planned bad_alloc, thrown before anything is recorded.
bool PluginInterface::initPlugin(QString name, unsigned int number,
                                 QList<DatabaseColumnStructure> list1,
                                 QList<DatabaseColumnStructure> itemSettings,
                                 QList<DatabaseColumnStructure> deviceSettings,
                                 QList<DatabaseColumnStructure> list4, bool flag1, bool flag2,
                                 bool flag3, unsigned int number2)
{
    Host& h = host();
    QByteArray echoed;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        maybeRunOutOfMemory(h);
        if (h.echoFrom <= static_cast<int>(virel_stand_in::Level::Info)) {
            echoed = "[host] declared plugin " + name.toUtf8() + ": " +
                     QByteArray::number(itemSettings.size()) + " item and " +
                     QByteArray::number(deviceSettings.size()) + " device settings\n";
        }
        h.declarations.append({name, number, list1, itemSettings, deviceSettings, list4, flag1,
                               flag2, flag3, number2});
    }
    echo(echoed);
    return true;
}

// A host without this service: the test of the runner's host check builds one.
#ifndef VIREL_STAND_IN_WITHOUT_GET_MAPPING
bool PluginInterface::getMapping(DataItem* dataItem, Mapping*& mapping)
{
    Host& h = host();
    std::lock_guard<std::mutex> lock(h.mutex);
    maybeRunOutOfMemory(h);
    // Counts calls with a null item or an unknown name too, but not one that ended in the planned
    // bad_alloc.
    ++h.getMappingCalls;
    if (!dataItem) return false;
    // Claims a mapping but leaves the caller's pointer untouched, so a caller that set it to null
    // beforehand can tell that no record came.
    if (h.claimWithoutRecord) return true;
    auto found = h.mappings.find(dataItem->item.name);
    if (found == h.mappings.end()) return false;
    mapping = found->second.get();
    return true;
}
#endif

void PluginInterface::logDebug(QString text) { record(virel_stand_in::Level::Debug, text); }
void PluginInterface::logInfo(QString text) { record(virel_stand_in::Level::Info, text); }
void PluginInterface::logWarning(QString text) { record(virel_stand_in::Level::Warning, text); }
void PluginInterface::logError(QString text) { record(virel_stand_in::Level::Error, text); }

namespace virel_stand_in {

const char* levelName(Level level)
{
    switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    }
    // Reached only by a value outside the four levels, such as the one setEcho casts to switch
    // echoing off.
    return "?";
}

QList<LogLine> logLines()
{
    std::lock_guard<std::mutex> lock(host().mutex);
    // The returned list is made before the lock is released, so the caller can walk it while other
    // threads log.
    return host().log;
}

void clearLog()
{
    std::lock_guard<std::mutex> lock(host().mutex);
    host().log.clear();
}

void setEcho(bool on)
{
    // One past Error is above every level that record compares, so no line is echoed.
    setEchoFrom(on ? Level::Debug : static_cast<Level>(int(Level::Error) + 1));
}

void setEchoFrom(Level lowest)
{
    std::lock_guard<std::mutex> lock(host().mutex);
    host().echoFrom = static_cast<int>(lowest);
}

// Turning this off stops further appends but keeps the lines already held; echo and observer go on
// as before.
void setKeepLog(bool on)
{
    std::lock_guard<std::mutex> lock(host().mutex);
    host().keepLog = on;
}

// An empty function removes the observer. A record call on another thread that has already taken
// its copy may still call the old one after this returns.
void setObserver(std::function<void(const LogLine&)> observer)
{
    std::lock_guard<std::mutex> lock(host().mutex);
    host().observer = std::move(observer);
}

QList<Declaration> declarations()
{
    std::lock_guard<std::mutex> lock(host().mutex);
    return host().declarations;
}

void clearDeclarations()
{
    std::lock_guard<std::mutex> lock(host().mutex);
    host().declarations.clear();
}

Mapping* addMapping(const QString& itemName)
{
    std::lock_guard<std::mutex> lock(host().mutex);
    auto& slot = host().mappings[itemName];
    // A name added before keeps its record and contents, and the caller gets the same pointer
    // again.
    if (!slot) slot.reset(new Mapping{});
    return slot.get();
}

// Destroys the records, so pointers handed out earlier must not be used afterwards. The call count
// and the false claim are reset as well, but a planned bad_alloc stays.
void clearMappings()
{
    std::lock_guard<std::mutex> lock(host().mutex);
    host().mappings.clear();
    host().getMappingCalls = 0;
    host().claimWithoutRecord = false;
}

void setClaimMappingsWithoutRecord(bool on)
{
    std::lock_guard<std::mutex> lock(host().mutex);
    host().claimWithoutRecord = on;
}

// Counts log calls, initPlugin and getMapping together from now on: 1 makes the next one throw,
// and 0 cancels the plan. The controls here do not count.
void runOutOfMemoryAt(int call)
{
    std::lock_guard<std::mutex> lock(host().mutex);
    host().callsUntilBadAlloc = call;
}

int getMappingCalls()
{
    std::lock_guard<std::mutex> lock(host().mutex);
    return host().getMappingCalls;
}

}  // namespace virel_stand_in

#ifdef VIREL_STAND_IN_REPORTS_LOADING
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

// Says on standard error who loaded it, and which file: a host check must
// load the file it checks, and as nobody when it runs as root.
__attribute__((constructor)) static void reportLoading()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&reportLoading), &info);
    std::fprintf(stderr, "loaded as %d:%d: %s\n", static_cast<int>(getuid()),
                 static_cast<int>(getgid()), info.dli_fname ? info.dli_fname : "?");
}
#endif
