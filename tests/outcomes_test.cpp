// Reading a data item's outcome from the plugin's log lines, as a host reads
// them: the lines that tell it, and lines that only look like them.
#include "outcomes.h"

#include <gtest/gtest.h>

namespace {

using virel_stand_in::Level;

struct Line {
    Level level;
    const char* text;
};

// The outcome of the first data item of a write cycle of two after `lines`.
ItemOutcome afterLines(std::initializer_list<Line> lines, bool write = true)
{
    QList<virel_stand_in::LogLine> log;
    for (const Line& line : lines) log.append({line.level, QString::fromUtf8(line.text), {}});
    return (write ? writeOutcomes(log, 2) : readOutcomes(log, 2))[0];
}

const Line next{Level::Debug, "Writing 0 out of 2"};
const Line request{Level::Debug, "Writing/Reading REST API http://h/. Item: a. Type: 0 Post: v"};

}  // namespace

TEST(Outcomes, LinesThatTellAndLinesThatOnlyLookLikeThem)
{
    const struct {
        const char* name;
        std::initializer_list<Line> lines;
        ItemOutcome::Kind kind;
        int status, curlCode;
        const char* curlText;
    } cases[] = {
        {"answered",
         {next, request, {Level::Debug, "REST API response: (201) ok"}},
         ItemOutcome::Answered,
         201,
         0,
         ""},
        {"a status beyond an int",
         {next, {Level::Debug, "REST API response: (99999999999) x"}},
         ItemOutcome::Failed,
         0,
         0,
         ""},
        {"no blank after the status",
         {next, {Level::Debug, "REST API response: (200)ok"}},
         ItemOutcome::Failed,
         0,
         0,
         ""},
        {"no status",
         {next, {Level::Debug, "REST API response: () ok"}},
         ItemOutcome::Failed,
         0,
         0,
         ""},
        {"libcurl's error",
         {next, {Level::Error, "Curl error REST API: Couldn't connect to server. curl res: 7"}},
         ItemOutcome::Failed,
         0,
         7,
         "Couldn't connect to server"},
        {"the last code",
         {next, {Level::Error, "Curl error REST API: a. curl res: 6. curl res: 28"}},
         ItemOutcome::Failed,
         0,
         28,
         "a. curl res: 6"},
        {"an empty text",
         {next, {Level::Error, "Curl error REST API: . curl res: 35"}},
         ItemOutcome::Failed,
         0,
         35,
         ""},
        {"the code not ending the line",
         {next, {Level::Error, "Curl error REST API: a. curl res: 28 "}},
         ItemOutcome::Failed,
         0,
         0,
         ""},
        {"no code",
         {next, {Level::Error, "Curl error REST API: a. curl res: "}},
         ItemOutcome::Failed,
         0,
         0,
         ""},
        {"an error's words at debug level",
         {next, {Level::Debug, "Curl error REST API: a. curl res: 7"}},
         ItemOutcome::Failed,
         0,
         0,
         ""},
        {"out of memory at every try",
         {next, {Level::Error, "Curl error REST API: Out of memory. curl res: 27"}},
         ItemOutcome::GaveUp,
         0,
         27,
         "Out of memory"},
        {"passed over",
         {next, {Level::Debug, "Invalid/unconnected server for item a. Server: x"}},
         ItemOutcome::PassedOver,
         0,
         0,
         ""},
        {"another item's number",
         {{Level::Debug, "Writing 1 out of 2"}},
         ItemOutcome::NotReached,
         0,
         0,
         ""},
        {"a number out of the batch",
         {{Level::Debug, "Writing 2 out of 2"}, {Level::Debug, "REST API response: (200) ok"}},
         ItemOutcome::NotReached,
         0,
         0,
         ""},
        {"more after the count",
         {{Level::Debug, "Writing 0 out of 2 more"}},
         ItemOutcome::NotReached,
         0,
         0,
         ""},
        {"no count", {{Level::Debug, "Writing 0 out of "}}, ItemOutcome::NotReached, 0, 0, ""},
        {"a sign", {{Level::Debug, "Writing -0 out of 2"}}, ItemOutcome::NotReached, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemOutcome outcome = afterLines(c.lines);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.curlCode, c.curlCode);
        EXPECT_EQ(outcome.curlText, QString::fromUtf8(c.curlText));
    }
}

TEST(Outcomes, TriesAgainAndReadCycleLines)
{
    const Line error{Level::Error, "Curl error REST API: Out of memory. curl res: 27"};
    const Line reply{Level::Debug, "REST API response: (200) ok"};
    const ItemOutcome retried = afterLines({next, request, error, next, request, reply});
    EXPECT_EQ(retried.text(), "200, retried 1");
    EXPECT_EQ(retried.curlCode, 0);  // the earlier try's failure is not the last one's

    // The read cycle counts its data items by their exchanges' first lines,
    // and libcurl out of memory is a failed transfer there.
    const ItemOutcome read = afterLines({request, error}, false);
    EXPECT_EQ(read.kind, ItemOutcome::Failed);
    EXPECT_EQ(read.curlCode, 27);
    EXPECT_EQ(afterLines({request, reply}, false).text(), "200");
}
