// init: the settings declared to the host, debugLog, libcurl's global state,
// and the README's settings table held to what the host receives.
#include "plugin_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One setting as init should declare it. expectSettings compares key, type, defaultValue and
// description with text1, number1, text2 and text3 of a DatabaseColumnStructure.
struct Expected {
    const char* key;
    // 0 for a number and 2 for a text. A selection such as "encoding" is 0 as well, and only its
    // choices tell it from a plain number such as "timeout".
    int type;
    const char* defaultValue;
    const char* description;
    QStringList choices;  // "label=value", in order
};

const char* headerSample =
    "e.g. {Accept-Language: en-US}{X-Request-ID: 123e4567-e89b-12d3-a456-426614174000}";

// The order counts, as expectSettings compares by position. Defaults are texts even for numbers,
// and the default of a selection is the value of a choice, not its label: "2" is Auto for
// "encoding", "0" is POST for "type".
const Expected itemSettings[] = {
    {"endpoint", 2, "", "e.g. /data/ingest/24/", {}},
    {"header", 2, "", headerSample, {}},
    {"body",
     2,
     "",
     "e.g. {\"message\": \"Hello from Virel Connect\", \"identifier\": \"virel_connect_1234\"}",
     {}},
    {"encoding", 0, "2", "Select encoding of the body", {"Auto=2", "None=0", "URL encode=1"}},
    {"type", 0, "0", "", {"POST=0", "GET=1", "PUT=2", "DELETE=3"}},
};

const Expected deviceSettings[] = {
    {"timeout", 0, "10", "Connection timeout in seconds", {}},
    {"default_headers", 2, "", headerSample, {}},
    {"username", 2, "", "Username if Basic Auth is used", {}},
    {"password", 2, "", "Password if Basic Auth is used", {}},
};

// Gives "label=value" for each choice, such as "POST=0", and an empty list for a setting without
// choices. The README and the manual page are compared with this form, so changing it here means
// changing both texts.
QStringList choicesOf(const DatabaseColumnStructure& column)
{
    QStringList choices;
    for (const auto& choice : column.selectionValues) choices << choice.text1 + "=" + choice.text2;
    return choices;
}

// These two words are also what the README's type column and the manual page must say.
QString typeOf(const DatabaseColumnStructure& column)
{
    return column.number1 == 0 ? QStringLiteral("number") : QStringLiteral("text");
}

// What init declared, item settings first: each with its level's name.
QList<std::pair<QString, DatabaseColumnStructure>> declaredSettings()
{
    // value(0) gives an empty Declaration if nothing was declared, so the list comes back empty
    // instead of an index running past the end. The tests that call this do not run init
    // themselves: a declaration must already be recorded by then.
    const virel_stand_in::Declaration d = virel_stand_in::declarations().value(0);
    QList<std::pair<QString, DatabaseColumnStructure>> settings;
    for (const DatabaseColumnStructure& column : d.itemSettings) settings.append({"item", column});
    for (const DatabaseColumnStructure& column : d.deviceSettings)
        settings.append({"device", column});
    return settings;
}

// Taking the array by reference lets the compiler deduce N, so a row added to a table is checked
// without a count to update.
template <size_t N>
void expectSettings(const QList<DatabaseColumnStructure>& got, const Expected (&want)[N])
{
    // Keeps got[i] within the list. A fatal failure leaves only this function, so the calling test
    // still goes on to its next check.
    ASSERT_EQ(got.size(), static_cast<int>(N));
    for (int i = 0; i < static_cast<int>(N); ++i) {
        SCOPED_TRACE(want[i].key);
        EXPECT_EQ(got[i].text1, want[i].key);
        EXPECT_EQ(got[i].number1, want[i].type);
        EXPECT_EQ(got[i].number2, 0);
        EXPECT_EQ(got[i].text2, want[i].defaultValue);
        EXPECT_EQ(got[i].text3, QString::fromUtf8(want[i].description));
        EXPECT_EQ(choicesOf(got[i]), want[i].choices);
    }
}

}  // namespace

TEST_F(PluginTest, InitDeclaresTheSettings)
{
    // Drops what was declared before this point, so that the single declaration expected below can
    // only come from the init call that follows.
    virel_stand_in::clearDeclarations();
    EXPECT_TRUE(plugin->init());
    const QList<virel_stand_in::Declaration> all = virel_stand_in::declarations();
    ASSERT_EQ(all.size(), 1);
    const virel_stand_in::Declaration& d = all[0];
    EXPECT_EQ(d.name, "rest_api");
    EXPECT_EQ(d.number, 14u);
    EXPECT_TRUE(d.list1.isEmpty());
    EXPECT_TRUE(d.list4.isEmpty());
    EXPECT_FALSE(d.flag1);
    EXPECT_FALSE(d.flag2);
    EXPECT_TRUE(d.flag3);
    EXPECT_EQ(d.number2, 180u);
    expectSettings(d.itemSettings, itemSettings);
    expectSettings(d.deviceSettings, deviceSettings);
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_EQ(curl_boundary::counts().globalInit, 1);
}

TEST_F(PluginTest, DebugLogFollowsTheHostsLogLevelAtEachInit)
{
    const qint32 saved = Logger::level;
    // The order matters: 1 after the first 0 shows that the flag is cleared again, and 0 after 5
    // that it is set again. -1 shows that only 0 itself turns it on, not everything below 1.
    for (qint32 level : {0, 1, -1, 5, 0, 2}) {
        Logger::level = level;
        EXPECT_TRUE(plugin->init());
        EXPECT_EQ(REST_API::debugLog, level == 0) << level;
    }
    // The level is static and outlives this test. It is put back before init runs, so that
    // debugLog is also worked out from the saved level and later tests find the two in step.
    Logger::level = saved;
    plugin->init();
}

TEST_F(PluginTest, InitSucceedsWhenLibcurlCannotStart)
{
    // Even when curl_global_init fails, init returns true, declares the settings and logs nothing,
    // so its result does not tell whether libcurl started.
    curl_boundary::failAlways(curl_boundary::Call::GlobalInit, CURLE_FAILED_INIT);
    virel_stand_in::clearDeclarations();
    EXPECT_TRUE(plugin->init());
    EXPECT_EQ(curl_boundary::counts().globalInit, 1);
    EXPECT_EQ(virel_stand_in::declarations().size(), 1);
    EXPECT_TRUE(logTexts().isEmpty());
}

// The README's settings table is the user's documentation of what init
// declares: every row must match the declaration, and every setting have a row.
TEST_F(PluginTest, ReadmeSettingsTableMatchesTheDeclaration)
{
    QFile readme(QStringLiteral(REST_API_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QMap<QString, QStringList> rows;  // "level key" -> cells
    for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n')) {
        if (!line.startsWith("| item |") && !line.startsWith("| device |")) continue;
        // Leaves out the first and last character, the outer bars, since split would otherwise add
        // an empty cell at each end. A row must therefore end exactly with its bar, and a bar
        // inside a description would count as a seventh cell.
        QStringList cells = line.mid(1, line.size() - 2).split('|');
        for (QString& cell : cells) cell = cell.trimmed().remove('`');
        // This failure does not end the test: the other rows are still read. The bad row is not
        // stored, so its setting is reported again below as having no row.
        if (cells.size() != 6) {
            ADD_FAILURE() << "row of " << cells.size() << " cells: " << s(line);
            continue;
        }
        rows.insert(cells[0] + " " + cells[1], cells);
    }

    const auto declared = declaredSettings();
    for (const auto& [level, column] : declared) {
        const QStringList row = rows.value(level + " " + column.text1);
        SCOPED_TRACE(s(level + " " + column.text1));
        // Fatal, because row[2] to row[5] are read next, and a setting without a row yields an
        // empty list.
        ASSERT_EQ(row.size(), 6) << "no README row";
        EXPECT_EQ(row[2], typeOf(column));
        EXPECT_EQ(row[3], column.text2);
        EXPECT_EQ(row[4], column.text3);
        EXPECT_EQ(row[5], choicesOf(column).join(", "));
    }
    // The loop has found a row for each declared setting, so equal sizes mean that the table has
    // no row beyond them.
    EXPECT_EQ(rows.size(), declared.size());
}

// The manual page's SETTINGS section names the same settings: each with its
// level, type, default and choices as init declares them, and no other.
TEST_F(PluginTest, ManualPageSettingsMatchTheDeclaration)
{
    QFile page(QStringLiteral(REST_API_SOURCE_DIR "/packaging/rest_api_runner.h2m"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // Takes what follows the [SETTINGS] line, up to the next line that begins with a bracket.
    // Without that heading the result is empty, and the checks below fail for want of entries.
    const QString section = text.section("[SETTINGS]\n", 1).section("\n[", 0, 0);
    QMap<QString, QString> entries;  // key -> the line below it
    const QStringList lines = section.split('\n');
    // An entry is three lines: ".TP", ".B " with the key, and the line to compare. The bound keeps
    // lines[i + 2] inside the list.
    for (int i = 0; i + 2 < lines.size(); ++i)
        if (lines[i] == ".TP" && lines[i + 1].startsWith(".B "))
            entries.insert(lines[i + 1].mid(3), lines[i + 2]);

    const auto declared = declaredSettings();
    for (const auto& [level, column] : declared) {
        SCOPED_TRACE(s(column.text1));
        // For "type" this builds up to "item, number, default 0; choices: POST=0, GET=1, PUT=2,
        // DELETE=3", and for "username", which has neither default nor choices, it stays "device,
        // text".
        QString expected = level + ", " + typeOf(column);
        if (!column.text2.isEmpty()) expected += ", default " + column.text2;
        if (!choicesOf(column).isEmpty()) expected += "; choices: " + choicesOf(column).join(", ");
        const QString line = entries.value(column.text1);
        // A description may follow, but only after ": ". A bare prefix test would accept "default
        // 10" on the page for a declared default of 1.
        EXPECT_TRUE(line == expected || line.startsWith(expected + ": ")) << s(line);
    }
    // The entries are stored by key alone, so this count holds only while no key is used at both
    // levels.
    EXPECT_EQ(entries.size(), declared.size());
}

// The runner's JSON Schema describes the same settings: each declared key at
// its level with its default and description, a selection's choices as its
// enum, a plain number as a base-10 integer text; and nothing else.
TEST_F(PluginTest, ConfigSchemaMatchesTheDeclaration)
{
    QFile file(QStringLiteral(REST_API_SOURCE_DIR "/runner/config.schema.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject schema = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject top = schema["properties"].toObject();
    const QJsonObject deviceSchema =
        top["device"]["properties"]["settings"]["properties"].toObject();
    const QJsonObject itemSchema =
        top["items"]["items"]["properties"]["settings"]["properties"].toObject();
    // A file that is not valid JSON, or a step absent from the path, gives an empty object in Qt
    // and no error. These two checks stop the test there.
    ASSERT_FALSE(deviceSchema.isEmpty());
    ASSERT_FALSE(itemSchema.isEmpty());

    const virel_stand_in::Declaration d = virel_stand_in::declarations().value(0);
    for (const auto& level : {std::make_pair(deviceSchema, d.deviceSettings),
                              std::make_pair(itemSchema, d.itemSettings)}) {
        QStringList declaredKeys;
        for (const DatabaseColumnStructure& column : level.second) {
            declaredKeys << column.text1;
            SCOPED_TRACE(s(column.text1));
            const QJsonObject property = level.first[column.text1].toObject();
            ASSERT_FALSE(property.isEmpty()) << "not in the schema";
            EXPECT_EQ(property["default"].toString(), column.text2);
            EXPECT_EQ(property["description"].toString(), column.text3);
            QStringList choices;
            // The schema's enum lists only the values, "0" to "3" for "type", so the labels are
            // left out here.
            for (const auto& choice : column.selectionValues) choices << choice.text2;
            QStringList schemaChoices;
            for (const QJsonValue& value : property["enum"].toArray())
                schemaChoices << value.toString();
            EXPECT_EQ(schemaChoices, choices);
            const bool plainNumber = column.number1 == 0 && choices.isEmpty();
            // toString() gives "" for a key that is absent, so this also requires that selections
            // and texts have no $ref. Of the declared settings only "timeout" is a plain number.
            EXPECT_EQ(property["$ref"].toString(), plainNumber ? "#/definitions/integer" : "");
            if (!plainNumber && choices.isEmpty()) {
                EXPECT_EQ(property["type"].toString(), "string");
            }
        }
        // Both lists are sorted because the schema's keys do not come in the order of declaration.
        // Comparing them whole also finds a key that only the schema has.
        QStringList schemaKeys = level.first.keys();
        schemaKeys.sort();
        declaredKeys.sort();
        EXPECT_EQ(schemaKeys, declaredKeys);
    }
}
