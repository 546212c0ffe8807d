// rest_api_runner's refusals: a bad command line, and a configuration file
// whose structure or settings are wrong, checked against what the plugin
// declares. Each mistake is one line on standard error, and nothing runs.
#include "plugin_fixture.h"
#include "runner_process.h"

#include <QDir>
#include <QFileInfo>

namespace {

class RunnerConfigTest : public ::testing::Test {
protected:
    // A file whose device and item fill in the given settings.
    QString withSettings(const QByteArray& device, const QByteArray& item)
    {
        return files.write("settings.json",
                           R"({"device": {"address": "http://127.0.0.1:1/", "settings": )" +
                               device + R"(}, "items": [{"name": "a", "settings": )" + item +
                               "}]}");
    }

    // Runs the runner and checks that it refused: the exit status (78: the
    // file is wrong), nothing on standard output, and exactly these lines on
    // standard error.
    void expectRefused(const QStringList& arguments, const QStringList& lines, const char* name,
                       int exitCode = 78)
    {
        const RunnerRun r = runRunner(arguments);
        EXPECT_EQ(r.exitCode, exitCode) << name;
        EXPECT_EQ(r.out, QString()) << name;
        QString expected;
        for (const QString& line : lines) expected += "rest_api_runner: " + line + "\n";
        EXPECT_EQ(r.err, expected) << name;
    }

    ConfigFiles files;
};

}  // namespace

TEST_F(RunnerConfigTest, SettingsAreCheckedAgainstThePluginsDeclaration)
{
    const QString file = QDir::cleanPath(files.path("settings.json"));
    const struct {
        const char* name;
        QByteArray device, item;
        QStringList errors;  // after "<file>: "
    } cases[] = {
        {"a misspelt device setting",
         R"({"timout": "5"})",
         "{}",
         {R"(device.settings.timout: not a device setting; did you mean "timeout"? (device settings: timeout, default_headers, username, password))"}},
        {"a misspelt item setting",
         "{}",
         R"({"endpoint": "/x", "hedaer": "{A: b}"})",
         {R"(items[0].settings.hedaer: not an item setting; did you mean "header"? (item settings: endpoint, header, body, encoding, type))"}},
        {"a setting of the other level",
         R"({"endpoint": "/x"})",
         R"({"timeout": "5"})",
         {R"(device.settings.endpoint: "endpoint" is an item setting, not a device setting)",
          R"(items[0].settings.timeout: "timeout" is a device setting, not an item setting)"}},
        {"a method word for the type",
         "{}",
         R"({"type": "GET"})",
         {R"(items[0].settings.type: "GET" is not one of the choices 0 (POST), 1 (GET), 2 (PUT), 3 (DELETE); for GET write "1")"}},
        {"an encoding that is no choice",
         "{}",
         R"({"encoding": "url"})",
         {R"(items[0].settings.encoding: "url" is not one of the choices 2 (Auto), 0 (None), 1 (URL encode); for URL encode write "1")"}},
        {"a choice that names nothing",
         "{}",
         R"({"encoding": "json"})",
         {R"(items[0].settings.encoding: "json" is not one of the choices 2 (Auto), 0 (None), 1 (URL encode))"}},
        {"the common other names of settings",
         R"({"headers": "{A: b}"})",
         R"({"method": "GET", "url": "/x", "verb": "1", "path": "/y"})",
         {R"(device.settings.headers: not a device setting; did you mean "default_headers"? (device settings: timeout, default_headers, username, password))",
          R"(items[0].settings.method: not an item setting; did you mean "type"? (item settings: endpoint, header, body, encoding, type))",
          R"(items[0].settings.url: not an item setting; did you mean "endpoint"? (item settings: endpoint, header, body, encoding, type))",
          R"(items[0].settings.verb: not an item setting; did you mean "type"? (item settings: endpoint, header, body, encoding, type))",
          R"(items[0].settings.path: not an item setting; did you mean "endpoint"? (item settings: endpoint, header, body, encoding, type))"}},
        {"the common other names of credentials",
         R"({"user": "ann", "login": "ann", "pass": "pw"})",
         R"({})",
         {R"(device.settings.user: not a device setting; did you mean "username"? (device settings: timeout, default_headers, username, password))",
          R"(device.settings.login: not a device setting; did you mean "username"? (device settings: timeout, default_headers, username, password))",
          R"(device.settings.pass: not a device setting; did you mean "password"? (device settings: timeout, default_headers, username, password))"}},
        {"a key close to nothing",
         "{}",
         R"({"colour": "red"})",
         {R"(items[0].settings.colour: not an item setting; item settings: endpoint, header, body, encoding, type)"}},
        {"an empty choice, which the plugin would read as 0",
         "{}",
         R"({"encoding": ""})",
         {R"(items[0].settings.encoding: "" is not one of the choices 2 (Auto), 0 (None), 1 (URL encode))"}},
        {"a number with a unit",
         R"({"timeout": "5s"})",
         "{}",
         {R"(device.settings.timeout: "5s" is not a base-10 integer; write "5")"}},
        {"a number in hex",
         R"({"timeout": "0x10"})",
         "{}",
         {R"(device.settings.timeout: "0x10" is not a base-10 integer; write "16")"}},
        {"a number beyond 32 bits",
         R"({"timeout": "4294967296"})",
         "{}",
         {R"(device.settings.timeout: "4294967296" is out of range: the plugin reads a number from -2147483648 to 2147483647)"}},
        {"an empty number",
         R"({"timeout": ""})",
         "{}",
         {R"(device.settings.timeout: "" is not a base-10 integer)"}},
        {"a number with blanks",
         R"({"timeout": " 5"})",
         "{}",
         {R"(device.settings.timeout: " 5" is not a base-10 integer; write "5")"}},
    };
    for (const auto& c : cases) {
        withSettings(c.device, c.item);
        QStringList lines;
        for (const QString& error : c.errors) lines << file + ": " + error;
        expectRefused({file}, lines, c.name);
    }
}

TEST_F(RunnerConfigTest, WellFormedSettingsPass)
{
    // Every declared key at its level, with values the plugin reads as meant.
    withSettings(
        R"({"timeout": "30", "default_headers": "", "username": "u", "password": "p"})",
        R"({"endpoint": "/x", "header": "{A: b}", "body": "", "encoding": "0", "type": "3"})");
    const RunnerRun r = runRunner({files.path("settings.json"), "--dry-run"});
    EXPECT_EQ(r.exitCode, 0) << s(r.err);
    EXPECT_EQ(r.err, QString());
}

TEST_F(RunnerConfigTest, TheFilesStructureIsChecked)
{
    const struct {
        const char* name;
        QByteArray text;
        QStringList errors;  // after "<file>: "
    } cases[] = {
        {"broken JSON",
         "{\n  \"device\": {\n    \"address\": 1,,\n}",
         {"invalid JSON at line 3, column 19: unterminated object"}},
        {"a list at the top", "[]", {"the top level: must be an object"}},
        {"no address, no data item",
         R"({"device": {}, "items": []})",
         {"device.address: missing", "items: holds no data item"}},
        {"no device, no items", "{}", {"device: missing", "items: missing"}},
        {"a number and a truth value for texts",
         R"({"device": {"address": "http://h/", "settings": {"timeout": 5, "username": true}}, "items": [{"name": "a", "value": 2.5}]})",
         {R"(device.settings.timeout: must be a text; write "5")",
          R"(device.settings.username: must be a text; write "true")",
          R"(items[0].value: must be a text; write "2.5")"}},
        {"an unknown key at each level",
         R"({"device": {"address": "http://h/", "adress": "x"}, "items": [{"name": "a", "method": "GET", "valeu": "1"}], "item": []})",
         {R"(device.adress: unknown key; did you mean "address"? (the device's keys: address, settings))",
          R"(items[0].method: unknown key; a data item's keys: name, settings, value, mapping)",
          R"(items[0].valeu: unknown key; did you mean "value"? (a data item's keys: name, settings, value, mapping))",
          R"(item: unknown key; did you mean "items"? (the top level's keys: device, items))"}},
        {"in the file's order, not the keys' own",
         R"({"items": [{"settings": {"zz": "1"}, "name": "a", "aa": "1"}], "device": {"address": "ftp://h/"}})",
         {R"(items[0].settings.zz: not an item setting; item settings: endpoint, header, body, encoding, type)",
          R"(items[0].aa: unknown key; a data item's keys: name, settings, value, mapping)",
          R"(device.address: "ftp://h/" is not an http or https URL)"}},
        {"five keys in the reverse of the keys' own order",
         R"({"device": {"address": "http://h/"}, "items": [{"name": "a", "z5": 1, "z4": 1, "z3": 1, "z2": 1, "z1": 1}]})",
         {"items[0].z5: unknown key; a data item's keys: name, settings, value, mapping",
          "items[0].z4: unknown key; a data item's keys: name, settings, value, mapping",
          "items[0].z3: unknown key; a data item's keys: name, settings, value, mapping",
          "items[0].z2: unknown key; a data item's keys: name, settings, value, mapping",
          "items[0].z1: unknown key; a data item's keys: name, settings, value, mapping"}},
        {"a key given twice",
         "{\"device\": {\"address\": \"http://h/\"},\n \"items\": [{\"name\": \"a\", \"value\": "
         "\"1\",\n \"value\": \"2\"}]}",
         {R"(items[0].value: given twice, at line 2, column 26 and at line 3, column 2; give it once)"}},
        {"keys given twice, lines apart",
         "{\"device\": {\"address\": \"http://h/\"},\n \"items\": [{\"name\": \"a\", \"value\": "
         "\"1\",\n \"settings\": {\"endpoint\": \"/x\",\n \"body\": \"a\",\n \"body\": \"b\"},"
         "\n\n\n\n\n\n\n\n\n \"value\": \"2\"}]}\n\n",
         {R"(items[0].value: given twice, at line 2, column 26 and at line 14, column 2; give it once)",
          R"(items[0].settings.body: given twice, at line 4, column 2 and at line 5, column 2; give it once)"}},
        {"keys given twice in an object of many",
         "{\"device\": {\"address\": \"http://h/\", \"settings\": {\"k1\": \"1\", \"k2\": \"1\", "
         "\"k3\": \"1\", \"k4\": \"1\", \"k5\": \"1\",\n\"k6\": \"1\", \"k7\": \"1\", \"k8\": "
         "\"1\", "
         "\"k9\": \"1\", \"k1\": \"2\",\n\"k10\": \"1\", \"k9\": \"2\"}}, \"items\": [{\"name\": "
         "\"a\"}]}",
         [] {
             // Which the settings check also tells, each in its place.
             const QString unknown =
                 ": not a device setting; device settings: timeout, default_headers, username, "
                 "password";
             QStringList errors{
                 "device.settings.k1: given twice, at line 1, column 50 and at "
                 "line 2, column 45; give it once"};
             for (int k = 1; k <= 10; ++k) {
                 if (k == 9)
                     errors << "device.settings.k9: given twice, at line 2, column 34 and at "
                               "line 3, column 13; give it once";
                 errors << "device.settings.k" + QString::number(k) + unknown;
             }
             return errors;
         }()},
        {"wrong types in an item",
         R"({"device": {"address": "http://h/"}, "items": [{"name": 1, "settings": [], "value": 2, "mapping": "yes"}, 3]})",
         {R"(items[0].name: must be a text; write "1")",
          "items[0].settings: must be an object of texts",
          R"(items[0].value: must be a text; write "2")", "items[0].mapping: must be true or false",
          "items[1]: must be an object"}},
        {"names empty and twice",
         R"({"device": {"address": "http://h/"}, "items": [{"name": "dup"}, {"name": ""}, {"name": "dup"}]})",
         {"items[1].name: must not be empty",
          R"(items[2].name: "dup" is already the name of items[0]; the host keeps mappings by name, so each data item needs its own)"}},
        {"addresses that are no http or https URL",
         R"({"device": {"address": "ftp://bob:pw@h/"}, "items": [{"name": "a"}]})",
         {R"(device.address: "ftp://bob:[redacted]@h/" is not an http or https URL)"}},
        {"a password libcurl would read behind three slashes",
         R"({"device": {"address": "http:///u:pw@h/"}, "items": [{"name": "a"}]})",
         {R"(device.address: "http:///u:[redacted]@h/" is not an http or https URL)"}},
        {"items first, then the device, then an unknown key: in file order",
         R"({"items": [{"name": ""}], "device": {"address": "http://h/", "setings": {}}, "colour": 1})",
         {"items[0].name: must not be empty",
          R"(device.setings: unknown key; did you mean "settings"? (the device's keys: address, settings))",
          "colour: unknown key; the top level's keys: device, items"}},
        {"items given twice: the duplicate first, then the mistakes of the list read",
         // (A first list with elements would do as well, but Qt's parser leaks it.)
         R"({"device": {"address": "http://h/"}, "items": [], "items": []})",
         {"items: given twice, at line 1, column 38 and at line 1, column 51; give it once",
          "items: holds no data item"}},
        {"an address without a host",
         R"({"device": {"address": "127.0.0.1:8080"}, "items": [{"name": "a"}]})",
         {R"(device.address: "127.0.0.1:8080" is not an http or https URL)"}},
        {"structure and settings mistakes at once",
         R"({"device": {"address": "http://h/", "setings": {}}, "items": [{"name": "a", "settings": {"type": "GET"}}]})",
         {R"(device.setings: unknown key; did you mean "settings"? (the device's keys: address, settings))",
          R"(items[0].settings.type: "GET" is not one of the choices 0 (POST), 1 (GET), 2 (PUT), 3 (DELETE); for GET write "1")"}},
    };
    for (const auto& c : cases) {
        const QString file = files.write("structure.json", c.text);
        QStringList lines;
        for (const QString& error : c.errors) lines << file + ": " + error;
        expectRefused({file}, lines, c.name);
    }
    const QString missing = files.path("missing.json");
    expectRefused({missing}, {missing + ": cannot read: No such file or directory"}, "no file");
}

TEST_F(RunnerConfigTest, CommandLineMistakesPointToTheHelp)
{
    const QString good = withSettings("{}", "{}");
    const QString none = files.path("none.so");
    const struct {
        const char* name;
        QStringList arguments;
        QString error;
        int exitCode = 64;
    } cases[] = {
        {"no cycles", {good, "--cycles", "0"}, "--cycles takes a whole number from 1; see --help"},
        {"an interval in words",
         {good, "--interval", "soon"},
         "--interval takes a whole number of milliseconds; see --help"},
        {"a width in words", {good, "--width", "wide"}, "--width takes a whole number; see --help"},
        {"an unknown option", {good, "--bogus"}, "unknown option --bogus; see --help"},
        {"a misspelt option",
         {good, "--dryrun"},
         "unknown option --dryrun (did you mean --dry-run?); see --help"},
        {"a misspelt option with one dash",
         {good, "-dryrun"},
         "unknown option -dryrun (did you mean --dry-run?); see --help"},
        {"a misspelt option with a value",
         {good, "--adress=http://h/"},
         "unknown option --adress (did you mean --address?); see --help"},
        {"no file", {}, "expects one configuration file; see --help"},
        {"two files", {good, good}, "expects one configuration file; see --help"},
        {"a dry run of many cycles",
         {good, "--dry-run", "--cycles", "2", "--chain"},
         "--dry-run sends nothing for one cycle: it takes no --cycles or --chain; see --help"},
        {"a dry run with an interval",
         {good, "--dry-run", "--interval", "5"},
         "--dry-run sends nothing for one cycle: it takes no --interval; see --help"},
        {"a strict dry run",
         {good, "--dry-run", "--strict"},
         "--dry-run sends nothing for one cycle: it takes no --strict; see --help"},
        {"one cycle chained",
         {good, "--chain"},
         "--chain keeps the records for the next cycle: it takes --cycles 2 or more; see --help"},
        {"one cycle with an interval",
         {good, "--cycles", "1", "--interval", "0"},
         "--interval is the pause between cycles: it takes --cycles 2 or more; see --help"},
        {"a sample with a dry run",
         {"--sample-config", "--dry-run"},
         "--sample-config prints a file: it takes no --dry-run; see --help"},
        {"a host check with a file",
         {"--check-host", none, good},
         "--check-host checks a library: it takes no configuration file; see --help"},
        {"a host check as JSON",
         {"--check-host", none, "--format", "json"},
         "--check-host checks a library: it takes no --format; see --help"},
        {"a width for JSON",
         {good, "--format", "json", "--width", "10"},
         "--width shapes the table: it takes no --format json; see --help"},
        {"no plugin there",
         {good, "--plugin", none},
         "cannot load the plugin " + none + ": The shared library was not found.",
         69},
        {"not a plugin",
         {good, "--plugin", good},
         "cannot load the plugin " + good + ": '" + good + "' is not an ELF object",
         69},
        {"a format of no kind",
         {good, "--format", "xml"},
         "--format takes table or json; see --help"},
    };
    for (const auto& c : cases) expectRefused(c.arguments, {c.error}, c.name, c.exitCode);
}

// A relative --plugin path is the working directory's, as for any tool, and
// a file that is no shared library says so whatever the path's form.
TEST_F(RunnerConfigTest, RelativePluginPathsAreTheWorkingDirectorys)
{
    const QFileInfo plugin(QStringLiteral(REST_API_PLUGIN_PATH));
    const QString good = withSettings("{}", "{}");
    const QString parent = plugin.dir().dirName() + "/" + plugin.fileName();
    for (const auto& [directory, path] : {std::pair{plugin.absolutePath(), plugin.fileName()},
                                          {plugin.absolutePath(), "./" + plugin.fileName()},
                                          {plugin.absolutePath() + "/..", parent}}) {
        const RunnerRun r = runRunner({good, "--dry-run", "--plugin", path}, 60000, {}, directory);
        EXPECT_EQ(r.exitCode, 0) << s(path) << s(r.err);
    }
    const QFileInfo file(good);
    const RunnerRun notALibrary =
        runRunner({good, "--plugin", file.fileName()}, 60000, {}, file.absolutePath());
    EXPECT_EQ(notALibrary.exitCode, 69);
    EXPECT_EQ(notALibrary.err, "rest_api_runner: cannot load the plugin " +
                                   file.absoluteFilePath() + ": '" + file.absoluteFilePath() +
                                   "' is not an ELF object\n");
}

TEST_F(RunnerConfigTest, TheAddressOptionIsCheckedAsTheFilesAddress)
{
    const QString file = withSettings("{}", "{}");
    expectRefused(
        {file, "--dry-run", "--address", "ftp://bob:pw@h/"},
        {R"(--address: "ftp://bob:[redacted]@h/" is not an http or https URL; see --help)"}, "ftp",
        64);
}

TEST_F(RunnerConfigTest, StandardInputForTheFile)
{
    QProcess runner;
    runner.start(QStringLiteral(REST_API_RUNNER_PATH), {"-", "--dry-run"});
    runner.write(
        R"({"device": {"address": "http://127.0.0.1:1/"}, "items": [{"name": "a", "value": "v"}]})");
    runner.closeWriteChannel();
    ASSERT_TRUE(runner.waitForFinished(30000));
    EXPECT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().toStdString();
    EXPECT_TRUE(runner.readAllStandardOutput().endsWith("\n\nv\n"));

    runner.start(QStringLiteral(REST_API_RUNNER_PATH), {"-"});
    runner.write(R"({"device": {"address": "http://h/"}, "items": []})");
    runner.closeWriteChannel();
    ASSERT_TRUE(runner.waitForFinished(30000));
    EXPECT_EQ(runner.exitCode(), 78);
    EXPECT_EQ(runner.readAllStandardError(),
              "rest_api_runner: standard input: items: holds no data item\n");

    runner.start(QStringLiteral(REST_API_RUNNER_PATH), {"-"});
    runner.closeWriteChannel();
    ASSERT_TRUE(runner.waitForFinished(30000));
    EXPECT_EQ(runner.exitCode(), 78);
    EXPECT_EQ(runner.readAllStandardError(), "rest_api_runner: standard input: empty\n");
}

// What is no configuration is refused at once, before it fills the memory.
TEST_F(RunnerConfigTest, NoRegularFileAndTooLargeAFileAreRefused)
{
    QTemporaryDir dir;
    for (const QString& path : {QStringLiteral("/dev/zero"), dir.path()}) {
        const RunnerRun r = runRunner({path}, 10000);
        EXPECT_EQ(r.exitCode, 66) << path.toStdString();
        EXPECT_EQ(r.err, "rest_api_runner: " + path + ": not a regular file\n");
    }
    const QString large = dir.filePath("large.json");
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(64 * 1024 * 1024 + 1));
    file.close();
    RunnerRun r = runRunner({large}, 10000);
    EXPECT_EQ(r.exitCode, 66);
    EXPECT_EQ(r.err,
              "rest_api_runner: " + large + ": larger than 64 MiB, which no configuration is\n");

    // Standard input is read up to the same limit, and no further.
    QProcess runner;
    runner.setStandardInputFile("/dev/zero");
    runner.start(QStringLiteral(REST_API_RUNNER_PATH), {"-"});
    ASSERT_TRUE(runner.waitForFinished(30000));
    EXPECT_EQ(runner.exitCode(), 66);
    EXPECT_EQ(runner.readAllStandardError(),
              "rest_api_runner: standard input: larger than 64 MiB, which no configuration is\n");
}

TEST_F(RunnerConfigTest, CommandLineMistakesAreUsageErrors)
{
    const QString file = withSettings("{}", "{}");
    expectRefused({"--sample-config", file},
                  {"--sample-config prints a file: it takes no configuration file; see --help"},
                  "a file with --sample-config", 64);
}

TEST_F(RunnerConfigTest, LogLevelZeroWarnsThatTheTraceIsNotRedacted)
{
    const QString file = withSettings("{}", "{}");
    const RunnerRun r = runRunner({file, "--dry-run", "--log-level", "0"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(
        r.err.startsWith("rest_api_runner: warning: --log-level 0: libcurl traces every "
                         "transfer on standard error as it is, credentials and bodies "
                         "unredacted\n"))
        << s(r.err.left(300));
}
