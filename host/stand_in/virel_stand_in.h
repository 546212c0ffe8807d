// The stand-in host library's own API, for the tests and the runner to
// configure and inspect it. The plugin never calls any of this.
#pragma once

#include "plugin_interface.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

namespace virel_stand_in {

enum class Level { Debug, Info, Warning, Error };

struct LogLine {
    Level level;
    QString text;
    std::chrono::steady_clock::time_point at;  // when the host received it
};

// What one initPlugin call received.
struct Declaration {
    QString name;
    unsigned int number = 0;
    QList<DatabaseColumnStructure> list1, itemSettings, deviceSettings, list4;
    bool flag1 = false, flag2 = false, flag3 = false;
    unsigned int number2 = 0;
};

const char* levelName(Level level);

// Every line the plugin logged since the last clearLog(), oldest first.
QList<LogLine> logLines();
void clearLog();
// Echo each line to standard error as "[level] text" (on by default).
void setEcho(bool on);
// Echo only the lines at `lowest` and above (the declaration counts as info).
void setEchoFrom(Level lowest);
// Keep lines for logLines() (on by default; benchmarks turn it off).
void setKeepLog(bool on);
// Calls `observer` with each line as it arrives, on the plugin's thread,
// after the echo; an empty function: none.
void setObserver(std::function<void(const LogLine&)> observer);

QList<Declaration> declarations();
void clearDeclarations();

// Makes the host keep a mapping for data items of the item named
// `itemName`; the record stays at this address until clearMappings().
Mapping* addMapping(const QString& itemName);
void clearMappings();
// A host that answers true to getMapping but leaves the pointer as it was.
void setClaimMappingsWithoutRecord(bool on);
int getMappingCalls();

// Makes the `call`-th service call from now (initPlugin, getMapping or a log
// call) throw std::bad_alloc, as a host out of memory would; 0: none.
void runOutOfMemoryAt(int call);

}  // namespace virel_stand_in
