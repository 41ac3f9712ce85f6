/*
 * Checks that the analytics client keeps progression events in memory and appends each one as a
 * JSON line to the file it was given. Most tests drive a client through initialize() and
 * progressionEvent() and then read events(); the file tests also read the lines back from a
 * temporary folder. The session id ties the two together: initialize() sets it, events of one
 * client share it, and the file must carry the same id as memory. The last two tests give the
 * client a path it cannot use normally and expect the event to be kept in memory all the same.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/AnalyticsClient.h"
#include "support/TempDir.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that cannot be opened gives an empty list, so a missing file shows up as a wrong line
// count. The newline that ends the last line adds no empty entry.
std::vector<std::string> readLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// Whether `text` has the shape of `pattern`: '9' stands for a decimal digit, 'x' for a lowercase
/// hexadecimal digit, any other character for itself.
bool hasShape(std::string_view text, std::string_view pattern) {
    // Equal lengths keep `pattern[i]` in range below and rule out text that only begins with the
    // right shape.
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool digit = c >= '0' && c <= '9';
        // An 'x' takes '7' and 'b' but not 'B'; a '-' in the pattern takes only '-'.
        bool ok = pattern[i] == '9'   ? digit
                  : pattern[i] == 'x' ? digit || (c >= 'a' && c <= 'f')
                                      : c == pattern[i];
        if (!ok) return false;
    }
    return true;
}

constexpr std::string_view kUtcIsoTime = "9999-99-99T99:99:99.999Z";
// The 4 stands for itself: it is the version digit that marks a random UUID.
constexpr std::string_view kUuidV4 = "xxxxxxxx-xxxx-4xxx-xxxx-xxxxxxxxxxxx";

TEST(AnalyticsClient, RecordsEachEventWithItsStatusAndName) {
    struct Case {
        ProgressionStatus status;
        std::string text;
        std::string name;
    };
    const std::vector<Case> cases = {
        {ProgressionStatus::Start, "start", "00"},
        {ProgressionStatus::Complete, "complete", "01"},
        {ProgressionStatus::Fail, "fail", "02"},
    };
    AnalyticsClient client("");
    client.initialize();
    for (const Case& c : cases) client.progressionEvent(c.status, c.name);
    // Asserted, not expected, because the loop below indexes `events()` by the positions in
    // `cases`.
    ASSERT_EQ(client.events().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(client.events()[i].status, cases[i].text);
        EXPECT_EQ(client.events()[i].name, cases[i].name);
    }
}

TEST(AnalyticsClient, InitializeStartsOneSessionWithARandomId) {
    AnalyticsClient client("");
    EXPECT_FALSE(client.initialized());
    client.initialize();
    EXPECT_TRUE(client.initialized());
    client.progressionEvent(ProgressionStatus::Start, "00");
    client.initialize();  // a second GManager initialises too: same session
    client.progressionEvent(ProgressionStatus::Complete, "00");
    ASSERT_EQ(client.events().size(), 2u);
    EXPECT_TRUE(hasShape(client.events()[0].session, kUuidV4)) << client.events()[0].session;
    EXPECT_EQ(client.events()[1].session, client.events()[0].session);
}

TEST(AnalyticsClient, EachClientHasItsOwnSession) {
    AnalyticsClient first("");
    AnalyticsClient second("");
    first.initialize();
    second.initialize();
    first.progressionEvent(ProgressionStatus::Start, "00");
    second.progressionEvent(ProgressionStatus::Start, "00");
    EXPECT_NE(first.events()[0].session, second.events()[0].session);
}

TEST(AnalyticsClient, EventBeforeInitializeIsRecordedWithoutSession) {
    AnalyticsClient client("");
    client.progressionEvent(ProgressionStatus::Start, "00");
    ASSERT_EQ(client.events().size(), 1u);
    EXPECT_EQ(client.events()[0].session, "");
    EXPECT_FALSE(client.initialized());
}

TEST(AnalyticsClient, EventTimesCountFromTheClientsStart) {
    AnalyticsClient client("");
    client.progressionEvent(ProgressionStatus::Start, "00");
    client.progressionEvent(ProgressionStatus::Complete, "00");
    EXPECT_GE(client.events()[0].time, 0.0);
    EXPECT_LT(client.events()[0].time, 5.0);
    // Equal times pass, as both events may fall on the same clock reading.
    EXPECT_GE(client.events()[1].time, client.events()[0].time);
}

TEST(AnalyticsClient, WritesOneJsonLinePerEvent) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The "platehouse" folder does not exist yet, so the client has to create it before it can
    // write.
    fs::path path = dir.path() / "platehouse" / "analytics.jsonl";
    AnalyticsClient client(path.string());
    client.initialize();
    EXPECT_FALSE(fs::exists(path)) << "the file is created by the first event";

    client.progressionEvent(ProgressionStatus::Start, "00");
    client.progressionEvent(ProgressionStatus::Complete, "00");
    auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> statuses = {"start", "complete"};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // With exceptions turned off, a malformed line gives a discarded value, which fails the
        // `is_object()` check instead of throwing.
        json event = json::parse(lines[i], nullptr, false);
        ASSERT_TRUE(event.is_object());
        // The count comes before the lookups, because `[]` on a mutable json object adds a null
        // entry for a missing key.
        EXPECT_EQ(event.size(), 4u);
        ASSERT_TRUE(event["time"].is_string());
        EXPECT_TRUE(hasShape(event["time"].get<std::string>(), kUtcIsoTime));
        EXPECT_EQ(event["session"], client.events()[0].session);
        EXPECT_EQ(event["status"], statuses[i]);
        EXPECT_EQ(event["name"], "00");
    }
}

TEST(AnalyticsClient, AppendsToAnExistingFile) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::path path = dir.path() / "analytics.jsonl";
    // Each round builds a new client on the same path, as two launches of the game would: one line
    // after the first, two after the second, with differing sessions.
    for (int run = 1; run <= 2; ++run) {
        AnalyticsClient client(path.string());
        client.initialize();
        client.progressionEvent(ProgressionStatus::Start, "00");
        EXPECT_EQ(readLines(path).size(), static_cast<size_t>(run));
    }
    auto lines = readLines(path);
    EXPECT_NE(json::parse(lines[0])["session"], json::parse(lines[1])["session"]);
}

TEST(AnalyticsClient, UnwritableFileIsSkippedSilently) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // A regular file stands where the path needs a folder, so the folder cannot be made nor the
    // file opened. The temporary stream closes at the end of the statement.
    std::ofstream(dir.path() / "blocked") << "not a folder";
    AnalyticsClient client((dir.path() / "blocked" / "analytics.jsonl").string());
    client.initialize();
    client.progressionEvent(ProgressionStatus::Start, "00");
    EXPECT_EQ(client.events().size(), 1u);
}

TEST(AnalyticsClient, AFifoInPlaceOfTheFileDoesNotHoldTheGame) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string fifo = (dir.path() / "analytics.jsonl").string();
    // A plain open of a FIFO for writing blocks until some process opens it for reading, and here
    // none does.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // In a child with an alarm: a write that waited for a reader would wait for good.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // If the event blocks, SIGALRM ends the child after 5 seconds, so the parent's wait also
        // ends.
        alarm(5);
        AnalyticsClient client(fifo);
        client.progressionEvent(ProgressionStatus::Start, "00");
        // The exit code carries the result, since a failed expectation in the child would not
        // reach the parent. `_exit` skips the exit handlers and destructors the child copied from
        // the test program.
        _exit(client.events().size() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by the alarm did not exit normally, so `WIFEXITED` is false and the check
    // fails.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the event waited on the FIFO";
}

}  // namespace
}  // namespace host
