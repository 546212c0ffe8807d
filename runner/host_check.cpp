#include "host_check.h"

#include "elf_file.h"
#include "exit_status.h"
#include "plugin_interface.h"
#include "standard_output.h"
#include "virel_records.h"
#include "virel_stand_in.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A byte past the record that no longer holds this value was written by the constructor.
const unsigned char sentinel = 0xa5;
// Room behind the record, so that an overrun of up to this many bytes lands in the buffer and can
// be measured instead of damaging the heap.
const size_t guardBytes = 4096;

struct Report {
    // Read twice by checkHost: after the files are read, to stop early, and at the end for the
    // verdict.
    int problems = 0;
    void ok(const QString& text) { print("ok: " + text + "\n"); }
    void problem(const QString& text)
    {
        ++problems;
        print("problem: " + text + "\n");
    }
};

// The library the runner itself was linked with: the stand-in, whose
// exports are what the plugin can import from a host.
QString standInPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&virel_stand_in::clearLog), &info) || !info.dli_fname)
        return {};
    return QString::fromLocal8Bit(info.dli_fname);
}

// A record's constructor as the plugin calls it, with arguments of the
// plugin's own.
using Construct = void (*)(void* record, void* constructor);

void constructPluginInterface(void* record, void* constructor)
{
    // C++ gives no pointer to a constructor, so the address from dlsym is called as a plain
    // function that takes the object's address first.
    reinterpret_cast<void (*)(void*)>(constructor)(record);
}

void constructColumn(void* record, void* constructor)
{
    // This parameter list must match the one mangled into the symbol in records; the cast keeps
    // the compiler from checking it.
    reinterpret_cast<void (*)(void*, QString, DatabaseColumnStructure::DataType, int, QString,
                              QString)>(constructor)(record, QStringLiteral("endpoint"),
                                                     DatabaseColumnStructure::Text, 0,
                                                     QStringLiteral(""), QStringLiteral("e.g."));
}

struct Record {
    const char* name;
    const char* symbol;
    size_t size;  // as the plugin lays it out
    Construct construct;
};

// Symbol, size and calling function of an entry belong together: a changed constructor signature
// needs a new symbol and a new cast. C1 in a symbol marks the constructor of a complete object.
const Record records[] = {
    {"PluginInterface", "_ZN15PluginInterfaceC1Ev", sizeof(PluginInterface),
     constructPluginInterface},
    {"DatabaseColumnStructure", "_ZN23DatabaseColumnStructureC1E7QStringNS_8DataTypeEiS0_S0_",
     sizeof(DatabaseColumnStructure), constructColumn},
};

// Constructs the record into a buffer filled with a sentinel, in a child
// process, and tells how many bytes past the record's size it wrote; or
// what went wrong.
QString layoutProblem(const QString& library, const Record& record)
{
    int fds[2];
    if (::pipe(fds) != 0) return QStringLiteral("cannot start a child process");
    const pid_t child = ::fork();
    // A crash in the library's code ends only this child, and the parent learns of it from the
    // wait status.
    if (child == 0) {
        ::close(fds[0]);
        // The child's whole answer: empty when nothing was found, digits for the bytes written
        // past the record, other text for a failed load.
        QByteArray message;
        // Its own symbols first, not the runner's stand-in of the same names.
        void* handle =
            ::dlopen(library.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        void* constructor = handle ? ::dlsym(handle, record.symbol) : nullptr;
        if (!handle) {
            message = QByteArray("cannot be loaded: ").append(::dlerror());
        } else if (constructor) {
            std::vector<unsigned char> buffer(record.size + guardBytes, sentinel);
            record.construct(buffer.data(), constructor);
            size_t past = 0;
            // Searching from the end finds the furthest byte written, even if bytes before it were
            // left untouched. With a size of 8 and index 11 the last one changed, i is 12 and past
            // is 4.
            for (size_t i = buffer.size(); i > record.size; --i)
                if (buffer[i - 1] != sentinel) {
                    past = i - record.size;
                    break;
                }
            if (past) message = QByteArray::number(static_cast<qulonglong>(past));
        }
        (void)!::write(fds[1], message.constData(), static_cast<size_t>(message.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray message;
    char buffer[512];
    ssize_t got;
    // Reads until the child's end of the pipe is closed, which needs the parent's own write end
    // closed first. Reading comes before waitpid, as a child blocked on a full pipe would never
    // exit.
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<int>(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Must come before the message is looked at: a child that crashed in the constructor wrote
    // nothing, and an empty message counts as no problem.
    if (WIFSIGNALED(status))
        return QStringLiteral("constructing it crashed (signal %1)").arg(WTERMSIG(status));
    // Set only if the whole message is a number, which keeps a load error apart from a byte count.
    bool number = false;
    const qulonglong past = message.toULongLong(&number);
    if (number)
        return QStringLiteral(
                   "its constructor writes %1 bytes past the %2 bytes the plugin gives "
                   "it: the host's record is larger than the plugin's")
            .arg(past)
            .arg(record.size);
    return QString::fromLocal8Bit(message);
}

}  // namespace

int checkHost(const Options& options)
{
    Report report;
    const QString library = options.hostLibrary;
    const QString pluginPath = options.plugin.isEmpty() ? defaultPlugin() : options.plugin;
    print("host library: " + library + "\nplugin: " + pluginPath + "\n");
    const ElfFile host = readElf(library);
    const ElfFile plugin = readElf(pluginPath);
    const ElfFile standIn = readElf(standInPath());
    if (!host.valid) report.problem("the host library: " + host.error);
    if (!plugin.valid) report.problem("the plugin: " + plugin.error);
    if (!standIn.valid) report.problem("the runner's own host library: " + standIn.error);
    // The checks below compare the three files with each other, so one that could not be read
    // would only produce misleading problems.
    if (report.problems) {
        print(QStringLiteral("verdict: cannot check the host library\n"));
        return ExitUnavailable;
    }

    // The name the plugin loads the host library by.
    if (!plugin.needed.contains(standIn.soname))
        report.problem("the plugin does not load " + standIn.soname);
    else if (host.soname != standIn.soname)
        report.problem("SONAME is \"" + host.soname + "\", the plugin loads \"" + standIn.soname +
                       "\"");
    else
        report.ok("SONAME " + host.soname);

    QStringList imports;
    for (const QString& symbol : plugin.undefined)
        if (standIn.defined.contains(symbol)) imports << symbol;
    // QSet has no fixed order; sorting by the demangled name, as printed, keeps the output the
    // same from run to run.
    std::sort(imports.begin(), imports.end(),
              [](const QString& a, const QString& b) { return demangled(a) < demangled(b); });
    for (const QString& symbol : imports) {
        if (host.defined.contains(symbol))
            report.ok("exports " + demangled(symbol));
        else
            report.problem("does not export " + demangled(symbol) + " (" + symbol + ")");
    }

    // The runner and the plugin are built together.
    const QString built = QStringLiteral(QT_VERSION_STR);
    const QString qt5 = QStringLiteral("libQt5Core.so.5");
    if (host.needed.contains(qt5))
        report.ok("loads " + qt5 + ", as the plugin does (built with Qt " + built +
                  ", which it needs at least at run time)");
    else
        report.problem("does not load " + qt5 + " (it loads " + host.needed.join(", ") +
                       "): the plugin is a Qt 5 plugin, built with Qt " + built);

    for (const Record& record : records) {
        // Without the exported constructor there is nothing to run, so the record's layout is not
        // tried.
        if (!host.defined.contains(record.symbol)) continue;
        const QString problem = layoutProblem(library, record);
        if (problem.isEmpty())
            report.ok(QStringLiteral("%1: constructed within the %2 byte%3 the plugin gives it")
                          .arg(record.name)
                          .arg(record.size)
                          .arg(record.size == 1 ? "" : "s"));
        else
            report.problem(QLatin1String(record.name) + ": " + problem);
    }

    if (report.problems) {
        print(QStringLiteral("verdict: the host library cannot run the plugin: %1 problem%2\n")
                  .arg(report.problems)
                  .arg(report.problems == 1 ? "" : "s"));
        return ExitUnavailable;
    }
    print(QStringLiteral("verdict: the host library can run the plugin\n"));
    return ExitResultTrue;
}
