// Holding a host library to what the plugin needs of it.
#include "host_check.h"

#include "elf_file.h"
#include "exit_status.h"
#include "plugin_interface.h"
#include "standard_output.h"
#include "virel_records.h"
#include "virel_stand_in.h"

#include <QFileInfo>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The host library's own symbols come first for it, not the runner's
// stand-in of the same names. AddressSanitizer refuses RTLD_DEEPBIND: its
// builds (the tests') go without.
#if defined(__SANITIZE_ADDRESS__)
const int deepBind = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const int deepBind = 0;
#else
const int deepBind = RTLD_DEEPBIND;
#endif
#else
const int deepBind = RTLD_DEEPBIND;
#endif

const unsigned char sentinel = 0xa5;
const size_t guardBytes = 4096;

struct Report {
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
    reinterpret_cast<void (*)(void*)>(constructor)(record);
}

void constructColumn(void* record, void* constructor)
{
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

const Record records[] = {
    {"PluginInterface", "_ZN15PluginInterfaceC1Ev", sizeof(PluginInterface),
     constructPluginInterface},
    {"DatabaseColumnStructure", "_ZN23DatabaseColumnStructureC1E7QStringNS_8DataTypeEiS0_S0_",
     sizeof(DatabaseColumnStructure), constructColumn},
};

// What the host library does when loaded, found out in a child process so
// that a crash is reported, not suffered: `probe` runs there with the
// library's handle and says what it found.
struct ChildResult {
    int signal = 0;  // the signal that ended the child, or 0
    int exitCode = 0;
    QByteArray message;

    // What went wrong with the child itself, or empty.
    QString failure() const
    {
        if (signal) return QStringLiteral("loading it crashed (signal %1)").arg(signal);
        if (exitCode) return QStringLiteral("the check ended with exit status %1").arg(exitCode);
        return {};
    }
};

// The user and group that a check run as root loads the library as.
const uid_t nobody = 65534;
const gid_t nogroup = 65534;

// Loads the library in the child: by its absolute path, so that the file
// loaded is the file checked (a bare name would be looked up, and find the
// runner's own libvirel.so.1), and, when the runner runs as root, as nobody:
// loading runs the library's own code. A file that nobody may not read is
// loaded through the descriptor opened before.
void* loadInChild(const QByteArray& path, QByteArray& error)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 ||
                             ::setuid(nobody) != 0 || ::getuid() != nobody)) {
        error = "cannot be loaded: the check cannot become the user nobody";
        return nullptr;
    }
    const QByteArray name = fd >= 0 && ::access(path.constData(), R_OK) != 0
                                ? "/proc/self/fd/" + QByteArray::number(fd)
                                : path;
    void* handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL | deepBind);
    if (!handle) error = QByteArray("cannot be loaded: ").append(::dlerror());
    return handle;
}

ChildResult inChild(const QString& library, QByteArray (*probe)(void* handle, const void* data),
                    const void* data)
{
    const QByteArray path = QFile::encodeName(QFileInfo(library).absoluteFilePath());
    int fds[2];
    if (::pipe(fds) != 0) return {0, 0, "cannot start a child process"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        QByteArray message;
        void* handle = loadInChild(path, message);
        if (handle) message = probe(handle, data);
        (void)!::write(fds[1], message.constData(), static_cast<size_t>(message.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
        result.message.append(buffer, static_cast<int>(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

// Constructs the record into a buffer filled with a sentinel: how many bytes
// past the record's size it wrote, or nothing.
QByteArray bytesWrittenPast(void* handle, const void* data)
{
    const Record& record = *static_cast<const Record*>(data);
    void* constructor = ::dlsym(handle, record.symbol);
    if (!constructor) return {};
    std::vector<unsigned char> buffer(record.size + guardBytes, sentinel);
    record.construct(buffer.data(), constructor);
    for (size_t i = buffer.size(); i > record.size; --i)
        if (buffer[i - 1] != sentinel)
            return QByteArray::number(static_cast<qulonglong>(i - record.size));
    return {};
}

QString layoutProblem(const QString& library, const Record& record)
{
    const ChildResult result = inChild(library, bytesWrittenPast, &record);
    if (result.signal)
        return QStringLiteral("constructing it crashed (signal %1)").arg(result.signal);
    if (!result.failure().isEmpty()) return result.failure();
    bool number = false;
    const qulonglong past = result.message.toULongLong(&number);
    if (number)
        return QStringLiteral(
                   "its constructor writes %1 bytes past the %2 %3 the plugin gives it: the "
                   "host's record is larger than the plugin's")
            .arg(past)
            .arg(record.size)
            .arg(record.size == 1 ? "byte" : "bytes");
    return QString::fromLocal8Bit(result.message);
}

// The version of the Qt the host library runs with once loaded.
QByteArray loadedQt(void* handle, const void*)
{
    using Version = const char* (*)();
    const auto version = reinterpret_cast<Version>(::dlsym(handle, "qVersion"));
    return version ? QByteArray(version()) : QByteArray();
}

// Major and minor of a "5.15.8".
std::pair<int, int> majorMinor(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    return {parts.value(0).toInt(), parts.value(1).toInt()};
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
    if (report.problems) {
        print(QStringLiteral("verdict: cannot check the host library\n"));
        return ExitUnavailable;
    }

    // What the plugin imports from a host: the stand-in's exports it uses.
    QStringList imports;
    for (const QString& symbol : plugin.undefined)
        if (standIn.defined.contains(symbol)) imports << symbol;
    std::sort(imports.begin(), imports.end(),
              [](const QString& a, const QString& b) { return demangled(a) < demangled(b); });
    const bool exportsAny = std::any_of(imports.begin(), imports.end(), [&](const QString& symbol) {
        return host.defined.contains(symbol);
    });
    if (host.soname != standIn.soname && !exportsAny) {
        report.problem("this is no Virel Connect host library: its SONAME is \"" + host.soname +
                       "\", and it exports none of the host's symbols");
        print(QStringLiteral("verdict: the host library cannot run the plugin: 1 problem\n"));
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

    for (const QString& symbol : imports) {
        if (host.defined.contains(symbol))
            report.ok("exports " + demangled(symbol));
        else
            report.problem("does not export " + demangled(symbol) + " (" + symbol + ")");
    }

    // The runner and the plugin are built together.
    const QString built = QStringLiteral(QT_VERSION_STR);
    const QString qt5 = QStringLiteral("libQt5Core.so.5");
    if (!host.needed.contains(qt5)) {
        report.problem("does not load " + qt5 + " (it loads " + host.needed.join(", ") +
                       "): the plugin is a Qt 5 plugin, built with Qt " + built);
    } else {
        const ChildResult loaded = inChild(library, loadedQt, nullptr);
        const QString running = QString::fromLatin1(loaded.message);
        if (!loaded.failure().isEmpty())
            report.problem(loaded.failure());
        else if (!running.startsWith(QLatin1String("5.")))
            report.problem("the Qt it runs with cannot be told: " + running);
        else if (majorMinor(running) < majorMinor(built))
            report.problem("runs with Qt " + running + ", older than Qt " + built +
                           " the plugin was built with");
        else
            report.ok("loads " + qt5 + " and runs with Qt " + running +
                      "; the plugin was built "
                      "with Qt " +
                      built);
    }

    for (const Record& record : records) {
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
