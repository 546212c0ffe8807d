// The command line and the help text.
#include "options.h"

#include "config.h"
#include "exit_status.h"
#include "suggest.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const char pluginFile[] = "librest_api.so";

// Where the plugin is looked for without --plugin, relative to the runner's
// own directory: a build tree's, then an installation's.
QStringList pluginCandidates()
{
    // The order matters: defaultPlugin() takes the first that exists and falls back to the first
    // when neither does, and pluginHelp() calls the first the build tree's and the second the
    // installation's.
    return {QStringLiteral("../plugins/") + pluginFile,
            QStringLiteral("../" REST_API_PLUGIN_INSTALL_DIR "/") + pluginFile};
}

// The one table of options, used for parsing, for the help text and for the guess at a misspelt
// name. An entry with a third text takes a value; the others are flags. A new option must also be
// read in parseOptions() and, where a special mode accepts it, be added to the list given to
// notForTheMode().
QList<QCommandLineOption> runnerOptions()
{
    return {
        {{"h", "help"}, "Print this help and exit."},
        {"plugin", "The plugin library to load.", "path"},
        {"read",
         "Run read cycles instead of write cycles. An item without a \"type\" setting is "
         "read with POST, as the plugin's default type is POST: give \"type\": \"1\" for GET."},
        {"cycles", "How many cycles to run (default 1).", "n"},
        {"interval", "Milliseconds between cycles (default 2000).", "ms"},
        {"address", "Use this device address instead of the file's.", "url"},
        {"strict", "Exit 1 unless every data item of the last cycle got a 2xx reply."},
        {"chain", "Keep each cycle's records for the next (a reply becomes the next value)."},
        {"dry-run",
         "Send nothing to the device: print each request the plugin sends, "
         "as a local sink received it, for one cycle."},
        {"format", "The output: table (default) or json (JSON Lines).", "table|json"},
        {"deny-warnings",
         "Treat every warning as an error: end the run before anything is sent (exit 78)."},
        {"log-level",
         "The host's log level given to init (default 1); 0 also makes libcurl "
         "trace every transfer on standard error, credentials and bodies unredacted.",
         "n"},
        {{"v", "verbose"}, "Print every plugin log line on standard error, with its level."},
        {"width", "Columns of the value shown (default 60; 0: the whole value).", "n"},
        {"sample-config", "Print a working configuration file with every key, and exit."},
        {"check-host",
         "Check the host library LIB (the real libvirel.so.1) against what the plugin needs, "
         "and exit. This loads LIB and runs its code (its constructors, PluginInterface()), "
         "in child processes; run as root, they run as the user nobody.",
         "LIB"},
        {"version", "Print the version and exit."},
    };
}

// Shared by parseOptions() and helpText(), so that the help lists the same options that the parser
// accepts.
void declare(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        "Runs the REST API connector plugin on one batch of data items, as the Virel Connect "
        "host does, and shows what became of each data item.");
    parser.addPositionalArgument("config",
                                 "The batch: a device and its data items, as JSON (-: standard "
                                 "input).");
    parser.addOptions(runnerOptions());
}

// Without the option, value keeps its default from Options, and that default is what gets compared
// with minimum. Text that is no int, such as "2x" or a number too large, clears ok and is refused;
// "--cycles 0" converts but fails 0 >= 1. After a refusal value may have been overwritten, so the
// caller must stop.
bool number(const QCommandLineParser& parser, const char* name, int minimum, int& value)
{
    bool ok = true;
    if (parser.isSet(name)) value = parser.value(name).toInt(&ok);
    return ok && value >= minimum;
}

// "unknown option --x", with the dashes as typed and the declared option it
// was probably meant to be.
QString unknownOption(const QCommandLineParser& parser, const QStringList& arguments)
{
    // Only the first unknown option is reported, even if there are several.
    const QString name = parser.unknownOptionNames().value(0);
    // A form to fall back on, by the length of the name, for when no argument below matches it.
    QString typed = (name.size() == 1 ? "-" : "--") + name;
    // The first argument is the program itself and is skipped.
    for (const QString& argument : arguments.mid(1)) {
        const int dashes = argument.startsWith(QLatin1String("--")) ? 2
                           : argument.startsWith(QLatin1Char('-'))  ? 1
                                                                    : 0;
        // The part from "=" on is left out of the comparison: "--cycels=3" has two dashes and the
        // name "cycels", so the message says "--cycels". "-dryrun" keeps its single dash.
        if (dashes && argument.mid(dashes).section(QLatin1Char('='), 0, 0) == name) {
            typed = argument.left(dashes) + name;
            break;
        }
    }
    // One-letter names are left out of the candidates: the suggestion is always written with two
    // dashes, which suits the long names only.
    QStringList known;
    for (const QCommandLineOption& option : runnerOptions())
        for (const QString& n : option.names())
            if (n.size() > 1) known << n;
    QString message = "unknown option " + typed;
    if (const QString guess = nearest(name, known); !guess.isEmpty())
        message += " (did you mean --" + guess + "?)";
    return message;
}

// The options a mode takes; any other that is given is refused, with why.
QString notForTheMode(const QCommandLineParser& parser, const QString& mode, const QString& what,
                      const QStringList& taken)
{
    QStringList refused;
    // optionNames() gives the names as typed, repeats included. An option with two names therefore
    // needs both in taken, and the check on refused keeps a repeated one from being listed twice.
    // "--sample-config --read --read -v" gives "--sample-config prints a file: it takes no --read
    // or -v".
    for (const QString& name : parser.optionNames()) {
        const QString option = (name.size() == 1 ? "-" : "--") + name;
        if (name != mode && !taken.contains(name) && !refused.contains(option)) refused << option;
    }
    // An empty text means no error, so parseOptions() can return this result directly.
    if (refused.isEmpty()) return {};
    return "--" + mode + " " + what + ": it takes no " + refused.join(QStringLiteral(" or "));
}

}  // namespace

QString defaultPlugin()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& candidate : pluginCandidates())
        if (QFileInfo::exists(bin.filePath(candidate)))
            return bin.cleanPath(bin.filePath(candidate));
    // Neither candidate exists: a path is returned all the same, so that the failed load can name
    // the place where the plugin was expected.
    return bin.cleanPath(bin.filePath(pluginCandidates().first()));
}

// The order of the checks decides which message a command line with several mistakes gets. An
// empty result means success; after an error options may be half filled and must not be used.
QString parseOptions(const QStringList& arguments, Options& options)
{
    QCommandLineParser parser;
    declare(parser);
    // "-dryrun" is a misspelt option, not the letters d, r, y, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // parse() only reports, where process() would print and exit by itself; so the texts and the
    // exit status stay with the caller. An unknown option is named before any other parse error.
    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty()) return unknownOption(parser, arguments);
        QString message = parser.errorText();
        if (message.endsWith(QLatin1Char('.'))) message.chop(1);  // Qt's own texts end in one
        return message;
    }
    // Help, then version, win over whatever else was given, and the other values are not checked:
    // "--help --cycles 0" prints the help. The command line must still have parsed, so an unknown
    // option beside --help is an error.
    if (parser.isSet("help")) {
        options.mode = Options::Help;
        return {};
    }
    if (parser.isSet("version")) {
        options.mode = Options::Version;
        return {};
    }
    if (parser.isSet("sample-config")) {
        options.mode = Options::SampleConfig;
        // Positional arguments are not among the option names that notForTheMode() looks at, so a
        // configuration file has to be refused separately.
        if (!parser.positionalArguments().isEmpty())
            return "--sample-config prints a file: it takes no configuration file";
        return notForTheMode(parser, "sample-config", "prints a file", {});
    }
    // A relative path is the working directory's, as for any command-line
    // tool (the plugin loader would search its library paths for it).
    if (parser.isSet("plugin"))
        options.plugin = QFileInfo(parser.value("plugin")).absoluteFilePath();
    // Handled after --plugin has been stored, since this mode takes that option, and before the
    // configuration file is asked for, since it takes none.
    if (parser.isSet("check-host")) {
        options.mode = Options::CheckHost;
        options.hostLibrary = parser.value("check-host");
        if (!parser.positionalArguments().isEmpty())
            return "--check-host checks a library: it takes no configuration file";
        return notForTheMode(parser, "check-host", "checks a library", {"plugin"});
    }
    // From here on the mode is a run of cycles or a dry run, and both need exactly one file.
    if (parser.positionalArguments().size() != 1) return "expects one configuration file";
    options.config = parser.positionalArguments()[0];
    // Without --address this stays empty, which stands for the file's own address, and there is
    // nothing to check.
    options.address = parser.value("address");
    if (!options.address.isEmpty())
        if (const QString error = addressError(options.address); !error.isEmpty())
            return "--address: " + error;
    if (!number(parser, "cycles", 1, options.cycles)) return "--cycles takes a whole number from 1";
    if (!number(parser, "interval", 0, options.interval))
        return "--interval takes a whole number of milliseconds";
    // Negative levels are accepted; the bound shuts out only -2147483648, the lowest int.
    if (!number(parser, "log-level", -2147483647, options.level))
        return "--log-level takes a whole number";
    if (!number(parser, "width", 0, options.width)) return "--width takes a whole number";
    const QString format = parser.isSet("format") ? parser.value("format") : "table";
    if (format != "table" && format != "json") return "--format takes table or json";
    options.json = format == "json";
    options.read = parser.isSet("read");
    options.strict = parser.isSet("strict");
    options.chain = parser.isSet("chain");
    options.verbose = parser.isSet("verbose");
    options.denyWarnings = parser.isSet("deny-warnings");
    // The width always has a value, by default 60, so only isSet() can tell that the user asked
    // for one.
    if (options.json && parser.isSet("width"))
        return "--width shapes the table: it takes no --format json";
    // This comes after the checks of the values, so "--dry-run --cycles 0" is told about the
    // number, while "--dry-run --cycles 3" is told that the mode takes no --cycles. The list holds
    // both "v" and "verbose" because names are compared as typed. Returning here skips the checks
    // below, but --chain and --interval are not in the list and are refused anyway.
    if (parser.isSet("dry-run")) {
        options.mode = Options::DryRun;
        return notForTheMode(
            parser, "dry-run", "sends nothing for one cycle",
            {"plugin", "read", "address", "format", "log-level", "v", "verbose", "deny-warnings"});
    }
    // What is between cycles means nothing with one.
    if (options.cycles == 1) {
        // One cycle is also the default, so --chain without any --cycles is refused as well.
        if (options.chain)
            return "--chain keeps the records for the next cycle: it takes --cycles 2 or more";
        // Asks whether the option was given, not for its value: interval is 2000 even when nobody
        // set it.
        if (parser.isSet("interval"))
            return "--interval is the pause between cycles: it takes --cycles 2 or more";
    }
    return {};
}

// Where the plugin is looked for: the one that is there, or else both
// places (a build tree's, an installation's) relative to the runner.
QString pluginHelp()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    QStringList found;
    for (const QString& candidate : pluginCandidates())
        if (QFileInfo::exists(bin.filePath(candidate)))
            found << bin.cleanPath(bin.filePath(candidate));
    // The first one found is also what defaultPlugin() returns, so the help names the file that
    // would really be loaded.
    if (!found.isEmpty()) return "  Without --plugin, the runner loads " + found.first() + ".\n";
    return QStringLiteral(
               "  Without --plugin, the runner loads, relative to its own directory,\n"
               "  %1 (a build tree's) or else\n"
               "  %2 (an installation's).\n")
        .arg(pluginCandidates()[0], pluginCandidates()[1]);
}

QString helpText()
{
    // A parser of its own, which never parses anything: it only needs the declarations to lay out
    // the option list.
    QCommandLineParser parser;
    declare(parser);
    // The program's own name, not the path it was started by: the help text
    // is also its manual page.
    QString help = parser.helpText();
    // The index of the first line break is the length of the usage line, so just that line is
    // replaced and its line break stays.
    help.replace(0, help.indexOf(QLatin1Char('\n')), "Usage: rest_api_runner [options] config");
    // This text is written by hand. A change to the exit statuses, the keys of the file or the
    // output has to be repeated here, as nothing derives it from the code.
    return help +
           QStringLiteral(
               "\nConfiguration file (JSON):\n"
               "  {\"device\": {\"address\": URL, \"settings\": {KEY: TEXT, ...}},\n"
               "   \"items\": [{\"name\": TEXT, \"settings\": {KEY: TEXT, ...}, \"value\": TEXT,\n"
               "              \"mapping\": true|false}, ...]}\n"
               "  device.address (an http or https URL) and items[].name (unique, not\n"
               "  empty) are required, and items holds at least one data item. Setting\n"
               "  values are texts. Settings are checked against those the plugin declares\n"
               "  at init: an undeclared key, a number that is not a base-10 integer, or a\n"
               "  value that is not one of a selection's choices is an error, as is any\n"
               "  other key. \"mapping\": true makes the host keep a mapping for the data\n"
               "  item, where 3xx and 4xx outcomes of a write land. Every cycle starts\n"
               "  from the file's values and no errors (unless --chain). A read sends the\n"
               "  item's \"body\" setting; its \"value\" is not used.\n"
               "\nOutput:\n"
               "  A table per cycle on standard output: each data item's outcome (its\n"
               "  HTTP status, failed, passed over, retried N, or not reached), the time\n"
               "  its exchange took, its new value when it got a 2xx reply, and every\n"
               "  error text whole, control characters escaped; then a count line. With\n"
               "  --format json, one JSON object per line instead: one per data item and\n"
               "  one per cycle, and nothing else (output.schema.json, installed beside\n"
               "  config.schema.json, describes them); with --dry-run, one per request\n"
               "  (method, URL, header lines as shown, body). The plugin's warning and\n"
               "  error lines go to standard error, but for a failed transfer's error\n"
               "  line, which the table tells; -v adds it and all the others.\n"
               "\nExit status:\n"
               "  0   the last cycle's result was true: a write cycle in which some request\n"
               "      got an HTTP status, a read cycle in which some got a 2xx reply; with\n"
               "      --strict, every data item of the last cycle got a 2xx reply\n"
               "  1   otherwise\n"
               "  64  a bad command line, or an option the mode does not take\n"
               "  66  the configuration file is no regular file, or is larger than 64 MiB\n"
               "  69  the plugin cannot be loaded, or --check-host found the host unusable\n"
               "  74  standard output could not be written\n"
               "  78  a wrong configuration file, or any warning with --deny-warnings\n"
               "  141 (SIGPIPE) the reader of standard output went away\n"
               "\nPlugin:\n") +
           pluginHelp();
}
