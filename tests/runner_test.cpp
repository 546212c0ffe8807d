// rest_api_runner against a real httpbin: each data item's outcome as the
// table shows it, the exit status, fresh records per cycle, what goes to
// standard error, and the help.
#include "httpbin.h"
#include "libcurl_words.h"
#include "plugin_fixture.h"
#include "runner_process.h"

namespace {

// One httpbin serves the whole suite, while gtest builds a new fixture object for each test, so
// files starts anew every time.
class RunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { httpbin = new Httpbin; }
    static void TearDownTestSuite() { delete httpbin; }
    // A fatal failure in SetUp makes gtest skip the test body, so a server that did not start is
    // reported as such and not as a table that differs.
    void SetUp() override { ASSERT_TRUE(httpbin->ok()) << "httpbin did not start"; }

    static QString refused() { return "http://127.0.0.1:" + QString::number(refusedPort()) + "/"; }

    static Httpbin* httpbin;
    ConfigFiles files;
};

// A static member that is not inline needs this definition outside the class. It stays null until
// SetUpTestSuite runs, which gtest does before the first SetUp.
Httpbin* RunnerTest::httpbin = nullptr;

// Every outcome a data item can have, with the records it leaves.
const QByteArray mixedItems = R"(
    {"name": "ok", "settings": {"endpoint": "/basic-auth/virel/s3cret", "type": "1"}},
    {"name": "empty", "settings": {"endpoint": "/status/200"}, "value": "a=1"},
    {"name": "moved", "settings": {"endpoint": "/status/302", "type": "1"}},
    {"name": "missing", "settings": {"endpoint": "/status/404"}, "value": "a=1", "mapping": true},
    {"name": "denied", "settings": {"endpoint": "/basic-auth/virel/other", "type": "1"}, "mapping": true},
    {"name": "down", "settings": {"endpoint": "/status/503"}, "value": "a=1"})";
// These match the path of the item "ok" only. The item "denied" names another password in its
// path, so httpbin answers it with 401.
const QByteArray credentials = R"({"username": "virel", "password": "s3cret"})";
// "first" and "second" share one URL, while "other" differs only in its path and method. Against a
// dead server this shows that a write passes over an item by its URL and not by its host: "second"
// is passed over, but "other" is still tried.
const QByteArray sameUrlTwice = R"(
    {"name": "first", "settings": {"endpoint": "/post"}, "value": "a=1"},
    {"name": "second", "settings": {"endpoint": "/post"}, "value": "a=2"},
    {"name": "other", "settings": {"endpoint": "/put", "type": "2"}, "value": "a=3"})";

// In the value column, "" is a new value that is empty, as from a 200 without a body, and - means
// no new value. The # is where withoutTimes masks the measured time. The lines ending in "Code:
// 404 " and the like have a trailing space that belongs to the expected text, so an editor that
// strips it breaks the comparison.
const char mixedWriteTable[] = R"(Write cycle 1 of 1
item     outcome       time  value
ok       200           # ms  {"authenticated":true,"user":"virel"}
empty    200           # ms  ""
moved    302           # ms  -
missing  404           # ms  -
  mapping error: Code: 404 
denied   401           # ms  -
  mapping error: Code: 401 
down     503           # ms  -
  item error: Code: 503 
2 × 2xx, 1 × 302, 1 × 401, 1 × 404, 1 × 503; 0 failed, 0 passed over
cycle result: true
(value -: no new value, as the data item got no 2xx reply)
)";

}  // namespace

// Each case starts the runner once and checks both its table and its exit status. The status is 1
// when the cycle result is false, and with --strict also when some item got no 2xx reply, even
// though the result is true.
TEST_F(RunnerTest, TableShowsEveryDataItemsOutcomeAndTheExitStatusFollowsTheResult)
{
    const QString mixed = files.batch(httpbin->url(), credentials, mixedItems, "mixed.json");
    const QString dead = files.batch(refused(), "{}", sameUrlTwice, "dead.json");
    // 201 and 204 both count as 2xx, so this file passes --strict although neither reply is a 200.
    const QString fine =
        files.batch(httpbin->url(), "{}",
                    R"({"name": "a", "settings": {"endpoint": "/status/201"}, "value": "x=1"},
                                        {"name": "b", "settings": {"endpoint": "/status/204", "type": "3"}})",
                    "fine.json");
    // A 500 is still a reply: the item gets an error, but the transfer did not fail, so the cycle
    // result stays true and only --strict turns the exit status to 1.
    const QString allDown = files.batch(
        httpbin->url(), "{}",
        R"({"name": "a", "settings": {"endpoint": "/status/500"}, "value": "x=1"})", "down.json");
    // "second" sends nothing, so it has - instead of a time and counts under passed over, not
    // under failed. The two failed transfers make the cycle result false.
    const QString deadTable = R"(Write cycle 1 of 1
item    outcome           time  value
first   failed            # ms  -
  error: Couldn't connect to server (libcurl 7)
second  passed over          -  -
other   failed            # ms  -
  error: Couldn't connect to server (libcurl 7)
device error: Couldn't connect to server
0 × 2xx; 2 failed, 1 passed over
cycle result: false
(value -: no new value, as the data item got no 2xx reply)
)";
    const QString fineTable = R"(Write cycle 1 of 1
item  outcome       time  value
a     201           # ms  ""
b     204           # ms  ""
2 × 2xx; 0 failed, 0 passed over
cycle result: true
)";
    const QString downTable = R"(Write cycle 1 of 1
item  outcome       time  value
a     500           # ms  -
  item error: Code: 500 
0 × 2xx, 1 × 500; 0 failed, 0 passed over
cycle result: true
(value -: no new value, as the data item got no 2xx reply)
)";
    // The items are those of mixedWriteTable, but a read reports differently: "moved" now has an
    // item error, and "missing" and "denied" show item errors where the write showed mapping
    // errors.
    const QString readTable = R"(Read cycle 1 of 1
item     outcome       time  value
ok       200           # ms  {"authenticated":true,"user":"virel"}
empty    200           # ms  ""
moved    302           # ms  -
  item error: Code: 302 
missing  404           # ms  -
  item error: Code: 404 
denied   401           # ms  -
  item error: Code: 401 
down     503           # ms  -
  item error: Code: 503 
2 × 2xx, 1 × 302, 1 × 401, 1 × 404, 1 × 503; 0 failed, 0 passed over
cycle result: true
(value -: no new value, as the data item got no 2xx reply)
)";
    // A read tries "second" even though the same URL has just failed, hence 3 failed and 0 passed
    // over. There is no device error line here either, unlike in deadTable.
    const QString deadReadTable = R"(Read cycle 1 of 1
item    outcome       time  value
first   failed        # ms  -
  item error: Couldn't connect to server (libcurl 7)
second  failed        # ms  -
  item error: Couldn't connect to server (libcurl 7)
other   failed        # ms  -
  item error: Couldn't connect to server (libcurl 7)
0 × 2xx; 3 failed, 0 passed over
cycle result: false
(value -: no new value, as the data item got no 2xx reply)
)";
    const struct {
        const char* name;
        QStringList arguments;
        // QString decodes a const char* as UTF-8, so the × in mixedWriteTable survives the
        // conversion.
        QString table;
        int exitCode;
    } cases[] = {
        {"every outcome of a write", {mixed}, mixedWriteTable, 0},
        {"a write with failures is not strict", {mixed, "--strict"}, mixedWriteTable, 1},
        {"a dead server: failed, then passed over", {dead}, deadTable, 1},
        {"every item a 2xx reply", {fine, "--strict"}, fineTable, 0},
        {"every request answered 500 is still a true result", {allDown}, downTable, 0},
        {"... but not a strict one", {allDown, "--strict"}, downTable, 1},
        {"every outcome of a read", {mixed, "--read"}, readTable, 0},
        {"a read tries every item", {dead, "--read"}, deadReadTable, 1},
    };
    for (const auto& c : cases) {
        const RunnerRun r = runRunner(c.arguments);
        // Only the expected side goes through inRunningLibcurlsWords, because the wording of
        // libcurl's error messages differs between its releases. The times differ from run to run,
        // so they are masked in the actual output.
        EXPECT_EQ(withoutTimes(r.out), inRunningLibcurlsWords(c.table)) << c.name << "\n"
                                                                        << s(r.out);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << s(r.err);
    }
}

// "huge" uses up its retries and ends the cycle, so "last" is never sent although its own settings
// are good.
TEST_F(RunnerTest, RetriedDataItemEndsTheCycleAndTheRestIsNotReached)
{
    // A request head over libcurl's 1 MB limit is refused before anything is
    // sent, as out of memory: the write cycle tries it 16 times.
    const QByteArray entry = "{X-Big: " + QByteArray(280 * 1024, 'a') + "}";
    // One entry is 286,729 bytes: 280 × 1024 letters and 9 characters around them. Four make
    // 1,146,916 bytes, above the limit of 1,048,576, whereas three would make 860,187 and fit.
    // Keep the total above the limit when changing the size or the number of entries.
    const QByteArray bigHeader = entry + entry + entry + entry;
    const QString file = files.batch(httpbin->url(), "{}",
                                     R"({"name": "first", "settings": {"endpoint": "/status/200"}},
                                        {"name": "huge", "settings": {"endpoint": "/post", "header": ")" +
                                         bigHeader + R"("}, "value": "a=1"},
                                        {"name": "last", "settings": {"endpoint": "/post"}, "value": "a=1"})");
    const RunnerRun r = runRunner({file, "--strict"});
    // "retried 15" counts the tries after the first one, 16 in all. An item that gave up has its
    // own count in the summary and is not among the failed, and the cycle result is still true.
    EXPECT_EQ(withoutTimes(r.out), R"(Write cycle 1 of 1
item   outcome           time  value
first  200               # ms  ""
huge   retried 15        # ms  -
  error: Out of memory (libcurl 27)
last   not reached          -  -
device error: Out of memory
1 × 2xx; 0 failed, 0 passed over, 1 gave up, 1 not reached
cycle result: true
(value -: no new value, as the data item got no 2xx reply)
)") << s(r.out);
    // With a true cycle result the status would be 0; it is --strict that makes it 1, as two items
    // have no 2xx reply.
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(RunnerTest, ValuesAreCutToTheWidthAndErrorsAreShownWhole)
{
    const QString file = files.batch(
        httpbin->url(), R"({"default_headers": "{X-Site: north}"})",
        R"({"name": "echo", "settings": {"endpoint": "/post"}, "value": "{\"level\": 3}"},
                                        {"name": "gone", "settings": {"endpoint": "/anything/x", "type": "3"}, "value": "a=1"})");
    const RunnerRun cut = runRunner({file, "--width", "20"});
    // The width includes the dots: 17 characters of the reply and "..." make 20.
    EXPECT_TRUE(
        withoutTimes(cut.out).contains("\necho  200           # ms  {\"args\":{},\"data\"...\n"))
        << s(cut.out);
    // Width 0 turns the cutting off. httpbin echoes the request it received, so these parts show
    // what was really sent: the default header of the device, the JSON content type and body of
    // "echo", and the DELETE of "gone".
    const RunnerRun whole = runRunner({file, "--width", "0"});
    for (const char* echoed : {R"("User-Agent":"Virel Connect REST API Connector")",
                               R"("Content-Type":"application/json")", R"("X-Site":"north")",
                               R"("json":{"level":3})", R"("method":"DELETE")"})
        EXPECT_TRUE(whole.out.contains(echoed)) << echoed << "\n" << s(whole.out);

    const QString longError = files.batch(
        httpbin->url(), "{}",
        R"({"name": "x", "settings": {"endpoint": "/status/418"}, "value": "a=1"})", "teapot.json");
    const RunnerRun teapot = runRunner({longError, "--read"});
    // A dot in QRegularExpression does not match a line break by default, so the whole teapot
    // drawing must stand on one line of the table. The closing backtick followed by a line break
    // shows that its end was not cut off, and the quotes may be escaped or not.
    EXPECT_TRUE(teapot.out.contains(
        QRegularExpression(R"(\n  item error: Code: 418 +-=\[ teapot \]=- .{80,}`(\\?"){3}`\n)")))
        << s(teapot.out);
}

TEST_F(RunnerTest, EveryCycleStartsFromTheFileUnlessChained)
{
    const QString file =
        files.batch(httpbin->url(), "{}",
                    R"({"name": "echo", "settings": {"endpoint": "/post"}, "value": "a=1"})");
    // Picks the row of "echo" out of each cycle's table. The times are masked first, so rows of
    // different cycles can be compared as whole strings.
    auto rows = [](const QString& out) {
        QStringList found;
        for (const QString& line : withoutTimes(out).split('\n'))
            if (line.startsWith("echo ")) found << line;
        return found;
    };
    const QStringList fresh =
        rows(runRunner({file, "--cycles", "3", "--interval", "0", "--width", "0"}).out);
    // This must be fatal, as the lines below index the list up to 2.
    ASSERT_EQ(fresh.size(), 3);
    EXPECT_TRUE(fresh[0].contains(R"("form":{"a":"1"})")) << s(fresh[0]);
    // Had the first reply been carried over, the second cycle would have sent that reply instead
    // of a=1 and its row would differ.
    EXPECT_EQ(fresh[1], fresh[0]);
    EXPECT_EQ(fresh[2], fresh[0]);

    const QStringList chained =
        rows(runRunner({file, "--cycles", "3", "--interval", "0", "--width", "0", "--chain"}).out);
    ASSERT_EQ(chained.size(), 3);
    // The first cycle has no earlier reply to send, so --chain changes nothing in it.
    EXPECT_EQ(chained[0], fresh[0]);
    // The second cycle sent the first reply: a JSON body, echoed as "json".
    EXPECT_TRUE(chained[1].contains(R"("json":{"args":{})")) << s(chained[1]);
    // The third request carries the second reply, which itself contains the first, so the echoed
    // text grows with each cycle.
    EXPECT_GT(chained[2].size(), chained[1].size());
}

// The table tells each failed transfer: standard error repeats it with -v only.
TEST_F(RunnerTest, StandardErrorHasTheTransfersErrorsOnlyWhenVerbose)
{
    const QString dead = files.batch(refused(), "{}", sameUrlTwice);
    const RunnerRun quiet = runRunner({dead});
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(quiet.out.contains(inRunningLibcurlsWords("Couldn't connect to server")))
        << s(quiet.out);
    // Level 0 is left out here because it does add to standard error, as
    // LogLevelZeroTurnsOnLibcurlsTrace checks.
    for (const char* level : {"1", "2", "5"}) {
        const RunnerRun r = runRunner({dead, "--log-level", level});
        EXPECT_EQ(withoutTimes(r.out), withoutTimes(quiet.out)) << level;
        EXPECT_EQ(r.err, quiet.err) << level;
    }
    const RunnerRun verbose = runRunner({dead, "-v"});
    EXPECT_EQ(withoutTimes(verbose.out), withoutTimes(quiet.out));
    // The 5 and 4 in the first line are the sizes of itemSettings and deviceSettings in
    // settings_test.cpp, so declaring another setting changes this text too. The line about
    // "second" is the passed over item, which has no transfer of its own.
    for (const char* line : {"[host] declared plugin rest_api: 5 item and 4 device settings\n",
                             "[debug] Going to write 3 items to ", "[debug] Writing 0 out of 3\n",
                             "[debug] Invalid/unconnected server for item second. Server: ",
                             "[error] Curl error REST API: ", "[info] Stopping plugin\n"})
        EXPECT_TRUE(verbose.err.contains(line)) << line << "\n" << s(verbose.err);
}

TEST_F(RunnerTest, LogLevelZeroTurnsOnLibcurlsTrace)
{
    const QString file =
        files.batch(httpbin->url(), "{}",
                    R"({"name": "x", "settings": {"endpoint": "/post"}, "value": "a=1"})");
    // libcurl marks the request headers it sends with "> " in its trace. The last check runs the
    // same file without the option, so the trace must come from the level and not from the
    // request.
    const RunnerRun traced = runRunner({file, "--log-level", "0"});
    EXPECT_EQ(traced.exitCode, 0) << s(traced.err);
    EXPECT_TRUE(traced.err.contains("> POST /post HTTP/1.1")) << s(traced.err);
    EXPECT_FALSE(runRunner({file}).err.contains("> POST /post HTTP/1.1"));
}

TEST_F(RunnerTest, HelpAndVersion)
{
    const RunnerRun version = runRunner({"--version"});
    // REST_API_VERSION is joined to the text by the compiler, so it has to be defined as a string
    // literal.
    EXPECT_EQ(version.out, "rest_api_runner " REST_API_VERSION "\n");
    EXPECT_EQ(version.exitCode, 0);

    const RunnerRun help = runRunner({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: rest_api_runner [options] config\n")) << s(help.out);
    EXPECT_FALSE(help.out.contains("--help-all"));
    // simplified() turns line breaks and runs of spaces into single spaces, so this sentence may
    // be wrapped anywhere. The parts below are searched in the raw text instead, where a leading
    // line break pins them to the start of a line, indent included.
    EXPECT_TRUE(help.out.simplified().contains(
        "An item without a \"type\" setting is read with POST, as the plugin's default type is "
        "POST: give \"type\": \"1\" for GET."));
    for (const char* part :
         {"--dry-run", "--strict", "--chain", "-v, --verbose", "--version", "--format <table|json>",
          "--sample-config", "--check-host <LIB>", "\nConfiguration file (JSON):\n",
          "\nExit status:\n  0   the last cycle's result was true",
          "\n  64  a bad command line, or an option the mode does not take\n",
          "\n  69  the plugin cannot be loaded", "\n  74  standard output could not be written\n",
          "\n  78  a wrong configuration file, or any warning with --deny-warnings\n",
          "\nPlugin:\n"})
        EXPECT_TRUE(help.out.contains(part)) << part;
    // The plugin it would load, the one that is there.
    EXPECT_TRUE(help.out.contains("  Without --plugin, the runner loads " + pluginPath() + ".\n"))
        << s(help.out);
}
